#include "ActionRequest.h"

#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerQueue.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPVariableNames.h"
#include "fs/PathText.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionDirectory.h"
#include "model/KPActionEntry.h"
#include "model/KPInitializationAction.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "types/TypeDatabase.h"
#include "types/TypeIdentifiers.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPImageValueHolder.h"
#include <filesystem>

using namespace Orvex;

ORVEX_DEFINE_CLASS(ActionRequest)

namespace {

constexpr const char* propertyListType = "com.apple.property-list";
constexpr const char* preprocessingResultsKey = "NSExtensionJavaScriptPreprocessingResultsKey";
constexpr const char* finalizeArgumentKey = "NSExtensionJavaScriptFinalizeArgumentKey";

bool conforms(const std::vector<String>& types, const String& wanted)
{
    const auto& database = TypeDatabase::shared();
    return std::any_of(types.begin(), types.end(), [&](const String& type) {
        return type.equalsIgnoringCase(wanted) || database.conformsTo(type, wanted);
    });
}

// The canonical path of a file link, null for anything else.
String canonicalFile(const Value& value)
{
    RefPtr<URL> link = value.asRef<URL>();
    if (auto* holder = value.as<KPDataValueHolder>()) {
        Value held = holder->value();
        if (!link)
            link = held.asRef<URL>();
        if (!link && !holder->dataFile().isEmpty())
            link = URL::fileURLWithPath(holder->dataFile());
    }
    if (!link || !link->isFileURL())
        return {};
    std::error_code error;
    auto path = std::filesystem::weakly_canonical(link->path().utf8(), error);
    return error ? String() : String(path.string());
}

} // namespace

void ActionRequest::addAttachment(Attachment attachment)
{
    m_attachments.push_back(std::move(attachment));
}

std::vector<String> ActionRequest::inputTypes() const
{
    std::vector<String> types;
    for (const auto& attachment : m_attachments) {
        for (const auto& type : attachment.types) {
            types.push_back(type);
            if (type.equalsIgnoringCase(propertyListType))
                types.push_back(kUTTypeURL);
        }
    }
    return types;
}

String ActionRequest::primaryType() const
{
    auto types = inputTypes();
    return types.empty() ? String() : types.front();
}

std::vector<RefPtr<KPAction>> ActionRequest::offeredActions() const
{
    std::vector<RefPtr<KPAction>> offered;
    auto types = inputTypes();
    if (types.empty())
        return offered;
    auto store = KPActionDataSource::dataSource();
    RefPtr<Array> entries = store->allActionEntries();
    if (!entries)
        return offered;
    for (const auto& element : *entries) {
        auto* entry = element.as<KPActionEntry>();
        RefPtr<KPActionBase> found = entry ? entry->action() : nullptr;
        RefPtr<KPAction> action(dynamic_cast<KPAction*>(found.get()));
        if (action && !store->isSystemAction(action.get()) && !KPActionPerformer::supportedUTIForAction(*action, types).isNull())
            offered.push_back(action);
    }
    return offered;
}

std::vector<RefPtr<KPAction>> ActionRequest::offeredDirectoryActions() const
{
    std::vector<RefPtr<KPAction>> offered;
    auto types = inputTypes();
    if (types.empty())
        return offered;
    auto typeList = Array::create();
    for (const auto& type : types)
        typeList->append(Value(type));
    if (RefPtr<Array> actions = KPActionDirectory::actionDirectory()->actionsForUTIs(typeList.get())) {
        for (const auto& element : *actions) {
            if (auto* action = element.as<KPAction>())
                offered.push_back(RefPtr<KPAction>(action));
        }
    }
    return offered;
}

Value ActionRequest::prepareInputValue(const Value& value, const String& uti)
{
    auto* dictionary = value.as<Dictionary>();
    if (!dictionary)
        return value;
    Value results = dictionary->get(preprocessingResultsKey);
    if (uti.equalsIgnoringCase(propertyListType))
        return results.isNil() ? value : results;
    if (uti.equalsIgnoringCase(kUTTypeURL)) {
        if (auto* page = results.as<Dictionary>())
            return page->get("URL");
    }
    return value;
}

bool ActionRequest::perform(const RefPtr<KPAction>& action, bool install, bool launch)
{
    m_action = action;
    auto types = inputTypes();
    String primary = primaryType();
    String accepted = KPActionPerformer::supportedUTIForAction(*action, types);
    auto values = Array::create();
    size_t conforming = 0;
    for (const auto& attachment : m_attachments) {
        if (!conforms(attachment.types, primary))
            continue;
        ++conforming;
        Value prepared = prepareInputValue(attachment.value, accepted.isNull() ? primary : accepted);
        if (!prepared.isNil())
            values->append(prepared);
    }
    if (!conforming) {
        cancel("Unable to load data");
        return false;
    }
    auto arguments = Dictionary::create();
    if (values->count()) {
        Value input = values->count() > 1 ? Value(values) : values->first();
        arguments->set("action_in", input);
        arguments->set(KPVariableNames::shared().input, input);
    }
    auto typeList = Array::create();
    for (const auto& type : types)
        typeList->append(Value(type));
    arguments->set("input_utis", Value(typeList));
    auto performer = KPActionPerformer::actionPerformer();
    // In this executable only the run queue starts, and only for this request's runs.
    performer->setActive(true);
    if (install) {
        auto store = KPActionDataSource::dataSource();
        action->setSlot(store->freeSlotFromIndex(0, nullptr));
        store->addAction(action, nullptr);
    }
    bool queued = false;
    m_launched = launch;
    // An action not yet set up (a catalogue action, or one another program added) runs its initialisation
    // tasks first, installed or not.
    if (action->needsInitialization()) {
        action->performInitializationTasks(nullptr, RefPtr<Object>(this), arguments);
        queued = true;
    }
    if (launch) {
        if (!performer->queueAction(action, arguments, nullptr, RefPtr<Object>(this))) {
            performer->setActive(false);
            cancel("The action could not be queued");
            return false;
        }
        queued = true;
    }
    if (!queued) {
        performer->setActive(false);
        m_outcome = Outcome::Completed;
        RunLoop::main().wake();
    }
    return true;
}

