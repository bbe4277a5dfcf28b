#pragma once

#include "ui/MenuElement.h"
#include <functional>

namespace Orvex {

// A menu entry that runs a handler when chosen ("UIAction").
class MenuAction final : public MenuElement {
    ORVEX_OBJECT(MenuAction, MenuElement)
public:
    // The platform's bits ("UIMenuElementAttributes").
    enum Attribute : uint8_t { Disabled = 1, Destructive = 2, Hidden = 4 };
    enum class State : uint8_t { Off, On, Mixed };
    using Handler = std::function<void(MenuAction&)>;

    MenuAction() = default;
    MenuAction(const String& title, RefPtr<Image>, const String& identifier, Handler);
    static RefPtr<MenuAction> create(const String& title, RefPtr<Image> image, const String& identifier, Handler handler)
    {
        return make<MenuAction>(title, std::move(image), identifier, std::move(handler));
    }

    uint8_t attributes() const { return m_attributes; }
    void setAttributes(uint8_t attributes) { m_attributes = attributes; }
    State state() const { return m_state; }
    void setState(State state) { m_state = state; }
    // What choosing it does; nothing for a disabled or hidden action.
    void perform();

private:
    Handler m_handler;
    uint8_t m_attributes { 0 };
    State m_state { State::Off };
};

} // namespace Orvex
