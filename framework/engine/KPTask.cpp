#include "engine/KPTask.h"

#include "engine/KPTasks.h"
#include "model/KPSerializer.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Set.h"
#include <random>

using namespace Orvex;

ORVEX_DEFINE_CLASS(
    KPTask, b.property<&KPTask::uid, &KPTask::setUid>("uid"); b.property<&KPTask::title, &KPTask::setTitle>("title");
    b.property<&KPTask::formGroup, &KPTask::setFormGroup>("formGroup");
    b.property<&KPTask::formGroupDescription, &KPTask::setFormGroupDescription>("formGroupDescription");
    b.property<&KPTask::localInVariable, &KPTask::setLocalInVariable>("localInVariable");
    b.property<&KPTask::localOutVariable, &KPTask::setLocalOutVariable>("localOutVariable");
    b.property<&KPTask::defaultValue, &KPTask::setDefaultValue>("defaultValue");
    b.property<&KPTask::alwaysPrompt, &KPTask::setAlwaysPrompt>("alwaysPrompt");
    b.property<&KPTask::mandatory, &KPTask::setMandatory>("mandatory");
    b.property<&KPTask::description, &KPTask::setDescription>("description");
    b.property<&KPTask::condition, &KPTask::setCondition>("condition");
    b.property<&KPTask::hints, &KPTask::setHints>("hints");
    b.property<&KPTask::includeInDecoration, &KPTask::setIncludeInDecoration>("includeInDecoration");
    b.property<&KPTask::disabled, &KPTask::setDisabled>("disabled");
    b.property<&KPTask::stopActionOnFail, &KPTask::setStopActionOnFail>("stopActionOnFail");
    b.property<&KPTask::stopActionOnCancel, &KPTask::setStopActionOnCancel>("stopActionOnCancel");
    b.property<&KPTask::showProgress, &KPTask::setShowProgress>("showProgress");
    b.property<&KPTask::preLog, &KPTask::setPreLog>("preLog");
    b.property<&KPTask::postLog, &KPTask::setPostLog>("postLog"); b.property<&KPTask::defaultTitle>("defaultTitle");
    b.property<&KPTask::displayTitle>("displayTitle"); b.conforms(KPSerializableProtocols::serializable))

KPTask::KPTask() : m_uid(nextUUID())
{
}

KPTask::~KPTask() = default;

String KPTask::nextUUID()
{
    thread_local std::mt19937_64 generator { std::random_device {}() };
    uint64_t high = generator();
    uint64_t low = generator();
    high = (high & ~0xF000ull) | 0x4000ull; // version 4
    low = (low & ~(0xC000ull << 48)) | (0x8000ull << 48); // RFC 4122 variant
    char text[37];
    snprintf(text, sizeof(text), "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(high >> 32),
        static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
        static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return String(std::string_view(text, 36));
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
    clearCachedDescription();
}

void KPTask::setLocalOutVariable(String variable)
{
    m_localOutVariable = presentText(std::move(variable));
    clearCachedDescription();
}

void KPTask::setDefaultValue(Value value)
{
    if (value.isString() && value.string().isEmpty())
        value = Value();
    m_defaultValue = std::move(value);
    clearCachedDescription();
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

String KPTask::description() const
{
    if (!m_description.isNull())
        return m_description;
    return Object::description();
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

String KPTask::displayTitle() const
{
    // Macros in the title are expanded against the action's variables once the contexts exist.
    if (!m_title.isEmpty())
        return m_title;
    return defaultTitle();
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

int32_t KPTask::perform(const RefPtr<KPActionContext>&, const Value&)
{
    // A kind without work of its own passes the previous result on; that result lives in the run
    // context, which this step does not reach yet, so the base reports success.
    return 0;
}

void KPTask::cleanupAfterPerform()
{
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
    auto record = Dictionary::create();
    record->set("$class$", className());
    record->set("uid", m_uid);
    record->set("title", m_title);
    record->set("formGroup", m_formGroup);
    record->set("formGroupDescription", m_formGroupDescription);
    record->set("localInVariable", m_localInVariable);
    record->set("localOutVariable", m_localOutVariable);
    record->set("defaultValue", KPSerializer().serialize(m_defaultValue, context));
    record->set("alwaysPrompt", alwaysPrompt());
    record->set("mandatory", m_mandatory);
    if (m_descriptionSet)
        record->set("description", m_description);
    record->set("condition", m_condition);
    record->set("hints", m_hints);
    record->set("includeInDecoration", m_includeInDecoration);
    record->set("disabled", m_disabled);
    record->set("stopActionOnFail", m_stopActionOnFail);
    record->set("stopActionOnCancel", m_stopActionOnCancel);
    record->set("showProgress", showProgress());
    record->set("preLog", m_preLog);
    record->set("postLog", m_postLog);
    return record;
}

RefPtr<Object> KPTask::clone() const
{
    RefPtr<Object> made = classInfo().make();
    auto* copy = dynamic_cast<KPTask*>(made.get());
    if (!copy)
        return nullptr;
    copy->m_uid = m_uid;
    copy->m_title = m_title;
    copy->m_localInVariable = m_localInVariable;
    copy->m_localOutVariable = m_localOutVariable;
    copy->m_defaultValue = m_defaultValue;
    copy->m_alwaysPrompt = m_alwaysPrompt;
    copy->m_mandatory = m_mandatory;
    copy->m_condition = m_condition;
    copy->m_hints = m_hints;
    copy->m_includeInDecoration = m_includeInDecoration;
    copy->m_disabled = m_disabled;
    copy->m_formGroup = m_formGroup;
    copy->m_formGroupDescription = m_formGroupDescription;
    if (m_descriptionSet)
        copy->setDescription(m_description);
    copy->m_stopActionOnFail = m_stopActionOnFail;
    copy->m_stopActionOnCancel = m_stopActionOnCancel;
    copy->m_preLog = m_preLog;
    copy->m_postLog = m_postLog;
    copy->m_included = m_included;
    copy->m_showProgress = m_showProgress;
    return made;
}
