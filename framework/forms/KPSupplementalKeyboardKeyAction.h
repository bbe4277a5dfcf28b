#pragma once

#include "image/Image.h"
#include "runtime/Color.h"
#include "runtime/Object.h"
#include "runtime/String.h"
#include <functional>
#include <vector>

namespace Orvex {
class Label;
}

class KPKeyboardButton;
class KPSupplementalKeyboardRow;

// A key of the keyboard bar that runs a handler instead of inserting text, and may open a second row of
// sub-actions above the bar. The update handler answers YES when the key's look changed and its cell
// must be redrawn. Main thread only.
class KPSupplementalKeyboardKeyAction : public Orvex::Object {
    ORVEX_OBJECT(KPSupplementalKeyboardKeyAction, Orvex::Object)
public:
    using Handler = std::function<void(KPSupplementalKeyboardKeyAction&)>;
    using UpdateHandler = std::function<bool(KPSupplementalKeyboardKeyAction&)>;
    using Actions = std::vector<Orvex::RefPtr<KPSupplementalKeyboardKeyAction>>;

    KPSupplementalKeyboardKeyAction() = default;

    // The three ways to make a key; the last runs its update handler once so the key starts in its state.
    void initWithTitle(const Orvex::String& title, Orvex::RefPtr<Orvex::Image> icon, Actions keyboardActions);
    void initWithTitle(const Orvex::String& title, Orvex::RefPtr<Orvex::Image> icon, Handler);
    void initWithTitle(const Orvex::String& title, Orvex::RefPtr<Orvex::Image> icon, Orvex::RefPtr<Orvex::Image> selectedIcon,
        bool selected, Handler, UpdateHandler);

    // Made as the class they are called on, so subclasses get their own kind.
    template<typename Action = KPSupplementalKeyboardKeyAction, typename... Arguments>
    static Orvex::RefPtr<Action> actionWithTitle(const Orvex::String& title, Arguments&&... arguments)
    {
        auto action = Orvex::make<Action>();
        action->initWithTitle(title, std::forward<Arguments>(arguments)...);
        return action;
    }

    // Hooks run after the bar dressed the key's button or label; the answer is not read.
    virtual bool setupButton(KPKeyboardButton&, KPSupplementalKeyboardRow&) { return false; }
    virtual bool setupLabel(Orvex::Label&, KPSupplementalKeyboardRow&) { return false; }

    bool subTitleSet() const { return m_subTitleSet; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    const Orvex::String& title() const { return m_title; }
    // Without an explicit subtitle, "Title|Sub" shows "Title" on the key and "Sub" under it.
    void setTitle(const Orvex::String&);
    const Orvex::String& subTitle() const { return m_subTitle; }
    void setSubTitle(const Orvex::String&);
    Orvex::RefPtr<Orvex::Image> icon() const { return m_icon; }
    void setIcon(Orvex::RefPtr<Orvex::Image>);
    Orvex::RefPtr<Orvex::Image> selectedIcon() const { return m_selectedIcon; }
    void setSelectedIcon(Orvex::RefPtr<Orvex::Image>);
    Orvex::RefPtr<Orvex::Color> foregroundColor() const { return m_foregroundColor; }
    void setForegroundColor(Orvex::RefPtr<Orvex::Color>);
    Orvex::RefPtr<Orvex::Color> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(Orvex::RefPtr<Orvex::Color>);
    const Actions& keyboardActions() const { return m_keyboardActions; }
    void setKeyboardActions(Actions actions) { m_keyboardActions = std::move(actions); }
    const Handler& handler() const { return m_handler; }
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    const UpdateHandler& updateHandler() const { return m_updateHandler; }
    void setUpdateHandler(UpdateHandler handler) { m_updateHandler = std::move(handler); }

    // Runs the update handler when there is one; YES when the key must be redrawn.
    bool update();

private:
    bool m_subTitleSet { false };
    bool m_selected { false };
    Orvex::String m_title;
    Orvex::String m_subTitle;
    Orvex::RefPtr<Orvex::Image> m_icon;
    Orvex::RefPtr<Orvex::Image> m_selectedIcon;
    Orvex::RefPtr<Orvex::Color> m_foregroundColor;
    Orvex::RefPtr<Orvex::Color> m_backgroundColor;
    Actions m_keyboardActions;
    Handler m_handler;
    UpdateHandler m_updateHandler;
};
