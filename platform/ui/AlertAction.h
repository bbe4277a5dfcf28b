#pragma once

#include "runtime/Object.h"
#include <functional>

namespace Orvex {

// A button of an alert ("UIAlertAction"): a title, a style and what happens when it is chosen. A
// handler that needs the alert captures it weakly: the alert holds its actions.
class AlertAction final : public Object {
    ORVEX_OBJECT(AlertAction, Object)
public:
    // The platform's numbers.
    enum class Style : uint8_t { Default = 0, Cancel = 1, Destructive = 2 };
    using Handler = std::function<void(AlertAction&)>;

    AlertAction() = default;
    AlertAction(const String& title, Style, Handler);
    static RefPtr<AlertAction> create(const String& title, Style style, Handler handler = {})
    {
        return make<AlertAction>(title, style, std::move(handler));
    }

    const String& title() const { return m_title; }
    Style style() const { return m_style; }
    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool enabled) { m_isEnabled = enabled; }

private:
    friend class AlertController;
    void performHandler();
    void releaseHandler() { m_handler = nullptr; }

    String m_title;
    Style m_style { Style::Default };
    bool m_isEnabled { true };
    Handler m_handler;
};

} // namespace Orvex
