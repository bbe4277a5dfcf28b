#pragma once

#include "engine/KPTask.h"

// Get Site Title: the title of the page at the link of its input ("/html/head/title").
class KPTask_GetSiteTitle final : public KPTask {
    ORVEX_OBJECT(KPTask_GetSiteTitle, KPTask)
public:
    KPTask_GetSiteTitle() = default;

    // The page's title, or null when the page could not be loaded or has none.
    static Orvex::String titleForURL(const Orvex::URL&);

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
};
