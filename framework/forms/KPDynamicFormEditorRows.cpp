/*
 * Turns a property editor's class or choice type into a cell identifier, and gives the table a
 * factory for each of those identifiers. The identifier text is the only link between the two
 * halves: a lookup answers a name, and the table builds the row type registered under the same
 * name. A new row kind therefore needs a lookup entry and a registration that spell it alike.
 */
#include "forms/KPDynamicFormEditorRows.h"

#include "forms/KPDynamicFormEditor_ActionIcon.h"
#include "forms/KPDynamicFormEditor_Boolean.h"
#include "forms/KPDynamicFormEditor_Choice.h"
#include "forms/KPDynamicFormEditor_ChoiceList.h"
#include "forms/KPDynamicFormEditor_Color.h"
#include "forms/KPDynamicFormEditor_Date.h"
#include "forms/KPDynamicFormEditor_EmbeddedList.h"
#include "forms/KPDynamicFormEditor_List.h"
#include "forms/KPDynamicFormEditor_Note.h"
#include "forms/KPDynamicFormEditor_Segment.h"
#include "forms/KPDynamicFormEditor_Stepper.h"
#include "forms/KPDynamicFormEditor_Text.h"
#include "forms/KPDynamicFormEditor_Variable.h"
#include "forms/KPPropertyEditor_ActionIcon.h"
#include "forms/KPPropertyEditor_Boolean.h"
#include "forms/KPPropertyEditor_Color.h"
#include "forms/KPPropertyEditor_Date.h"
#include "forms/KPPropertyEditor_EmbeddedList.h"
#include "forms/KPPropertyEditor_List.h"
#include "forms/KPPropertyEditor_Note.h"
#include "forms/KPPropertyEditor_Stepper.h"
#include "forms/KPPropertyEditor_Text.h"
#include "forms/KPPropertyEditor_Variable.h"
#include "ui/TableView.h"
#include <array>
#include <utility>

using namespace Orvex;

namespace {

// Pairs the address of a class's ClassInfo with the identifier of its row; the lookup compares
// that address, never a class name.
struct EditorRow {
    const ClassInfo* editorClass;
    String identifier;
};

// The table is a local static, so the staticClass() calls run on the first lookup and not during
// program start-up. The size is part of the type: an eleventh entry does not compile until the 10
// is raised in both places.
const std::array<EditorRow, 10>& editorRows()
{
    static const std::array<EditorRow, 10> rows { {
        { &KPPropertyEditor_Text::staticClass(), String::constant("textEditor") },
        { &KPPropertyEditor_Variable::staticClass(), String::constant("variableEditor") },
        { &KPPropertyEditor_Boolean::staticClass(), String::constant("booleanEditor") },
        { &KPPropertyEditor_Note::staticClass(), String::constant("noteEditor") },
        { &KPPropertyEditor_Date::staticClass(), String::constant("dateEditor") },
        { &KPPropertyEditor_Stepper::staticClass(), String::constant("stepperEditor") },
        { &KPPropertyEditor_ActionIcon::staticClass(), String::constant("actionIconEditor") },
        { &KPPropertyEditor_List::staticClass(), String::constant("listEditor") },
        { &KPPropertyEditor_EmbeddedList::staticClass(), String::constant("embeddedListEditor") },
        { &KPPropertyEditor_Color::staticClass(), String::constant("colorEditor") },
    } };
    return rows;
}

// The position in the array is the choice type, so 0 gives "choiceEditor" and 2 gives
// "choiceListEditor"; reordering the entries changes which row a form shows. Type 3 shares
// "embeddedListEditor" with the embedded list editor's class.
const std::array<String, 4>& choiceRows()
{
    static const std::array<String, 4> rows { String::constant("choiceEditor"), String::constant("segmentEditor"),
        String::constant("choiceListEditor"), String::constant("embeddedListEditor") };
    return rows;
}

// The row type is fixed by the template argument, so the factory captures nothing; Row must be
// default constructible and derive from TableViewCell.
template<typename Row>
void registerRow(TableView& table, const char* identifier)
{
    table.registerCell(identifier, [] { return RefPtr<TableViewCell>(make<Row>()); });
}

} // namespace

namespace KPDynamicFormEditorRows {

String identifierForEditorClass(const ClassInfo& editorClass)
{
    for (const EditorRow& row : editorRows()) {
        if (row.editorClass == &editorClass)
            return row.identifier;
    }
    return {};
}

String identifierForChoiceType(int64_t choiceType)
{
    // Both bounds are checked while the value is still signed, since a negative type cast to
    // size_t would become a huge index. Type 3 passes; -1 and 4 both answer a null string.
    return choiceType >= 0 && choiceType < static_cast<int64_t>(choiceRows().size()) ? choiceRows()[static_cast<size_t>(choiceType)] : String();
}

// Covers each identifier the two lookups can answer: ten by class and four by choice type, less
// the shared "embeddedListEditor", makes thirteen.
void registerCells(TableView& table)
{
    registerRow<KPDynamicFormEditor_Choice>(table, "choiceEditor");
    registerRow<KPDynamicFormEditor_Segment>(table, "segmentEditor");
    registerRow<KPDynamicFormEditor_ChoiceList>(table, "choiceListEditor");
    registerRow<KPDynamicFormEditor_EmbeddedList>(table, "embeddedListEditor");
    registerRow<KPDynamicFormEditor_Text>(table, "textEditor");
    registerRow<KPDynamicFormEditor_Variable>(table, "variableEditor");
    registerRow<KPDynamicFormEditor_Boolean>(table, "booleanEditor");
    registerRow<KPDynamicFormEditor_Note>(table, "noteEditor");
    registerRow<KPDynamicFormEditor_Date>(table, "dateEditor");
    registerRow<KPDynamicFormEditor_Stepper>(table, "stepperEditor");
    registerRow<KPDynamicFormEditor_ActionIcon>(table, "actionIconEditor");
    registerRow<KPDynamicFormEditor_List>(table, "listEditor");
    registerRow<KPDynamicFormEditor_Color>(table, "colorEditor");
}

} // namespace KPDynamicFormEditorRows
