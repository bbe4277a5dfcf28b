#pragma once

#include "forms/KPVariableClassChooserDelegate.h"
#include "forms/KPVariableKeyboardEditor.h"
#include "loop/Timer.h"
#include "ui/PopoverPresentationController.h"
#include "ui/TableViewController.h"
#include "ui/TextFieldDelegate.h"
#include "ui/TextViewDelegate.h"
#include "utilities/KPLocalURLNavigation.h"
#include <utility>
#include <vector>

namespace Orvex {
class Dictionary;
class Image;
class TextField;
class TextView;
} // namespace Orvex

class KPSupplementalKeyboard;
class KPVariableClass;

// The base of every editor screen: a table whose rows hold text fields and text views (text components),
// with one life for all of them: fill the form from the model (`toForm`), let the person edit, check
// (`canClose`), write back (`fromForm`) and close. It tracks whether an edit changed anything (`dirty`),
// moves focus to the next tagged component on Return, switches a text field's alignment while it is
// edited, and owns the keyboard bar (by default the variable keyboard): the bar is attached to the edited
// component when its keyboard type is not 0 and is told of caret moves (polled every 0.5 s) and of text
// changes (0.1 s after each); the screen presents the bar's variables popup and type chooser.
//
// Text components are known by their view tags: `textFieldTags` is the order of Return navigation and
// the keyboard types (0: no bar; 1 variables; 2 macro text; 5 the screen's own keys; 6 type declarations;
// 7 read-only variable names) are kept per tag. Main thread only.
class KPTableViewEditor : public Orvex::TableViewController
    , public Orvex::TextFieldDelegate
    , public Orvex::TextViewDelegate
    , public KPVariableKeyboardEditor
    , public KPVariableClassChooserDelegate
    , public Orvex::PopoverPresentationControllerDelegate
    , public KPLocalURLNavigation {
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
    // Hands the rest of the local navigation path, and its query, on to the segue's destination.
    void prepareForSegue(Orvex::StoryboardSegue&, const Orvex::Value& sender) override;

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
    Orvex::RefPtr<KPVariableClass> variableClass(Orvex::View& component) override;
    // Whether the bar may switch between variables and macro text for the component.
    bool allowSwitchKeyboardType(Orvex::View&) override { return false; }
    // The type that applies while the bar is in its automatic mode: the component's own.
    int64_t keyboardType(Orvex::View& component, const Orvex::String& variable, const Orvex::String& textAtCaret) override;
    // The variable names offered for a component, and what the bar lists: those names sorted.
    virtual std::vector<Orvex::String> listVariables(Orvex::View&) { return {}; }
    virtual std::vector<Orvex::String> getSupplementalKeyboardItems(Orvex::View&);
    // What the bar shows for a component: by default the names above; screens with keys of their own
    // answer key actions.
    virtual std::vector<Orvex::Value> supplementalKeyboardValues(Orvex::View&);
    void reloadSupplementalKeyboardItems(Orvex::View&);
    // The base knows no properties, variable types or stand-in classes.
    std::vector<Orvex::String> variableProperties(const Orvex::String& expression, Orvex::String* returnVariable,
        Orvex::RefPtr<KPVariableClass>* returnVariableType) override;
    virtual Orvex::RefPtr<KPVariableClass> variableType(const Orvex::String&);
    Orvex::RefPtr<KPVariableClass> substituteVariableClass(const KPVariableClass*, const Orvex::String& variable) override;
    // Screens that learn a variable's class from the person (the type chooser) keep it here; the base keeps
    // nothing.
    virtual void registerSubstituteVariableClass(
        const Orvex::RefPtr<KPVariableClass>&, const Orvex::String& variable, const Orvex::RefPtr<KPVariableClass>& current) { }
    // An icon of the screen's own for a variable; the base has none.
    virtual Orvex::RefPtr<Orvex::Image> iconForVariable(const Orvex::String&) { return nullptr; }

    // The keyboard bar, made once when the view loads.
    const Orvex::RefPtr<KPSupplementalKeyboard>& supplementalKeyboard() const { return m_supplementalKeyboard; }
    virtual Orvex::RefPtr<KPSupplementalKeyboard> createSupplementalKeyboard();
    // Dark grey, slightly translucent, in the dark appearance; light grey otherwise.
    void updateVariableKeyboardBackgroundColor();
    void showVariablesPopup(const Orvex::String& prefix, const std::vector<Orvex::String>& variables,
        Orvex::RefPtr<KPVariableClass>, const Orvex::String& title, Orvex::View& sourceView, Orvex::Rect sourceRect) override;
    void showVariableClassPopup(
        Orvex::RefPtr<KPVariableClass>, const Orvex::String& title, Orvex::View& sourceView, Orvex::Rect sourceRect) override;
    void variableClassChooser(KPVariableClassChooser&, bool finished) override;
    // Popovers stay popovers on phones.
    std::optional<Orvex::ModalPresentationStyle> adaptivePresentationStyleForPresentationController(
        Orvex::PopoverPresentationController&) override;
    // Screens that anchor their popovers themselves do it here; the base leaves the anchor as given.
    void prepareForPopoverPresentation(Orvex::PopoverPresentationController&) override { }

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

    // A range of the component's text as (start, length) in UTF-16 units, held within its text; (0, 0)
    // without a component.
    static Orvex::TextRange rangeFromTextRange(Orvex::TextRange, const Orvex::View* component);
    // The component's selection as (start, length) in UTF-16 units; (0, 0) without a component.
    static Orvex::TextRange selectedTextRange(const Orvex::View* component);

    Orvex::String navigationPath() const override { return m_navigationPath; }
    void setNavigationPath(const Orvex::String& path) override { m_navigationPath = path; }
    Orvex::RefPtr<Orvex::Dictionary> navigationQuery() const override;
    void setNavigationQuery(Orvex::RefPtr<Orvex::Dictionary>) override;

protected:
    void addTextFieldTagToList(int64_t tag);
    void setKeyboardTypeForTag(int64_t tag, int64_t type);
    void textComponentDidBeginEditing(Orvex::View&);
    void textComponentDidEndEditing(Orvex::View&);

private:
    void beginTextEditing(Orvex::View&, const Orvex::String& text);
    void endTextEditing(Orvex::View&, const Orvex::String& text);
    void startCaretPoll();
    void askBarToRefilter();

    std::vector<int64_t> m_textFieldTags;
    KeyboardTypes m_textComponentKeyboardTypes;
    VariableClasses m_textComponentDefaultVariableClasses;
    Orvex::RefPtr<KPSupplementalKeyboard> m_supplementalKeyboard;
    Orvex::Timer m_changeCaretPositionTimer;
    Orvex::TextRange m_selectedTextRange;
    Orvex::String m_oldText;
    Orvex::RefPtr<Orvex::Color> m_textFieldSelBackground;
    Orvex::WeakPtr<Orvex::View> m_boundComponent;
    bool m_dirty { false };
    Orvex::String m_navigationPath;
    Orvex::RefPtr<Orvex::Dictionary> m_navigationQuery;
};
