/*
 * Writes the reserved run variables that describe the answer for Siri, and runs the form in which
 * that answer is set up. In a run, perform() sets the result and the glance size each time, but
 * the message, the workflow uid and the arguments only when there is something to set. In the
 * form, a tap on the workflow's button arrives through the delegate added in
 * obtainPropertyDescriptors(), and the chooser it opens fills both the uid and the title row.
 */
#include "tasks/flow/KPTask_ReturnToSiri.h"

#include "engine/KPActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor_EmbeddedList.h"
#include "model/KPAction.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "runtime/Set.h"
#include "tasks/flow/KPNamedValueListEditing.h"
#include "tasks/flow/KPWorkflowChooser.h"
#include "ui/ViewController.h"
#include "text/AttributedString.h"
#include "utilities/KPNamedValue.h"
#include "utilities/NSURLExtended.h"

using namespace Orvex;

// The row defaults, 2 (Big) for the glance size and 1 for each custom side, repeat the header's
// initial values and those set in initializeNewTask() and loadCompleted(). Change them together.
ORVEX_DEFINE_CLASS(KPTask_ReturnToSiri,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Siri Result", .taskFunctionName = "siriResult", .isVoidTaskFunction = true });
    table.hide(KPTaskRows::value);
    table.group();
    table.field<&KPTask_ReturnToSiri::m_message>("message").expanded().form("Message", KPEditors::note(nullptr, 2));
    table.field<&KPTask_ReturnToSiri::m_result>("result").form("Result", KPEditors::options<&KPTask_ReturnToSiri::resultTable>(0), 0, "NSNumber");
    table.field<&KPTask_ReturnToSiri::m_workflowUID>("workflowUID");
    table.field<&KPTask_ReturnToSiri::m_workflowDisplayName>("workflowDisplayName");
    table.field<&KPTask_ReturnToSiri::m_argumentList>("argumentList");
    table.field<&KPTask_ReturnToSiri::m_glanceSize>("glanceSize");
    table.field<&KPTask_ReturnToSiri::m_customGlanceSizeCols>("customGlanceSizeCols");
    table.field<&KPTask_ReturnToSiri::m_customGlanceSizeRows>("customGlanceSizeRows");
    table.group("Glance Result");
    table.describe(KPPropertyRecipe("glanceSize", "Glance Size", KPEditors::options<&KPTask_ReturnToSiri::glanceSizeTable>(0), KPPropertyRecipe::Advanced)
                       .ofClass("NSNumber").withDefault(Value(int64_t(2))));
    table.describe(KPPropertyRecipe("customGlanceSizeCols", "Custom Size Cols", KPEditors::stepper(1, 4, 1), KPPropertyRecipe::Advanced)
                       .ofClass("NSNumber").withDefault(Value(int64_t(1))));
    table.describe(KPPropertyRecipe("customGlanceSizeRows", "Custom Size Rows", KPEditors::stepper(1, 4, 1), KPPropertyRecipe::Advanced)
                       .ofClass("NSNumber").withDefault(Value(int64_t(1))));
    table.group("Workflow");
    table.describe(KPPropertyRecipe("workflowUID", "UID", KPEditors::text("uid", 2).showButton(), KPPropertyRecipe::Advanced));
    table.describe(KPPropertyRecipe("workflowDisplayName", "Title", KPEditors::text("text", 0), KPPropertyRecipe::Advanced));
    table.describe(KPPropertyRecipe("argumentList", "Arguments", KPEditors::custom([](Object& owner) {
        KPNamedValueListEditing::Settings settings { .typeName = "Argument", .nameTitle = "Argument", .requiresName = true,
            .nameKeyboardType = 1, .valueKeyboardType = 2 };
        return KPNamedValueListEditing::embeddedList(owner, settings, 210);
    }), KPPropertyRecipe::Advanced).ofClass("NSArray")))

void KPTask_ReturnToSiri::obtainPropertyDescriptors()
{
    // The base call has to come first, since the lookup below needs the descriptors it obtains.
    KPTask::obtainPropertyDescriptors();
    if (auto descriptor = propertyDescriptorByName("workflowUID")) {
        if (auto editor = descriptor->propertyEditor())
            editor->addDelegate(this);
    }
}

void KPTask_ReturnToSiri::propertyEditorButtonTapped(KPPropertyEditor&, Object*, KPPropertyDescriptor& descriptor, Object* editor)
{
    // The editor arrives as a plain Object. A tap is ignored when it is no view controller or when
    // the button belongs to another row.
    if (auto* screen = dynamic_cast<ViewController*>(editor); screen && descriptor.name() == "workflowUID")
        chooseWorkflow(*screen);
}

void KPTask_ReturnToSiri::chooseWorkflow(ViewController& screen)
{
    RefPtr<KPAction> owner = KPWorkflowChooser::actionBeingEdited(screen, *this);
    if (!owner)
        return;
    // The chooser lists the menu workflows first and the widget workflow, if there is one, last.
    std::vector<RefPtr<KPTasks>> workflows = KPWorkflowChooser::menuWorkflows(*owner);
    if (RefPtr<KPTasks> widget = owner->widgetWorkflow())
        workflows.push_back(widget);
    // The pick comes later, when the task may be gone. The weak pointer keeps the chooser from
    // holding the task alive and turns a late pick into nothing.
    WeakPtr<KPTask_ReturnToSiri> weakSelf(this);
    KPWorkflowChooser::push(screen, workflows, [weakSelf](KPTasks& workflow) {
        if (RefPtr<KPTask_ReturnToSiri> self = weakSelf.strongRef()) {
            // perform() passes on only the uid; the title is kept beside it as a readable name, so
            // both rows must change together.
            KPWorkflowChooser::changeRow(*self, "workflowUID", Value(workflow.uid()));
            KPWorkflowChooser::changeRow(*self, "workflowDisplayName", Value(workflow.expandedDisplayName()));
        }
    });
}

