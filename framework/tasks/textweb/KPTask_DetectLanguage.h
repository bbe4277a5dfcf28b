#pragma once

#include "engine/KPTask.h"

// Detect Language: the BCP 47 code of the language its input's text is written in.
class KPTask_DetectLanguage final : public KPTask {
    ORVEX_OBJECT(KPTask_DetectLanguage, KPTask)
public:
    // The best guess for the text's first 100 characters; null when none can be made.
    static Orvex::String detectLanguage(const Orvex::String& text);

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
};
