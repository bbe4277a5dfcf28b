#include "engine/KPTask.h"

#include "crypto/UUID.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "forms/KPPropertyEditor_Variable.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Set.h"
#include "model/KPVariableClass.h"
#include "text/AttributedString.h"

using namespace Orvex;

// The stored form: these keys in this order, absent values left out.
ORVEX_DEFINE_CLASS(KPTask,
    KPFieldTableBuilder table(b);
    table.field<&KPTask::m_uid>("uid");
    table.field<&KPTask::m_title>("title").setter<&KPTask::setTitle>().expanded();
    table.field<&KPTask::m_formGroup>("formGroup");
    table.field<&KPTask::m_formGroupDescription>("formGroupDescription");
    table.field<&KPTask::m_localInVariable>("localInVariable").setter<&KPTask::setLocalInVariable>().expanded();
    table.field<&KPTask::m_localOutVariable>("localOutVariable").setter<&KPTask::setLocalOutVariable>().expanded();
    table.field<&KPTask::m_defaultValue>("defaultValue").setter<&KPTask::setDefaultValue>().expanded();
    table.field<&KPTask::m_alwaysPrompt>("alwaysPrompt").getter<&KPTask::alwaysPrompt>();
    table.field<&KPTask::m_mandatory>("mandatory");
    table.field<&KPTask::m_description>("description")
        .getter<&KPTask::description>()
        .setter<&KPTask::setDescription>()
        .storedWhen<&KPTask::descriptionSet>();
    table.field<&KPTask::m_condition>("condition").setter<&KPTask::setCondition>().expanded();
    table.field<&KPTask::m_hints>("hints").expanded();
    table.field<&KPTask::m_includeInDecoration>("includeInDecoration");
    table.field<&KPTask::m_disabled>("disabled");
    table.field<&KPTask::m_stopActionOnFail>("stopActionOnFail");
    table.field<&KPTask::m_stopActionOnCancel>("stopActionOnCancel");
    table.field<&KPTask::m_showProgress>("showProgress").getter<&KPTask::showProgress>();
    table.field<&KPTask::m_preLog>("preLog").expanded();
    table.field<&KPTask::m_postLog>("postLog").expanded();
    table.transient<&KPTask::m_included>("included");

    // The base form: title; input, output and default; the flags; the form group. Every row is advanced.
    using Row = KPPropertyRecipe;
    table.group();
    table.describe(Row("title", "Title", KPEditors::text("text", 2), Row::Advanced));
    table.group();
    table.describe(Row("localInVariable", "Input", KPEditors::variable("variable", 7), Row::Advanced));
    table.describe(Row("localOutVariable", "Output", KPEditors::custom([](Object& owner) {
        auto editor = KPPropertyEditor_Variable::editorWithPrompt("variable");
        editor->setDefaultVariableType(static_cast<KPTask&>(owner).primaryVariableType());
        return editor;
    }), Row::Advanced));
    table.describe(Row("defaultValue", "Default", KPEditors::text("text", 2), Row::Advanced).ofClass("NSString"));
    table.group();
    table.describe(Row("mandatory", "Mandatory", KPEditors::boolean(), Row::Advanced).withDefault(false));
    table.describe(Row("alwaysPrompt", "Always Prompt", KPEditors::boolean(), Row::Advanced).withDefault(false));
    table.describe(Row("showProgress", "Show Progress", KPEditors::boolean(), Row::Advanced | Row::Hidden));
    table.group("Form Group");
    table.describe(Row("formGroup", "Name", KPEditors::text("text", 2), Row::Advanced | Row::Hidden));
    table.describe(Row("formGroupDescription", "Description", KPEditors::note("text", 2), Row::Advanced | Row::Hidden));

    b.property<&KPTask::defaultTitle>("defaultTitle");
    b.property<&KPTask::displayTitle>("displayTitle");
    b.conforms(KPSerializableProtocols::serializable))

KPTask::KPTask() : m_uid(nextUUID())
{
}

KPTask::~KPTask()
{
    dropReferences();
}

String KPTask::nextUUID()
{
    return UUID::createString();
}

bool KPTask::isBackgroundWorkflow(int64_t tasksType)
{
    return tasksType == 8 || tasksType == 1024 || tasksType == 2048;
}

bool KPTask::isEmptyText(const String& text)
{
    return text.isEmpty();
}

