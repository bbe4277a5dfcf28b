#include "engine/KPTask.h"

#include "crypto/UUID.h"
#include "engine/KPTasks.h"
#include "model/KPSerializer.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Set.h"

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
    clearCachedDescription();
    dropReferences();
}

void KPTask::setLocalOutVariable(String variable)
{
    m_localOutVariable = presentText(std::move(variable));
    clearCachedDescription();
    dropReferences();
}

void KPTask::setDefaultValue(Value value)
{
    if (value.isString() && value.string().isEmpty())
        value = Value();
    m_defaultValue = std::move(value);
    clearCachedDescription();
    dropReferences();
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

namespace {

// The stored keys, made once: a task list stores hundreds of records at a time.
struct StoredKeys {
    String classKey { String::constant("$class$") };
    String uid { String::constant("uid") };
    String title { String::constant("title") };
    String formGroup { String::constant("formGroup") };
    String formGroupDescription { String::constant("formGroupDescription") };
    String localInVariable { String::constant("localInVariable") };
    String localOutVariable { String::constant("localOutVariable") };
    String defaultValue { String::constant("defaultValue") };
    String alwaysPrompt { String::constant("alwaysPrompt") };
    String mandatory { String::constant("mandatory") };
    String description { String::constant("description") };
    String condition { String::constant("condition") };
    String hints { String::constant("hints") };
    String includeInDecoration { String::constant("includeInDecoration") };
    String disabled { String::constant("disabled") };
    String stopActionOnFail { String::constant("stopActionOnFail") };
    String stopActionOnCancel { String::constant("stopActionOnCancel") };
    String showProgress { String::constant("showProgress") };
    String preLog { String::constant("preLog") };
    String postLog { String::constant("postLog") };
};

const StoredKeys& storedKeys()
{
    static const StoredKeys keys;
    return keys;
}

} // namespace

RefPtr<Dictionary> KPTask::store(const Value& context) const
{
    const StoredKeys& key = storedKeys();
    std::vector<Dictionary::Entry> entries;
    entries.reserve(21);
    entries.emplace_back(key.classKey, className());
    entries.emplace_back(key.uid, m_uid);
    entries.emplace_back(key.title, m_title);
    entries.emplace_back(key.formGroup, m_formGroup);
    entries.emplace_back(key.formGroupDescription, m_formGroupDescription);
    entries.emplace_back(key.localInVariable, m_localInVariable);
    entries.emplace_back(key.localOutVariable, m_localOutVariable);
    entries.emplace_back(key.defaultValue, KPSerializer().serialize(m_defaultValue, context));
    entries.emplace_back(key.alwaysPrompt, alwaysPrompt());
    entries.emplace_back(key.mandatory, m_mandatory);
    if (m_descriptionSet)
        entries.emplace_back(key.description, m_description);
    entries.emplace_back(key.condition, m_condition);
    entries.emplace_back(key.hints, m_hints);
    entries.emplace_back(key.includeInDecoration, m_includeInDecoration);
    entries.emplace_back(key.disabled, m_disabled);
    entries.emplace_back(key.stopActionOnFail, m_stopActionOnFail);
    entries.emplace_back(key.stopActionOnCancel, m_stopActionOnCancel);
    entries.emplace_back(key.showProgress, showProgress());
    entries.emplace_back(key.preLog, m_preLog);
    entries.emplace_back(key.postLog, m_postLog);
    // Absent values are left out.
    return Dictionary::create(std::move(entries));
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