void ActionRequest::performEnded(KPRuntimeActionContext* context, int64_t result)
{
    // A suspended run is handled once the link that suspended it has been handed over.
    if (context && result != 3)
        handlePerformEnded(*context, result);
}

void ActionRequest::performEndedCompletion(KPRuntimeActionContext* context, int64_t result)
{
    if (context && result == 3)
        handlePerformEnded(*context, result);
}

void ActionRequest::handlePerformEnded(KPRuntimeActionContext& context, int64_t result)
{
    auto performer = KPActionPerformer::actionPerformer();
    bool initialization = context.action() && context.action()->isKindOf(KPInitializationAction::staticClass());
    if (initialization && !performer->queue().empty())
        return;
    performer->setActive(false);
    if (result == 1 || result == 2) {
        cancel(result == 1 ? context.failMessage() : String("The run was cancelled"));
        return;
    }
    // Installed and set up without being launched: there is no run's value to hand back.
    if (initialization && !m_launched) {
        m_outcome = Outcome::Completed;
        RunLoop::main().wake();
        return;
    }
    commit(context);
}

void ActionRequest::commit(KPRuntimeActionContext& context)
{
    Value value = context.valueForVariable(KPVariableNames::shared().current);
    if (value.isNil()) {
        cancel("The run gave no value");
        return;
    }
    std::vector<Item> items;
    if (!m_action || !m_action->suppressOutputForExtension()) {
        String runFolder = KPActionDataSource::temporaryFolder(false, context.valueForVariable(KPVariableNames::shared().uid).string());
        if (auto* list = value.as<Array>()) {
            for (const auto& element : *list) {
                if (auto item = extensionItemForValue(element, runFolder))
                    items.push_back(*item);
            }
        } else if (auto item = extensionItemForValue(value, runFolder)) {
            items.push_back(*item);
        }
    }
    {
        std::lock_guard lock(m_lock);
        m_items = std::move(items);
    }
    m_outcome = Outcome::Completed;
    RunLoop::main().wake();
}

// Only files of the run's own temporary folder and the files the person handed over leave the machine
// through another program; a file of the data root (the store, local storage, another run's files) does
// not.
bool ActionRequest::mayHandOn(const Value& value, const String& runFolder) const
{
    String path = canonicalFile(value);
    if (path.isNull())
        return true;
    std::error_code error;
    String folder(std::filesystem::weakly_canonical(runFolder.utf8(), error).string());
    if (!runFolder.isEmpty() && !error && path.startsWith(folder + "/"))
        return true;
    for (const auto& attachment : m_attachments) {
        if (!attachment.chosenFile.isNull() && attachment.chosenFile == path)
            return true;
    }
    return false;
}

std::optional<ActionRequest::Item> ActionRequest::extensionItemForValue(const Value& value, const String& runFolder) const
{
    String type = primaryType();
    // The type of what goes back, never its content: it may be a password or a contact card.
    Log::write("uti: %@", { type });
    Log::write("value type: %@", { value.className() });
    if (!mayHandOn(value, runFolder)) {
        Log::write("A file outside the run's own files is not handed on: %@", { canonicalFile(value) });
        return std::nullopt;
    }
    if (type.equalsIgnoringCase(propertyListType) && value.as<Dictionary>())
        return Item { type, Value(Dictionary::create({ { String(finalizeArgumentKey), value } })) };
    if (auto* holder = value.as<KPImageValueHolder>()) {
        RefPtr<Data> bytes = holder->imageData();
        return bytes ? std::optional<Item>(Item { type, Value(bytes) }) : std::nullopt;
    }
    if (auto* holder = value.as<KPDataValueHolder>()) {
        Value bytes = holder->value();
        return bytes.isNil() ? std::nullopt : std::optional<Item>(Item { type, bytes });
    }
    if (value.isString() || value.isNumber() || value.isDate() || value.as<URL>() || value.as<Data>() || value.as<Dictionary>() || value.as<Array>())
        return Item { type, value };
    return std::nullopt;
}

void ActionRequest::cancel(const String& reason)
{
    {
        std::lock_guard lock(m_lock);
        m_failure = reason;
    }
    m_outcome = Outcome::Cancelled;
    RunLoop::main().wake();
}

String ActionRequest::failure() const
{
    std::lock_guard lock(m_lock);
    return m_failure;
}

std::vector<ActionRequest::Item> ActionRequest::items() const
{
    std::lock_guard lock(m_lock);
    return m_items;
}
