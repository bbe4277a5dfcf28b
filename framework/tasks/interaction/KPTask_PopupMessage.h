#pragma once

#include "engine/KPTask.h"
#include "tasks/KPOptionTable.h"

// Pop-up Message: flashes a title and a text in the run's progress overlay for two seconds (plain, with a
// done mark or with a failure mark), then the run goes on. Runs that show no overlay log the text.
class KPTask_PopupMessage final : public KPTask {
    ORVEX_OBJECT(KPTask_PopupMessage, KPTask)
public:
    enum Style : int64_t { Text = 0, Completed = 1, Failed = 2 };
    // How long the overlay stays up.
    static constexpr double shownSeconds = 2.0;

    KPTask_PopupMessage() = default;
    KP_OPTION_TABLE(messageStyleTable, messageStyleValues, messageStyleNames, messageStyleNamesMap, messageStyleName)

    int64_t messageStyle() const { return m_messageStyle; }
    void setMessageStyle(int64_t style) { setField<&KPTask_PopupMessage::m_messageStyle>(style); }
    // The message text when one is set, else the text of the input.
    Orvex::String message();

    bool showProgress() const override { return true; }
    bool takesInput() const override;
    bool isAvailable(int64_t tasksType) const override { return tasksType != 8; }
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;

private:
    int64_t m_messageStyle { Text };
};