String KPTask::taskUID() const
{
    std::lock_guard lock(m_taskUIDLock);
    if (m_taskUID.isNull())
        m_taskUID = nextUUID();
    return m_taskUID;
}

static String presentText(String text)
{
    return text.isEmpty() ? String() : std::move(text);
}

void KPTask::setTitle(String title)
{
    m_title = presentText(std::move(title));
}

void KPTask::setLocalInVariable(String variable)
{
    m_localInVariable = presentText(std::move(variable));
    dropReferences();
    fieldDidChange(KPField::Expanded);
}

void KPTask::setLocalOutVariable(String variable)
{
    m_localOutVariable = presentText(std::move(variable));
    dropReferences();
    fieldDidChange(KPField::Expanded);
}

void KPTask::setDefaultValue(Value value)
{
    if (value.isString() && value.string().isEmpty())
        value = Value();
    m_defaultValue = std::move(value);
    dropReferences();
    fieldDidChange(KPField::Expanded);
}

KPTask& KPTask::setIn(String variable)
{
    setLocalInVariable(std::move(variable));
    return *this;
}

KPTask& KPTask::setOut(String variable)
{
    setLocalOutVariable(std::move(variable));
    return *this;
}

KPTask& KPTask::setDefault(Value value)
{
    setDefaultValue(std::move(value));
    return *this;
}

void KPTask::setDescription(String description)
{
    m_descriptionSet = !description.isNull();
    m_description = std::move(description);
}

void KPTask::clearCachedDescription()
{
    if (!m_descriptionSet)
        m_description = String();
}

bool KPTask::disabledInHierarchy() const
{
    if (m_disabled)
        return true;
    for (RefPtr<KPTask> parent = parentTask(); parent; parent = parent->parentTask()) {
        if (parent->disabled())
            return true;
    }
    return false;
}

void KPTask::setRuntimeContext(RefPtr<KPRuntimeActionContext> context)
{
    m_runtimeContext = std::move(context);
}

RefPtr<KPActionContext> KPTask::actionContext() const
{
    if (m_runtimeContext)
        return m_runtimeContext;
    auto* owner = m_action.strongRef().get();
    auto* action = owner ? dynamic_cast<KPAction*>(owner) : nullptr;
    return action ? RefPtr<KPActionContext>(action->actionContext()) : nullptr;
}

void KPTask::setAction(Object* action)
{
    m_action = action;
}

void KPTask::setParentTask(KPTask* task)
{
    m_parentTask = task;
}

void KPTask::initializeNewTask(int64_t)
{
    m_showProgress = true;
}

bool KPTask::hasValue(const Value& value) const
{
    if (!value)
        return false;
    if (value.isString())
        return !value.string().isEmpty();
    if (auto* array = value.asArray())
        return !array->isEmpty();
    if (auto* dictionary = value.asDictionary())
        return !dictionary->isEmpty();
    if (auto* set = value.as<Set>())
        return set->count();
    return true;
}

int32_t KPTask::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    // A kind without work of its own passes the previous result on.
    auto* run = keepRunContext(context);
    return run ? static_cast<int32_t>(run->taskResult()) : 0;
}

void KPTask::cleanupAfterPerform()
{
    m_runtimeContext = nullptr;
    m_completion = nullptr;
}

RefPtr<Set> KPTask::accessRequired() const
{
    return nullptr;
}

RefPtr<KPTasks> KPTask::subTasksForTask(const KPTask*) const
{
    return nullptr;
}

RefPtr<Array> KPTask::listCases() const
{
    return nullptr;
}

RefPtr<Array> KPTask::listCaseNames() const
{
    return nullptr;
}

RefPtr<Array> KPTask::decorationAppUIDs() const
{
    String uid = decorationAppUID();
    if (uid.isNull())
        return nullptr;
    return Array::create({ Value(uid) });
}

bool KPTask::canMoveTask(const KPTask* task, const KPTasks*) const
{
    static const ClassInfo* caseClass = ClassInfo::named("KPTask_Case");
    const ClassInfo* current = caseClass ? caseClass : ClassInfo::named("KPTask_Case");
    return !(task && current && task->isKindOf(*current));
}

Value KPTask::valueForUndefinedKey(const String&) const
{
    return {};
}

RefPtr<Dictionary> KPTask::store(const Value& context) const
{
    return KPFieldTable::store(*this, context);
}

RefPtr<Object> KPTask::clone() const
{
    return KPFieldTable::clone(*this);
}
