#pragma once

#include "ui/AlertAction.h"
#include "ui/ViewController.h"

namespace Orvex {

class TextField;

// A question or message with buttons and, for the alert style, text fields ("UIAlertController").
//
// A person answers by choosing one enabled action (`selectAction`, what presenters and test drivers
// call): the alert is dismissed and, once it is gone, the action's handler runs on the main loop.
// An alert is answered once; the handlers of all its actions are released then. Main thread only.
class AlertController final : public ViewController {
    ORVEX_OBJECT(AlertController, ViewController)
public:
    // The platform's numbers.
    enum class Style : uint8_t { ActionSheet = 0, Alert = 1 };
    using TextFieldConfiguration = std::function<void(TextField&)>;

    AlertController() = default;
    AlertController(const String& title, const String& message, Style);
    static RefPtr<AlertController> create(const String& title, const String& message, Style style = Style::Alert)
    {
        return make<AlertController>(title, message, style);
    }

    const String& message() const { return m_message; }
    void setMessage(const String& message) { m_message = message; }
    Style preferredStyle() const { return m_style; }

    // Raises "NSInternalInconsistencyException" for a second cancel-style action, as the platform does.
    void addAction(RefPtr<AlertAction>);
    const std::vector<RefPtr<AlertAction>>& actions() const { return m_actions; }
    // The first action with the title; null when none has it.
    RefPtr<AlertAction> actionWithTitle(const String&) const;
    RefPtr<AlertAction> cancelAction() const;
    // The action a person gets by confirming without choosing; null unless set.
    RefPtr<AlertAction> preferredAction() const { return m_preferredAction; }
    void setPreferredAction(RefPtr<AlertAction>);

    // Raises "NSInternalInconsistencyException" on an action sheet, as the platform does.
    void addTextFieldWithConfigurationHandler(const TextFieldConfiguration& = {});
    const std::vector<RefPtr<TextField>>& textFields() const { return m_textFields; }

    // Chooses the action. False, and nothing happens, when the action is not one of this alert's, is
    // disabled, or the alert was already answered.
    bool selectAction(const AlertAction&);
    RefPtr<AlertAction> selectedAction() const { return m_selectedAction; }

protected:
    void loadView() override;

private:
    String m_message;
    Style m_style { Style::Alert };
    std::vector<RefPtr<AlertAction>> m_actions;
    std::vector<RefPtr<TextField>> m_textFields;
    RefPtr<AlertAction> m_preferredAction;
    RefPtr<AlertAction> m_selectedAction;
};

} // namespace Orvex
