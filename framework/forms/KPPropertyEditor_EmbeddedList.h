/*
 * Describes a list editor that lives inside its form row, so it reports a settable height instead
 * of declaring itself selectable. The data type, delegate and menu are plain stored settings that
 * nothing here acts on.
 */
#pragma once

#include "forms/KPPropertyEditor.h"

// A list of values of one data type edited inside its row, 320 points high unless set.
class KPPropertyEditor_EmbeddedList final : public KPPropertyEditor {
    ORVEX_OBJECT(KPPropertyEditor_EmbeddedList, KPPropertyEditor)
public:
    explicit KPPropertyEditor_EmbeddedList(int64_t dataType = 0);
    ~KPPropertyEditor_EmbeddedList() override;

    static Orvex::RefPtr<KPPropertyEditor_EmbeddedList> listEditorWithDataType(int64_t dataType);

    // Replaces what defaultHeight() returns, with no range check and no announcement to a row
    // already shown.
    void setDefaultHeight(double height) { m_defaultHeight = height; }
    double defaultHeight() const override { return m_defaultHeight; }
    int64_t dataType() const { return m_dataType; }
    void setDataType(int64_t type) { m_dataType = type; }
    const Orvex::RefPtr<Orvex::Object>& listEditorDelegate() const { return m_listEditorDelegate; }
    void setListEditorDelegate(Orvex::RefPtr<Orvex::Object>);
    // Extra list commands; stored only.
    const Orvex::RefPtr<Orvex::Object>& menu() const { return m_menu; }
    void setMenu(Orvex::RefPtr<Orvex::Object>);

private:
    double m_defaultHeight { 320 };
    // Needs no initializer, as the sole constructor sets it, to 0 when no type is given.
    int64_t m_dataType;
    Orvex::RefPtr<Orvex::Object> m_listEditorDelegate;
    Orvex::RefPtr<Orvex::Object> m_menu;
};
