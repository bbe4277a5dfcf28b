#pragma once

#include "forms/KPDynamicFormEditor_Base.h"
#include <vector>
namespace Orvex {
class Array;
class Button;
}

// A list shown inside its row ("embeddedListEditor"): the elements of an EmbeddedList editor's list, or
// the fixed choices of a Choice editor of type 3 (read-only). Editing the elements in place needs the list
// editor, which this build lacks; a task's pushed value still replaces and records the list.
class KPDynamicFormEditor_EmbeddedList final : public KPDynamicFormEditor_Base {
    ORVEX_OBJECT(KPDynamicFormEditor_EmbeddedList, KPDynamicFormEditor_Base)
public:
    KPDynamicFormEditor_EmbeddedList();
    ~KPDynamicFormEditor_EmbeddedList() override;

    void toForm(KPDynamicFormEditor&, KPPropertyDescriptor&, Orvex::IndexPath) override;
    void changePropertyValue(KPPropertyDescriptor&, const Orvex::Value&) override;
    // The element texts shown.
    const std::vector<Orvex::String>& shownItems() const { return m_items; }
    Orvex::Button& addButton() { return *m_addButton; }

protected:
    void layoutSubviews() override;

private:
    void showItems(const Orvex::Array*);

    Orvex::RefPtr<Orvex::Button> m_addButton;
    Orvex::RefPtr<Orvex::View> m_contentPanel;
    std::vector<Orvex::String> m_items;
};
