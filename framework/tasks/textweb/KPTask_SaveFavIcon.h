#pragma once

#include "engine/KPTask.h"

namespace Orvex {
class Image;
}

// Save FavIcon: keeps the icon of the site at its input's link as the icon of the site's app-directory
// entry, adding a user entry named after the domain when there is none.
class KPTask_SaveFavIcon final : public KPTask {
    ORVEX_OBJECT(KPTask_SaveFavIcon, KPTask)
public:
    KPTask_SaveFavIcon() = default;

    void saveAppDirectoryEntry(const Orvex::URL&, const Orvex::Image& icon);

    Orvex::String decorationAppUID() const override { return "save"; }
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
};
