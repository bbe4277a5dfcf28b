#pragma once

#include "forms/KPPropertyEditor.h"

namespace Orvex {
class Array;
}

class KPPropertyEditor_ChoiceModel;

// A choice among a model's entries or a fixed list of choices. The choice type says how a form row shows
// it: 0 a picker wheel in an expandable row, 1 segments, 2 a row that opens a chooser, 3 the fixed
// choices listed in the row for multiple selection.
class KPPropertyEditor_Choice final : public KPPropertyEditor {
    ORVEX_OBJECT(KPPropertyEditor_Choice, KPPropertyEditor)
public:
    KPPropertyEditor_Choice();
    KPPropertyEditor_Choice(Orvex::RefPtr<KPPropertyEditor_ChoiceModel>, int64_t choiceType);
    KPPropertyEditor_Choice(Orvex::RefPtr<Orvex::Array> choices, int64_t choiceType);
    ~KPPropertyEditor_Choice() override;

    static Orvex::RefPtr<KPPropertyEditor_Choice> choiceEditorWithModel(
        Orvex::RefPtr<KPPropertyEditor_ChoiceModel>, int64_t choiceType);
    static Orvex::RefPtr<KPPropertyEditor_Choice> choiceEditorWithChoices(Orvex::RefPtr<Orvex::Array> choices, int64_t choiceType);

    // KPChoice items.
    const Orvex::RefPtr<Orvex::Array>& choices() const { return m_choices; }
    void setChoices(Orvex::RefPtr<Orvex::Array>);
    // The delegate of the list editor that edits the choices; held as given.
    const Orvex::RefPtr<Orvex::Object>& listEditorDelegate() const { return m_listEditorDelegate; }
    void setListEditorDelegate(Orvex::RefPtr<Orvex::Object>);
    const Orvex::RefPtr<KPPropertyEditor_ChoiceModel>& choiceModel() const { return m_choiceModel; }
    void setChoiceModel(Orvex::RefPtr<KPPropertyEditor_ChoiceModel>);
    int64_t choiceType() const { return m_choiceType; }
    void setChoiceType(int64_t type) { m_choiceType = type; }

    // A mandatory property wants a value: a list with elements, or a value whose text is not empty.
    bool checkPropertyValue(
        KPPropertyDescriptor&, const Orvex::Value& object, const Orvex::Value& value, Orvex::String& error) override;

    bool isExpandable() const override { return m_choiceType == 0; }
    bool isSelectable() const override { return m_choiceType == 2; }
    double expandedHeight() const override { return 206; }
    double defaultHeight() const override { return m_choices ? 210 : 44; }

private:
    Orvex::RefPtr<Orvex::Array> m_choices;
    Orvex::RefPtr<Orvex::Object> m_listEditorDelegate;
    Orvex::RefPtr<KPPropertyEditor_ChoiceModel> m_choiceModel;
    int64_t m_choiceType { 0 };
};
