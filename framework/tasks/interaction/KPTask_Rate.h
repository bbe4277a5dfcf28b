#pragma once

#include "engine/KPTask.h"
#include "engine/KPTaskPromptDelegate.h"
#include "viewers/KPRateViewDelegate.h"

// Rate: asks for one to five stars in the task prompt and gives the number. A mandatory task cannot be
// confirmed without a star.
class KPTask_Rate final : public KPTask, public KPTaskPromptDelegate, public KPRateViewDelegate {
    ORVEX_OBJECT(KPTask_Rate, KPTask)
public:
    KPTask_Rate();

    // The rating the card starts with: a number's integer, a text's when it is exactly an integer, else 0.
    static int32_t firstRating(const Orvex::Value& input);

    bool isAvailable(int64_t tasksType) const override { return tasksType != 8; }
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;

    bool canClose(KPTaskPrompt&) override { return true; }
    void toForm(KPTaskPrompt&) override;
    void fromForm(KPTaskPrompt&) override;
    void taskPromptWillAppear(KPTaskPrompt&) override;
    void taskPromptWillDisappear(KPTaskPrompt&) override;
    void rateViewRateChanged(KPRateView&, int32_t rate) override;

private:
    void enableOK(int32_t rate);

    // Run time: the card, its stars and the input they start from.
    Orvex::RefPtr<KPTaskPrompt> m_taskPrompt;
    Orvex::RefPtr<KPRateView> m_rateView;
    Orvex::Value m_input;
};
