/*
 * Shows a list in the list editor, waits for the person to finish, and stores the edited list as
 * the output. perform makes a list from the input, sorts it if asked, presents the editor and
 * blocks. listEditorFinished then records the result and the list, and calls the stored done
 * callback that lets perform go on. The data type, stored or named by a variable, also decides the
 * access the task asks for and the element class it reports for its variables.
 */
#include "tasks/interaction/KPTask_EditList.h"

#include "engine/KPActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "forms/KPDataType_ChoiceModel.h"
#include "forms/KPSortChoiceModel.h"
#include "model/KPAction.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "tasks/interaction/KPInteractionSupport.h"
#include "ui/NavigationController.h"
#include "ui/Presenter.h"
#include "ui/ViewController.h"
#include "utilities/NSStringExtended.h"
#include "viewers/KPDataDescriptor.h"
#include "viewers/KPListEditor.h"
#include <algorithm>

using namespace Orvex;

// The inherited alwaysPrompt row is hidden and alwaysPromptAlt is shown under the same title.
// perform looks at the latter, so a change to prompting must go through that field.
ORVEX_DEFINE_CLASS(KPTask_EditList,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Edit List", .taskFunctionName = "editList" });
    using Row = KPPropertyRecipe;
    table.field<&KPTask_EditList::m_dataType>("dataType");
    table.field<&KPTask_EditList::m_dataTypeVariable>("dataTypeVariable").expanded();
    table.field<&KPTask_EditList::m_rightDetail>("rightDetail");
    table.field<&KPTask_EditList::m_sortBy>("sortBy").expanded();
    table.field<&KPTask_EditList::m_dataTypeName>("dataTypeName").expanded();
    table.field<&KPTask_EditList::m_sort>("sort");
    table.field<&KPTask_EditList::m_alwaysPromptAlt>("alwaysPromptAlt");
    table.hide({ "defaultValue", "alwaysPrompt" });
    table.inGroup(2);
    table.describe(Row("alwaysPromptAlt", "Always Prompt", KPEditors::boolean(), Row::Advanced).withDefault(true).ofClass("NSNumber"));
    table.group();
    table.describe(Row("dataType", "Data Type", KPEditors::choice([] { return make<KPDataType_ChoiceModel>(); }, 0)).ofClass("NSNumber"));
    table.describe(Row("dataTypeName", "Name", KPEditors::text("text", 2), Row::Advanced));
    table.group();
    table.describe(Row("rightDetail", "Right Detail", KPEditors::boolean()).ofClass("NSNumber"));
    table.group();
    table.describe(Row("sort", "Sort", KPEditors::choice([] { return make<KPSortChoiceModel>(); }, 1), Row::Advanced).withDefault(int64_t(0)).ofClass("NSNumber"));
    table.describe(Row("sortBy", "Sort by", KPEditors::text("variable", 1), Row::Advanced)))

KPTask_EditList::KPTask_EditList() = default;
// Defined here and not in the header, which only forward-declares KPListEditor: destroying the
// RefPtr member needs the full class.
KPTask_EditList::~KPTask_EditList() = default;

void KPTask_EditList::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    setAlwaysPrompt(true);
    m_alwaysPromptAlt = true;
}

bool KPTask_EditList::isListDataType(int64_t type)
{
    auto values = KPDataType_ChoiceModel::values();
    return std::find(values.begin(), values.end(), type) != values.end();
}

String KPTask_EditList::dataTypeName(int64_t type)
{
    return KPDataDescriptor::dataDescriptorTypeName(type);
}

int64_t KPTask_EditList::smartDataType()
{
    // The variable wins over the stored type, but each way it can fail (no name, no context, no
    // value) falls back to the stored type, so callers get a usable number.
    if (m_dataTypeVariable.isEmpty())
        return m_dataType;
    auto context = actionContext();
    Value named = context ? context->valueForVariable(m_dataTypeVariable, Value(m_dataType)) : Value();
    if (!named)
        return m_dataType;
    // Letters read as 0 (Autodetect); a number no list holds leaves the stored type.
    int64_t type = NSStringExtended::parseInt(named.description()).longLongValue();
    return isListDataType(type) ? type : m_dataType;
}

RefPtr<Set> KPTask_EditList::accessRequired() const
{
    // The resolved type is used, not the stored one, so the access asked for can change with the
    // variable's value. The cast is needed because smartDataType is not const.
    switch (const_cast<KPTask_EditList&>(*this).smartDataType()) {
    case 2:
    case 4:
    case 5:
        return Set::create({ Value(int64_t(2)) }, false);
    case 12:
        return Set::create({ Value(int64_t(1)) }, false);
    default:
        return Set::create(false);
    }
}

