#pragma once

#include "forms/KPSupplementalKeyboardKeyAction.h"
#include "runtime/Value.h"
#include "runtime/WeakPtr.h"
#include "ui/IndexPath.h"
#include "ui/View.h"
#include <optional>
#include <vector>

namespace Orvex {
class Image;
class Label;
} // namespace Orvex

class KPKeyboardButton;
class KPKeyboardCell;
class KPSupplementalKeyboardRow;
class KPVariableKeyboardEditor;

// The bar of keys above the keyboard of the text component being edited on an editor screen: a
// horizontally scrolling row of items, each a plain value (its text goes into the component) or a key
// action, and above it a second row with the sub-actions of the selected key action. It knows nothing of
// variables; the variable keyboard builds on it. Main thread only.
class KPSupplementalKeyboard : public Orvex::View {
    ORVEX_OBJECT(KPSupplementalKeyboard, Orvex::View)
public:
    static constexpr double firstRowHeight = 48;
    static constexpr double secondRowHeight = 67;

    KPSupplementalKeyboard();
    ~KPSupplementalKeyboard() override;

    static Orvex::RefPtr<Orvex::Color> keyboardRowBackgroundColor(const Orvex::View&);
    static Orvex::RefPtr<Orvex::Color> selectedKeyboardRowBackgroundColor(const Orvex::View&);

    const std::vector<Orvex::Value>& items() const;
    // Clears the selection and the sub-action row.
    virtual void setItems(std::vector<Orvex::Value>);
    void replaceItem(Orvex::Value, size_t index);
    Orvex::Value itemAtIndexPath(Orvex::IndexPath) const;
    void reloadData();

    // Attaching makes the bar the component's input accessory view; detaching clears the selection and
    // the items. The component is held weakly.
    virtual void setTextComponent(Orvex::RefPtr<Orvex::View>);
    Orvex::RefPtr<Orvex::View> textComponent() const { return m_textComponent.strongRef(); }
    // The component's whole text; null when there is no text field or text view.
    Orvex::String textComponentText() const;
    // Replaces the component's whole text, then `textChanged`.
    void setTextComponentText(const Orvex::String&);
    // What a tap on a plain item does with its text.
    virtual void setTextComponentText(const Orvex::String&, bool longTap);
    virtual void textChanged() { }
    virtual void caretPositionChanged() { }

    int64_t keyboardType() const { return m_keyboardType; }
    void setKeyboardType(int64_t type) { m_keyboardType = type; }
    // Not owned: the screen owns the bar and clears itself here before it goes.
    KPVariableKeyboardEditor* tableViewEditor() const { return m_tableViewEditor; }
    void setTableViewEditor(KPVariableKeyboardEditor* editor) { m_tableViewEditor = editor; }

    Orvex::RefPtr<KPSupplementalKeyboardKeyAction> selectedKeyboardAction() const { return m_selectedKeyboardAction; }
    void setSelectedKeyboardAction(Orvex::RefPtr<KPSupplementalKeyboardKeyAction>);
    bool secondKeyboardRowHidden() const;
    void setSecondKeyboardRowHidden(bool);

    std::optional<Orvex::IndexPath> tapIndexPath() const;
    void setTapIndexPath(std::optional<Orvex::IndexPath>);
    // The frame of the item row's cell in the bar's coordinates, for anchoring popovers.
    Orvex::Rect cellRectAtIndexPath(Orvex::IndexPath) const;

    KPSupplementalKeyboardRow& firstKeyboardRow() const { return *m_firstKeyboardRow; }
    KPSupplementalKeyboardRow& secondKeyboardRow() const { return *m_secondKeyboardRow; }

    // A row calls this after a key action's handler ran.
    void keyboardActionTapped(KPSupplementalKeyboardKeyAction&, KPSupplementalKeyboardRow&);
    virtual void setupButton(KPKeyboardButton&, Orvex::IndexPath, KPSupplementalKeyboardRow&);
    void setupLabel(Orvex::Label&, Orvex::IndexPath, KPSupplementalKeyboardRow&);
    virtual Orvex::String itemDisplayTitle(const Orvex::Value& item) const;
    virtual Orvex::RefPtr<Orvex::Image> itemIcon(const Orvex::Value& item) const;

    // The cell the rows measure their items with, reset and dressed before each measurement.
    KPKeyboardCell& measuringCell();

    bool enableInputClicksWhenVisible() const { return true; }
    Orvex::Size intrinsicContentSize() const override;
    void traitCollectionDidChange(Orvex::InterfaceStyle previous) override;

protected:
    void layoutSubviews() override;

private:
    // Hidden exactly when it serves a component and has no items.
    void updateHidden();
    void showSecondRow(const std::vector<Orvex::Value>& items);
    void invalidateIntrinsicContentSize();

    Orvex::RefPtr<KPSupplementalKeyboardRow> m_firstKeyboardRow;
    Orvex::RefPtr<KPSupplementalKeyboardRow> m_secondKeyboardRow;
    Orvex::RefPtr<KPSupplementalKeyboardKeyAction> m_selectedKeyboardAction;
    Orvex::RefPtr<KPKeyboardCell> m_measuringCell;
    Orvex::WeakPtr<Orvex::View> m_textComponent;
    int64_t m_keyboardType { 0 };
    KPVariableKeyboardEditor* m_tableViewEditor { nullptr };
};
