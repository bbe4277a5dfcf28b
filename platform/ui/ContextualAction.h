#pragma once

#include "runtime/Color.h"
#include <functional>

namespace Orvex {

// A button revealed by swiping a row ("UIContextualAction"). Its handler gets a completion to call
// with whether the action was done.
class ContextualAction final : public Object {
    ORVEX_OBJECT(ContextualAction, Object)
public:
    enum class Style : uint8_t { Normal = 0, Destructive = 1 };
    using Handler = std::function<void(ContextualAction&, std::function<void(bool)> completion)>;

    ContextualAction() = default;
    ContextualAction(Style, const String& title, Handler);
    static RefPtr<ContextualAction> create(Style style, const String& title, Handler handler)
    {
        return make<ContextualAction>(style, title, std::move(handler));
    }

    Style style() const { return m_style; }
    const String& title() const { return m_title; }
    // Red for destructive actions, grey otherwise, unless set.
    RefPtr<Color> backgroundColor() const;
    void setBackgroundColor(RefPtr<Color> color) { m_backgroundColor = std::move(color); }

    void perform(std::function<void(bool)> completion);

private:
    Style m_style { Style::Normal };
    String m_title;
    RefPtr<Color> m_backgroundColor;
    Handler m_handler;
};

} // namespace Orvex
