#pragma once

#include "engine/KPTask.h"

namespace Orvex {
class Image;
}
class KPHTMLElement;

// Get FavIcon: the icon image of the site at the link of its input: the largest of its touch icons and
// icons, else its shortcut icon, the icon's link resolved against the page's link.
class KPTask_GetFavIcon final : public KPTask {
    ORVEX_OBJECT(KPTask_GetFavIcon, KPTask)
public:
    KPTask_GetFavIcon() = default;

    // The link of the site's icon, or null; favIconForURL loads it.
    static Orvex::RefPtr<Orvex::URL> favIconURLForURL(const Orvex::URL&);
    static Orvex::RefPtr<Orvex::Image> favIconForURL(const Orvex::URL&);
    // The first number of an icon element's "sizes" ("180x180" gives 180), 0 without one.
    static int64_t favIconSize(const KPHTMLElement&);

    Orvex::String displayTitle() const override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
};