RefPtr<KPVariableClass> KPTask_EditList::variableType(const String& name) const
{
    auto presenter = KPDataDescriptor::obtainDataDescriptorForType(const_cast<KPTask_EditList&>(*this).smartDataType());
    // A type without a descriptor leaves the element class null; the list is then still reported
    // as an array, with no element class.
    const ClassInfo* element = presenter ? &presenter->dataClass() : nullptr;
    String out = cleanLocalOutVariable();
    // Input and output names stand for the whole list. The emptiness test keeps an empty name from
    // matching an unset output variable.
    if ((!out.isEmpty() && name == out) || name == String("$in") || name == String("input") || name == String("$out"))
        return KPVariableClass::variableClass(&Array::staticClass(), element);
    // The self variable stands for one item of the list, so it gets the element class and not the
    // array.
    if (KPActionContext::isSelfVariable(name))
        return KPVariableClass::variableClass(element);
    return nullptr;
}

KPTaskResult KPTask_EditList::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    Value input = rawValueForInVariable();
    RefPtr<Array> list;
    // A single value becomes a list of one, and no input an empty list, so the code below can rely
    // on a list being there: "a" gives ["a"].
    if (auto* given = input.asArray())
        list = given;
    else
        list = input ? Array::create({ input }) : Array::create();
    // An empty list does not count as given: the editor opens for it even with prompting off.
    if (list->count() && !m_alwaysPromptAlt) {
        run->setTaskResult(KPTaskResult::Success);
        return KPTaskResult::Success;
    }
    // Sorting comes before the check for asking, so a run that cannot ask answers with the sorted
    // list too. Ascending (1) passes true, Descending (2) passes false.
    if (m_sort != None)
        list = KPTask::sortedArray(*list, m_sortBy, m_sort == Ascending, *run);
    if (!KPInteractionSupport::canAsk(*this))
        return KPInteractionSupport::answerWithoutAsking(*this, *run, list->count() ? Value(list) : Value(), "Edit List");

    // Type, title, name and access are worked out before presenting, and the block below captures
    // them by value.
    int64_t type = smartDataType();
    String title = displayTitle();
    String typeName = m_dataTypeName.isEmpty() ? String() : run->expandMacro(m_dataTypeName, true);
    auto* owner = dynamic_cast<KPAction*>(action().get());
    RefPtr<Array> granted = owner ? owner->accessGranted() : nullptr;
    // These references are captured by the block, so the task and the parent controller stay alive
    // as long as it does.
    RefPtr<KPTask_EditList> self(this);
    RefPtr<ViewController> over(parent.as<ViewController>());
    auto outcome = Presenter::presentAndWait(run->condition(), [=, this](Presenter::Done done) -> RefPtr<ViewController> {
        // The callback must be stored before the editor is made, since listEditorFinished uses it
        // to end the wait.
        self->m_editorDone = done;
        auto editor = KPListEditor::editList(Value(list), type, title, self.get(), m_rightDetail, over.get(), true, String());
        editor->setMandatory(mandatory());
        if (!typeName.isEmpty())
            editor->setDataTypeName(typeName);
        editor->setAccessGranted(granted);
        self->m_listEditor = editor;
        // An editor inside a navigation controller is represented by that controller. If it has no
        // presenting controller it did not get on screen, and null is returned in its place.
        RefPtr<ViewController> shown = editor->navigationController() ? RefPtr<ViewController>(editor->navigationController()) : RefPtr<ViewController>(editor);
        return shown->presentingViewController() ? shown : nullptr;
    });
    // Both belong to one run. Once cleared, listEditor() gives null again and a late
    // listEditorFinished has no callback to call.
    m_listEditor = nullptr;
    m_editorDone = nullptr;
    if (outcome == Presenter::Outcome::CannotPresent)
        return KPInteractionSupport::answerWithoutAsking(*this, *run, list->count() ? Value(list) : Value(), "Edit List");
    // This is the result listEditorFinished set: Success or Cancelled.
    return run->taskResult();
}

RefPtr<KPListEditor> KPTask_EditList::listEditor() const
{
    return m_listEditor;
}

void KPTask_EditList::listEditorFinished(KPListEditor& editor, bool success)
{
    if (auto context = runtimeContext()) {
        // Result and output are written before the done callback, because perform reads the result
        // as soon as its wait ends. On cancel the output variable is left alone.
        context->setTaskResult(success ? KPTaskResult::Success : KPTaskResult::Cancelled);
        if (success)
            setValueForOutVariable(Value(editor.list()));
    }
    if (m_editorDone)
        m_editorDone();
}

String KPTask_EditList::descriptionMarkup() const
{
    String markup = format("Edit %@ list of %@ type", { taggedVariable(Value(inVariableTitle())),
        taggedFormatVariableDescription(m_dataTypeVariable, dataTypeName(m_dataType), true) });
    if (!isInAndOutSame())
        markup = markup + format(" and assign it to %@", { taggedVariable(Value(outVariableTitle())) });
    if (m_dataType == 0)
        markup = markup + taggedNote(Value(format(". Note: editing may be limited while %@ is chosen.", { taggedProp(Value(dataTypeName(0))) })));
    return markup;
}
