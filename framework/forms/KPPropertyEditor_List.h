/*
 * Describes a selectable row that leads to a list editor, together with the settings for it: a
 * data type, a delegate and a choice model. The delegate and the choice model start null and are
 * filled only through their setters, and no setter here announces a change.
 */
#pragma once

#include "forms/KPPropertyEditor.h"

class KPPropertyEditor_ChoiceModel;

// A row that opens the list editor for a list of values of one data type.
class KPPropertyEditor_List final : public KPPropertyEditor {
    ORVEX_OBJECT(KPPropertyEditor_List, KPPropertyEditor)
public:
    explicit KPPropertyEditor_List(int64_t dataType = 0);
    ~KPPropertyEditor_List() override;

    static Orvex::RefPtr<KPPropertyEditor_List> listEditorWithDataType(int64_t dataType);

    int64_t dataType() const { return m_dataType; }
    void setDataType(int64_t type) { m_dataType = type; }
    const Orvex::RefPtr<Orvex::Object>& listEditorDelegate() const { return m_listEditorDelegate; }
    void setListEditorDelegate(Orvex::RefPtr<Orvex::Object>);
    const Orvex::RefPtr<KPPropertyEditor_ChoiceModel>& choiceModel() const { return m_choiceModel; }
    void setChoiceModel(Orvex::RefPtr<KPPropertyEditor_ChoiceModel>);

    // Selectable whatever the data type, as the row opens its editor rather than expanding.
    bool isSelectable() const override { return true; }

private:
    int64_t m_dataType;
    Orvex::RefPtr<Orvex::Object> m_listEditorDelegate;
    Orvex::RefPtr<KPPropertyEditor_ChoiceModel> m_choiceModel;
};
