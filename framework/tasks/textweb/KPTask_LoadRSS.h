#pragma once

#include "engine/KPTask.h"

// Load RSS Feed: the items (KPFeedItem) of the RSS or Atom feed at the link in its "URL" (the base
// "defaultValue"), else at its input's link. The feed is fetched on the run thread.
class KPTask_LoadRSS final : public KPTask {
    ORVEX_OBJECT(KPTask_LoadRSS, KPTask)
public:
    KPTask_LoadRSS() = default;

    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    bool takesInput() const override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
};
