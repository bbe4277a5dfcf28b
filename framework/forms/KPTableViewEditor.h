#pragma once

#include "loop/Timer.h"
#include "ui/TableViewController.h"
#include "ui/TextFieldDelegate.h"
#include "ui/TextViewDelegate.h"
#include <utility>
#include <vector>

namespace Orvex {
class Dictionary;
class TextField;
class TextView;
} // namespace Orvex

class KPVariableClass;

// The base of every editor screen: a table whose rows hold text fields and text views (text components),
// with one life for all of them: fill the form from the model (`toForm`), let the person edit, check
// (`canClose`), write back (`fromForm`) and close. It tracks whether an edit changed anything (`dirty`),
// moves focus to the next tagged component on Return, switches a text field's alignment while it is
// edited, and keeps the keyboard bar of the edited component told of caret moves (polled every 0.5 s)
// and of text changes (0.1 s after each).
//
// Text components are known by their view tags: `textFieldTags` is the order of Return navigation and
// the keyboard types (0: no bar; 1 variables; 2 macro text; 5 the screen's own keys; 6 type declarations;
// 7 read-only variable names) are kept per tag. Main thread only.
class KPTableViewEditor : public Orvex::TableViewController
    , public Orvex::TextFieldDelegate
    , public Orvex::TextViewDelegate {
    ORVEX_OBJECT(KPTableViewEditor, Orvex::TableViewController)
public:
    using KeyboardTypes = std::vector<std::pair<int64_t, int64_t>>;
    using VariableClasses = std::vector<std::pair<int64_t, Orvex::RefPtr<KPVariableClass>>>;

    explicit KPTableViewEditor(Orvex::TableView::Style = Orvex::TableView::Style::Grouped);
    ~KPTableViewEditor() override;

    // The edit cycle; the hooks do nothing by default and `canClose` answers YES.
    virtual void toForm() { }
    virtual void fromForm() { }
    virtual bool canClose() { return true; }
    // fromForm and close, once canClose agreed.
    void save();
    virtual void close() { }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void traitCollectionDidChange(Orvex::InterfaceStyle previous) override;

    // Text fields and text views report here (their rows forward their delegate calls).
    void didBeginEditing(Orvex::TextField&) override;
    void didEndEditing(Orvex::TextField&) override;
    // Resigns and moves on to the next tagged component; answers NO.
    bool shouldReturn(Orvex::TextField&) override;
    bool shouldChangeCharacters(Orvex::TextField&, Orvex::TextRange, const Orvex::String&) override;
    void textViewDidBeginEditing(Orvex::TextView&) override;
    void textViewDidEndEditing(Orvex::TextView&) override;
    bool shouldChangeTextInRange(Orvex::TextView&, Orvex::TextRange, const Orvex::String&) override;

    // Focus goes to the first enabled, visible component whose tag follows the component's in
    // `textFieldTags` (the first tag when there is no component); after the last one, nowhere.
    virtual void nextFirstResponder(Orvex::View* component);

    // The tag tables as the screen starts with them.
    virtual std::vector<int64_t> prepareTextFieldTags() { return {}; }
    virtual KeyboardTypes prepareTextComponentKeyboardTypes() { return {}; }
    virtual VariableClasses prepareTextComponentDefaultVariableClasses();
    const std::vector<int64_t>& textFieldTags() const { return m_textFieldTags; }

    // The keyboard type of the component's tag, 0 when it has none.
    int64_t keyboardType(const Orvex::View& component) const;
    Orvex::RefPtr<KPVariableClass> variableClass(const Orvex::View& component) const;
    // Whether the bar may switch between variables and macro text for the component.
    virtual bool allowSwitchKeyboardType(Orvex::View&) { return false; }
    // The type that applies while the bar is in its automatic mode.
    virtual int64_t keyboardType(Orvex::View& component, const Orvex::String& variable, const Orvex::String& textAtCaret);
    // The variable names offered for a component, and what the bar lists: those names sorted.
    virtual std::vector<Orvex::String> listVariables(Orvex::View&) { return {}; }
    virtual std::vector<Orvex::String> getSupplementalKeyboardItems(Orvex::View&);
    // For a variable expression: the property names that may follow it, with the resolved variable and
    // its class through the two out-arguments (left untouched by the base).
    virtual std::vector<Orvex::String> variableProperties(
        const Orvex::String& expression, Orvex::String& returnVariable, Orvex::RefPtr<KPVariableClass>& returnVariableType);
    virtual Orvex::RefPtr<KPVariableClass> variableType(const Orvex::String&);
    virtual Orvex::RefPtr<KPVariableClass> substituteVariableClass(const Orvex::String&);

    // Whether the edited component gets the editing background and text fields switch alignment.
    virtual bool shouldAdjustTextComponentStyle() const { return true; }
    // Whether a changed text at the end of an edit sets `dirty`.
    virtual bool shouldManageTextChange() const { return true; }
    virtual Orvex::RefPtr<Orvex::Color> selectedBackground(Orvex::View&) { return textFieldSelBackground(); }
    Orvex::RefPtr<Orvex::Color> textFieldSelBackground();

    bool dirty() const { return m_dirty; }
    virtual void setDirty(bool dirty) { m_dirty = dirty; }
    // NO when both texts exist and are equal.
    bool textChanged(const Orvex::String& text) const;

    // The component bound to the keyboard bar while it is edited; null when none is.
    Orvex::RefPtr<Orvex::View> boundTextComponent() const { return m_boundComponent.strongRef(); }
    // The caret poll: the bound component's selection as (start, length), told to the bar when it moved.
    void updateCaretPosition();
    void stopChangeCaretPositionTimer();
    bool isCaretPollRunning() const { return m_changeCaretPositionTimer.isValid(); }
    Orvex::TextRange selectedTextRange() const { return m_selectedTextRange; }
    // The type chooser's answer: the class's type text replaces the bound component's selection.
    void variableClassChooserFinished(const KPVariableClass&, bool finished);

    // The component's selection as (start, length) in UTF-16 units; (0, 0) without a component.
    static Orvex::TextRange selectedTextRange(const Orvex::View* component);

    const Orvex::String& navigationPath() const { return m_navigationPath; }
    void setNavigationPath(Orvex::String path) { m_navigationPath = std::move(path); }
    const Orvex::RefPtr<Orvex::Dictionary>& navigationQuery() const { return m_navigationQuery; }
    void setNavigationQuery(Orvex::RefPtr<Orvex::Dictionary>);

protected:
    void addTextFieldTagToList(int64_t tag);
    void setKeyboardTypeForTag(int64_t tag, int64_t type);
    void textComponentDidBeginEditing(Orvex::View&);
    void textComponentDidEndEditing(Orvex::View&);

private:
    void beginTextEditing(Orvex::View&, const Orvex::String& text);
    void endTextEditing(Orvex::View&, const Orvex::String& text);
    void startCaretPoll();

    std::vector<int64_t> m_textFieldTags;
    KeyboardTypes m_textComponentKeyboardTypes;
    VariableClasses m_textComponentDefaultVariableClasses;
    Orvex::Timer m_changeCaretPositionTimer;
    Orvex::TextRange m_selectedTextRange;
    Orvex::String m_oldText;
    Orvex::RefPtr<Orvex::Color> m_textFieldSelBackground;
    Orvex::WeakPtr<Orvex::View> m_boundComponent;
    bool m_dirty { false };
    Orvex::String m_navigationPath;
    Orvex::RefPtr<Orvex::Dictionary> m_navigationQuery;
};
