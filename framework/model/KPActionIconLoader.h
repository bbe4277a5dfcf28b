#pragma once

#include "core/RefPtr.h"

namespace Orvex {
class Image;
}
class KPActionIcon;

// Supplies the images of icons in place of the icon store (the favorites export reads the images it
// exported from its own defaults suite). Adopted by objects, which are set on icons as their loader.
class KPActionIconLoader {
public:
    static constexpr const char* protocolName = "KPActionIconLoader";

    virtual ~KPActionIconLoader() = default;
    // The icon's image, or null.
    virtual Orvex::RefPtr<Orvex::Image> loadIcon(const KPActionIcon&) = 0;
};
