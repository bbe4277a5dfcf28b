#include "EditorsTestSupport.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor_EmbeddedList.h"
#include "runtime/Array.h"
#include "tasks/flow/KPTask_InitVariables.h"
#include "utilities/KPNamedValue.h"
#include "viewers/KPDataDescriptor.h"
#include "viewers/KPListEditor.h"
#include "viewers/KPNamedValueEditor.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace EditorsTest;

namespace {

using SetVariablesEditing = EditorTest;

} // namespace

// Set Variables' statements: a new one opens the named-value editor titled "Variable", with the variables
// bar on the name and switchable macro text on the value, unchecked, and the list still gets the pair.
TEST_F(SetVariablesEditing, StatementsAreEditedAsVariables)
{
    auto task = make<KPTask_InitVariables>();
    auto descriptor = task->propertyDescriptorByName("statements");
    ASSERT_TRUE(descriptor);
    auto* embedded = dynamic_cast<KPPropertyEditor_EmbeddedList*>(descriptor->propertyEditor().get());
    ASSERT_TRUE(embedded);
    auto* editing = dynamic_cast<KPListEditorDelegate*>(embedded->listEditorDelegate().get());
    ASSERT_TRUE(editing);

    auto list = KPListEditor::newInstance(Value(Array::create()), 24, "Variables", editing, false, String());
    push(list);
    list->addNewElement();
    drain();
    auto* editor = Value(top()).as<KPNamedValueEditor>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title(), String("Variable"));
    EXPECT_EQ(editor->keyboardType(editor->edtName()), 1);
    EXPECT_EQ(editor->keyboardType(editor->edtValue()), 2);
    EXPECT_TRUE(editor->allowSwitchKeyboardType(editor->edtValue()));
    editor->didBeginEditing(editor->edtName());
    editor->edtName().setText("");
    editor->didEndEditing(editor->edtName());
    editor->doSave();
    settle();
    // No check refuses an empty name: it is the output.
    EXPECT_EQ(top().get(), list.get());
    ASSERT_EQ(list->list()->count(), 1u);
    EXPECT_TRUE(list->list()->at(0).as<KPNamedValue>());
}
