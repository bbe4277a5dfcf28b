#pragma once

#include "forms/KPSupplementalKeyboard.h"
#include "loop/Timer.h"

namespace Orvex {
class ViewController;
}
class KPAction;
class KPVariableClass;
class KPWebViewController;

// The keyboard bar of the editor screens' text components: while a person types a variable name, an
// expression or text with references, it offers the variables the screen lists (grouped by scope), the
// properties of the variable before the caret, index, type and help keys and a mode switch, and inserts
// what is tapped. Its mode (`keyboardType`) is Variables, Macro or Automatic; in Automatic the screen
// decides per text. Main thread only.
class KPVariableKeyboard final : public KPSupplementalKeyboard {
    ORVEX_OBJECT(KPVariableKeyboard, KPSupplementalKeyboard)
public:
    static constexpr double popupDelaySeconds = 0.5;

    KPVariableKeyboard();
    ~KPVariableKeyboard() override;

    // The screen's variable names: their distinct root names become `allItems`, then the bar filters.
    void setItems(std::vector<Orvex::Value>) override;
    void textChanged() override;
    void caretPositionChanged() override;
    // Attaches or detaches, then starts in the Automatic mode with the screen's switch permission.
    void setTextComponent(Orvex::RefPtr<Orvex::View>) override;
    // What a tap on an item does: switch modes, insert a name or reference, move the caret, or open a
    // popup, the type chooser or help.
    void setTextComponentText(const Orvex::String& item, bool longTap) override;
    Orvex::String itemDisplayTitle(const Orvex::Value& item) const override;
    Orvex::RefPtr<Orvex::Image> itemIcon(const Orvex::Value& item) const override;
    void setupButton(KPKeyboardButton&, Orvex::IndexPath, KPSupplementalKeyboardRow&) override;

    // The keys for the text, as the bar would show them; remembers the variable before the caret.
    std::vector<Orvex::String> filterItemsForText(const Orvex::String& text, bool textChanged);
    // The screen's property list, asked again once with a substitute class when it knows no class.
    std::vector<Orvex::String> variableProperties(const Orvex::String& text, Orvex::String* returnVariable,
        Orvex::RefPtr<KPVariableClass>* returnVariableType);
    Orvex::RefPtr<KPVariableClass> variableType(const Orvex::String& name);
    // The icon of the variable's class; null when the screen knows no class for it.
    Orvex::RefPtr<Orvex::Image> iconForVariable(const Orvex::String& name, const Orvex::Color& tint);
    // Black, or the label colour in dark appearance.
    static Orvex::RefPtr<Orvex::Color> iconTintColor();
    // Group keys need room for a popover: a screen at least 568 pt high.
    static bool usePopover();
    // The text before the caret; null when the component's text is empty.
    Orvex::String textAtCaret() const;
    size_t caretPosition() const;
    // Handles the mode switch keys when switching is allowed.
    bool switchKeyboardType(const Orvex::String& item);

    void showVariablesPopup(const Orvex::String& command);
    void showVariablesPopup(const Orvex::String& prefix, const Orvex::String& title);
    void showPropertiesPopup();
    void showTypesPopup();
    void showVariableClassPopup();
    void showHelpForVariableAndPromptToChooseVariableType(bool longTap);
    void showHelpForVariable(bool container);
    // The help page of the type (its collection kind when asked), pushed on the parent's stack.
    Orvex::RefPtr<KPWebViewController> showHelpForVariable(
        bool container, const KPVariableClass*, Orvex::RefPtr<Orvex::ViewController> parent);

    // The bundle help page's entry for the property (the row whose id it is: name, type, description),
    // shown through the "property-template" page; null, and nothing shown, without the help page.
    Orvex::RefPtr<KPWebViewController> showHelpForProperty(const Orvex::String& helpPage, const Orvex::String& propertyID,
        Orvex::RefPtr<Orvex::ViewController> parent, bool present);
    // The page that shows: the "property-template" page filled with the entry; null without the help page.
    static Orvex::String propertyHelpHTML(const Orvex::String& helpPage, const Orvex::String& propertyID);

    void startShowPropertiesPopupTimer();
    void stopShowPropertiesPopupTimer() { m_showPropertiesPopupTimer = {}; }
    void startShowTypesPopupTimer();
    void stopShowTypesPopupTimer() { m_showTypesPopupTimer = {}; }
    bool isShowPropertiesPopupTimerRunning() const { return m_showPropertiesPopupTimer.isValid(); }
    bool isShowTypesPopupTimerRunning() const { return m_showTypesPopupTimer.isValid(); }

    const std::vector<Orvex::String>& allItems() const { return m_allItems; }
    const std::vector<Orvex::String>& allProperties() const { return m_allProperties; }
    bool allowSwitchKeyboardType() const { return m_allowSwitchKeyboardType; }
    void setAllowSwitchKeyboardType(bool allow) { m_allowSwitchKeyboardType = allow; }
    Orvex::RefPtr<KPAction> action() const;
    void setAction(const Orvex::RefPtr<KPAction>&);
    Orvex::RefPtr<KPVariableClass> variableType() const;
    void setVariableType(Orvex::RefPtr<KPVariableClass> type);
    const Orvex::String& variable() const { return m_variable; }
    void setVariable(const Orvex::String& variable) { m_variable = variable; }

protected:
    void didMoveToSuperview() override;

private:
    class FilterScreen;
    int64_t effectiveKeyboardType(const Orvex::String& variable, const Orvex::String& textAtCaret);
    void refilter(bool textChanged);
    void replaceSelection(const Orvex::String&, std::optional<size_t> caretOffset = std::nullopt);
    void moveCaretBack(bool addingProperty);
    std::optional<Orvex::IndexPath> indexOfCommand(const char16_t* command) const;
    void showMessage(const Orvex::String&);

    std::vector<Orvex::String> m_allItems;
    std::vector<Orvex::String> m_allProperties;
    Orvex::Timer m_showPropertiesPopupTimer;
    Orvex::Timer m_showTypesPopupTimer;
    bool m_allowSwitchKeyboardType { false };
    Orvex::WeakPtr<KPAction> m_action;
    Orvex::RefPtr<KPVariableClass> m_variableType;
    Orvex::String m_variable;
};