const KPOptionTable& KPTask_ReturnToSiri::resultTable()
{
    static const KPOptionTable table {
        { int64_t(0), "Glance or Output" },
        { int64_t(1), "Glance" },
        { int64_t(2), "Output" },
        { int64_t(3), "None" },
    };
    return table;
}

// The stored values are the enum's 1, 2, 4 and 8, not row positions, which leaves 0 free to mean
// "not set" in loadCompleted().
const KPOptionTable& KPTask_ReturnToSiri::glanceSizeTable()
{
    static const KPOptionTable table {
        { int64_t(Small), "Small" },
        { int64_t(Big), "Big" },
        { int64_t(Wide), "Wide" },
        { int64_t(Custom), "Custom" },
    };
    return table;
}

void KPTask_ReturnToSiri::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    setGlanceSize(Big);
    setCustomGlanceSizeCols(1);
    setCustomGlanceSizeRows(1);
    setResult(0);
}

void KPTask_ReturnToSiri::loadCompleted()
{
    // Zero is no valid size, so it is read as not set and replaced by the value a new task starts
    // with. A custom size thus never has a side of zero after loading.
    if (m_glanceSize == 0)
        m_glanceSize = Big;
    if (m_customGlanceSizeCols == 0)
        m_customGlanceSizeCols = 1;
    if (m_customGlanceSizeRows == 0)
        m_customGlanceSizeRows = 1;
    KPTask::loadCompleted();
}

String KPTask_ReturnToSiri::workflowArgumentsQuery(const Dictionary& arguments)
{
    // Each name and value is encoded whole: an "&" or "=" inside a value stays inside it.
    StringBuilder query;
    for (const auto& [name, value] : arguments.entries()) {
        // The separator goes before each pair but the first. Even a pair with an empty name and
        // value leaves a "=", so the query is empty only before the first pair. The pairs q: "a&b"
        // and n: "5", in that order, give "q=a%26b&n=5".
        if (!query.isEmpty())
            query.append("&");
        query.append(NSURLExtended::encodeQueryComponent(name.description()));
        query.append("=");
        query.append(NSURLExtended::encodeQueryComponent(value.description()));
    }
    return query.toString();
}

KPTaskResult KPTask_ReturnToSiri::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Success;
    run->setValueForVariable(VAR_SIRI_RESULT, Value(m_result));
    String message = run->expandMacro(m_message, true);
    // An empty message leaves the variable untouched, so a value written earlier in the run stays.
    // The same holds for the workflow uid and the arguments below.
    if (!message.isEmpty())
        run->setValueForVariable(VAR_SIRI_MESSAGE, message);
    if (!m_workflowUID.isEmpty())
        run->setValueForVariable(VAR_SIRI_WORKFLOW_UID, m_workflowUID);
    if (m_argumentList && m_argumentList->count()) {
        auto arguments = Dictionary::create();
        for (const auto& element : *m_argumentList) {
            // Names are used as they stand, while macros in the values are expanded. Entries with
            // a null name are skipped; if that drops them all, the variable is still written, with
            // an empty query.
            if (auto* entry = element.as<KPNamedValue>(); entry && !entry->name().isNull())
                arguments->set(entry->name(), run->expandMacro(entry->value(), true));
        }
        run->setValueForVariable(VAR_SIRI_WORKFLOW_ARGS, workflowArgumentsQuery(*arguments));
    }
    int64_t columns = 2;
    int64_t rows = 2;
    if (m_glanceSize == Custom) {
        columns = m_customGlanceSizeCols;
        rows = m_customGlanceSizeRows;
    } else {
        // Small gives 1 column by 1 row, Wide 2 columns by 1 row, and Big or an unknown value 2 by
        // 2.
        rows = m_glanceSize == Wide || m_glanceSize == Small ? 1 : 2;
        columns = m_glanceSize == Small ? 1 : 2;
    }
    // The chosen size is written next to the grid worked out from it: Custom with 3 columns and 4
    // rows gives 8, 3 and 4.
    run->setValueForVariable(VAR_SIRI_GLANCE_SIZE, Value(m_glanceSize));
    run->setValueForVariable(VAR_SIRI_GLANCE_SIZE_COLS, Value(columns));
    run->setValueForVariable(VAR_SIRI_GLANCE_SIZE_ROWS, Value(rows));
    return KPTaskResult::Success;
}

bool KPTask_ReturnToSiri::takesInput() const
{
    // The answer comes from the variables that the message's macros name, without expanding them.
    // A null list of names means no input is taken.
    auto names = KPActionContext::listVariablesForMacro(m_message);
    return names && (names->contains(Value(String("$in"))) || names->contains(Value(String("input"))));
}

String KPTask_ReturnToSiri::descriptionMarkup() const
{
    // An empty message makes the sentence end in "with no message".
    String message = m_message.isEmpty() ? String("no") : taggedText(m_message);
    return format("Returns %@ to Siri with %@ message", { taggedProp(Value(resultName(Value(m_result)))), message });
}
