#pragma once

#include "engine/KPTask.h"

// Comment: a note in the workflow (its default value); a run passes it with 0 and changes nothing.
class KPTask_Comment final : public KPTask {
    ORVEX_OBJECT(KPTask_Comment, KPTask)
public:
    KPTask_Comment() = default;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value&) override { return KPTaskResult::Success; }
    bool isValid() const override;
    // The comment as written; the styled one is italic.
    Orvex::String description() const override;
    Orvex::String descriptionMarkup() const override;
};
