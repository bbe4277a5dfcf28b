/*
 * Takes a request from its attachments to an outcome and the items handed back. The attachments'
 * types decide which actions are offered; loadInput then gathers the values on a worker thread and
 * posts them to the main loop, where they become the arguments for run. The performer reports each
 * ended run to performEnded or performEndedCompletion, which lead to commit or cancel. Both fill
 * m_items or m_failure under m_lock, then set the outcome and wake the main loop. Attachments are
 * read without a lock, so add them all before loadInput.
 */
#include "ActionRequest.h"

#include "engine/KPActionContextConstants.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerQueue.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPVariableNames.h"
#include "fs/FileSystem.h"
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
#include <memory>
#include <thread>

using namespace Orvex;

ORVEX_DEFINE_CLASS(ActionRequest)

namespace {

constexpr const char* propertyListType = "com.apple.property-list";
constexpr const char* preprocessingResultsKey = "NSExtensionJavaScriptPreprocessingResultsKey";
constexpr const char* finalizeArgumentKey = "NSExtensionJavaScriptFinalizeArgumentKey";

// One matching type is enough. Names that are equal apart from case match without asking the type
// database.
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
    // The value's own link comes first, then a link held by a data holder, then the holder's data
    // file.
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
    // Links and ".." are resolved, and a path whose last parts do not exist still gets an answer.
    // isRunFile and mayHandOn compare such paths as text, so they depend on this form.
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
            // A browser page arrives as a property list but carries a link, so actions that take
            // links are offered too. Its types become the property list, then the URL type;
            // prepareInputValue later picks out the link.
            if (type.equalsIgnoringCase(propertyListType))
                types.push_back(kUTTypeURL);
        }
    }
    return types;
}

String ActionRequest::primaryType() const
{
    auto types = inputTypes();
    // The first type of the first attachment that has any, so the order of adding matters. Null
    // when there is none.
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
        // Skipped are entries without an action of this class, system actions, and actions for
        // which the performer finds no accepted type among the input's.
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
    // The directory does the matching by type; here only the elements that are actions are kept.
    if (RefPtr<Array> actions = KPActionDirectory::actionDirectory()->actionsForUTIs(typeList.get())) {
        for (const auto& element : *actions) {
            if (auto* action = element.as<KPAction>())
                offered.push_back(RefPtr<KPAction>(action));
        }
    }
    return offered;
}

// Gives a page's dictionary the shape the action accepts. For the property list type it is the
// script's results, or the whole value when there are none; for the URL type it is the "URL" entry
// of the results. Other types, and values that are no dictionary, pass unchanged.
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

void ActionRequest::loadInput(const RefPtr<KPAction>& action, Loaded loaded, std::function<void()> unloadable)
{
    m_action = action;
    // The thread is detached, so this reference keeps the request alive until loading has been set
    // going.
    RefPtr<ActionRequest> protector(this);
    // As the platform's extensions load their input: away from the main thread, each item on a thread
    // of its provider.
    std::thread([protector, action, loaded = std::move(loaded), unloadable = std::move(unloadable)]() mutable {
        protector->startLoading(action, std::move(loaded), std::move(unloadable));
    }).detach();
}

void ActionRequest::startLoading(const RefPtr<KPAction>& action, Loaded loaded, std::function<void()> unloadable)
{
    auto types = inputTypes();
    String primary = primaryType();
    // Two types are at work: items are loaded as primary, then shaped for accepted. For a page and
    // an action that takes only links, the property list is loaded and its link passed on.
    String accepted = KPActionPerformer::supportedUTIForAction(*action, types);
    if (accepted.isNull())
        accepted = primary;
    std::vector<RefPtr<ItemProvider>> providers;
    for (const auto& attachment : m_attachments) {
        // Only attachments that conform to the primary type are loaded: a plain text added after a
        // link is left out.
        if (primary.isNull() || !conforms(attachment.types, primary))
            continue;
        RefPtr<ItemProvider> provider = attachment.provider;
        // An attachment that brings only a value gets a provider that answers with it for each of
        // its types, so both kinds load the same way.
        if (!provider) {
            provider = ItemProvider::create();
            Value value = attachment.value;
            for (const auto& type : attachment.types)
                provider->registerItem(type, [value](String*) { return value; });
        }
        providers.push_back(std::move(provider));
    }
    if (providers.empty()) {
        // Posted rather than called, since this runs on the worker thread and the callbacks belong
        // on the main loop.
        RunLoop::main().post(std::move(unloadable));
        return;
    }

    // One slot per attachment, so that the values keep the attachments' order whichever load ends
    // first; the last completion, or the limit, hands them on, and only one of them does.
    struct Loading {
        std::mutex lock;
        std::vector<Value> values;
        size_t completed { 0 };
        bool finished { false };
        Loaded loaded;
    };
    auto loading = std::make_shared<Loading>();
    loading->values.resize(providers.size());
    loading->loaded = std::move(loaded);
    RefPtr<ActionRequest> protector(this);
    auto finish = [protector, loading, types] {
        // Under the loading's lock, once.
        auto values = Array::create();
        // Slots that failed or did not load in time are nil and dropped; the others keep their
        // order. If the second of three fails, the array holds the first and the third.
        for (const auto& value : loading->values) {
            if (!value.isNil())
                values->append(value);
        }
        RunLoop::main().post([protector, loading, values, types] { protector->handOnInput(values, types, loading->loaded); });
    };
    size_t expected = providers.size();
    for (size_t index = 0; index < providers.size(); ++index) {
        providers[index]->loadItemForTypeIdentifier(primary, [loading, finish, index, expected, accepted](const Value& item, const String& error) {
            std::lock_guard lock(loading->lock);
            // A load that ends after the limit is ignored, because the values have already been
            // handed on.
            if (loading->finished)
                return;
            // Failed loads count as well; otherwise one error would hold the run back until the
            // limit.
            ++loading->completed;
            if (!error.isEmpty())
                Log::write("Unable to load an item: %@", { error });
            else
                loading->values[index] = prepareInputValue(item, accepted);
            if (loading->completed == expected) {
                loading->finished = true;
                finish();
            }
        });
    }
    // The limit bounds the wait for a provider that never answers. If the loads finished before,
    // finished is set and this does nothing. The captured pointer keeps the slots alive until
    // then.
    RunLoop::main().postAfter(RunLoop::Seconds(inputLoadLimit), [loading, finish, expected] {
        std::lock_guard lock(loading->lock);
        if (loading->finished)
            return;
        loading->finished = true;
        Log::write("Only %@ of %@ items loaded in time; the run takes those", { Value(int64_t(loading->completed)), Value(int64_t(expected)) });
        finish();
    });
}

void ActionRequest::handOnInput(const RefPtr<Array>& values, const std::vector<String>& types, const Loaded& loaded)
{
    auto arguments = Dictionary::create();
    if (values->count()) {
        // A single value is passed bare, several as an array. With none, both keys stay unset and
        // the action starts without input.
        Value input = values->count() > 1 ? Value(values) : values->first();
        arguments->set("action_in", input);
        arguments->set(VAR_IN, input);
    }
    auto typeList = Array::create();
    for (const auto& type : types)
        typeList->append(Value(type));
    arguments->set("input_utis", Value(typeList));
    // In this executable only the run queue starts, and only for this request's runs.
    KPActionPerformer::actionPerformer()->setActive(true);
    if (loaded)
        loaded(arguments);
}

// Installs first, then queues the initialisation tasks, then the action itself, so that the setup
// goes ahead of the run that needs it. Returns false only when the action cannot be queued, and
// the request is then already cancelled.
bool ActionRequest::run(const RefPtr<KPAction>& action, RefPtr<Dictionary> arguments, bool install, bool launch, RefPtr<Object> parent)
{
    m_action = action;
    auto performer = KPActionPerformer::actionPerformer();
    performer->setActive(true);
    if (install) {
        auto store = KPActionDataSource::dataSource();
        // The slot is chosen before the action is added, so the store receives it with its place
        // set.
        action->setSlot(store->freeSlotFromIndex(0, nullptr));
        store->addAction(action, nullptr);
    }
    bool queued = false;
    // Set before anything is queued, because handlePerformEnded reads it when the initialisation
    // ends.
    m_launched = launch;
    // An action not yet set up (a catalogue action, or one another program added) runs its initialisation
    // tasks first, installed or not.
    if (action->needsInitialization()) {
        action->performInitializationTasks(parent, RefPtr<Object>(this), arguments);
        queued = true;
    }
    if (launch) {
        if (!performer->queueAction(action, arguments, parent, RefPtr<Object>(this))) {
            performer->setActive(false);
            cancel("The action could not be queued");
            return false;
        }
        queued = true;
    }
    // Nothing was queued, as when an action that needs no setup is only installed. No end of a run
    // will be reported, so the request has to complete here or its waiter would wait on.
    if (!queued) {
        performer->setActive(false);
        m_outcome = Outcome::Completed;
        RunLoop::main().wake();
    }
    return true;
}

// Together with performEndedCompletion this handles each reported end once: results other than 3
// here, result 3 there.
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
    // While the queue still holds something, the end of an initialisation is not the end of the
    // request; a later report settles it.
    if (initialization && !performer->queue().empty())
        return;
    performer->setActive(false);
    // Result 1 is a failure and carries the context's message; result 2 is a cancelled run and
    // gets a fixed one.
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
    // Without a current value there is nothing to hand back, and the request counts as cancelled,
    // not as completed with no items.
    if (value.isNil()) {
        cancel("The run gave no value");
        return;
    }
    std::vector<Item> items;
    // An action that suppresses its output still completes, with an empty list of items.
    if (!m_action || !m_action->suppressOutputForExtension()) {
        String runFolder = KPActionDataSource::temporaryFolder(false, context.valueForVariable(KPVariableNames::shared().uid).string());
        // An array is split and each element judged by itself, so a refused one is dropped and the
        // rest still go back. An array inside it stays one item.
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
        // The items are in place before the outcome changes, so whoever waits for Completed and
        // then asks for them gets this run's.
        std::lock_guard lock(m_lock);
        m_items = std::move(items);
    }
    m_outcome = Outcome::Completed;
    RunLoop::main().wake();
}

// Whether the canonical path lies in the run's own temporary folder.
bool ActionRequest::isRunFile(const String& path, const String& runFolder)
{
    if (path.isNull() || runFolder.isEmpty())
        return false;
    std::error_code error;
    String folder(std::filesystem::weakly_canonical(runFolder.utf8(), error).string());
    // The added slash keeps a folder from matching a neighbour whose name merely begins the same:
    // "/tmp/run1" must not take in "/tmp/run10/a.txt".
    return !error && path.startsWith(folder + "/");
}

// Only files of the run's own temporary folder and the files the person handed over leave the machine
// through another program; a file of the data root (the store, local storage, another run's files) does
// not.
bool ActionRequest::mayHandOn(const Value& value, const String& runFolder) const
{
    String path = canonicalFile(value);
    // A null path means the value names no file, so this rule does not hold it back.
    if (path.isNull() || isRunFile(path, runFolder))
        return true;
    for (const auto& attachment : m_attachments) {
        // Compared as exact text, so chosenFile has to be a canonical path as well, which is how
        // the command line fills it.
        if (!attachment.chosenFile.isNull() && attachment.chosenFile == path)
            return true;
    }
    return false;
}

// Turns one value into an item, or nothing when it may not or cannot go back. The item is labelled
// with the request's primary type, whatever kind the value is.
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
    // The run's folder goes once its end was told: its files go back as their bytes.
    if (String path = canonicalFile(value); isRunFile(path, runFolder)) {
        RefPtr<Data> bytes = FileSystem::readFile(path);
        if (!bytes) {
            Log::write("Unable to read the run's file: %@", { path });
            return std::nullopt;
        }
        return Item { type, Value(bytes) };
    }
    // For a page, the dictionary goes back under the key from which the page's script takes its
    // final argument. With other primary types a dictionary goes back as it is.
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
    // Values of any other kind yield no item, and commit leaves them out.
    if (value.isString() || value.isNumber() || value.isDate() || value.as<URL>() || value.as<Data>() || value.as<Dictionary>() || value.as<Array>())
        return Item { type, value };
    return std::nullopt;
}

void ActionRequest::cancel(const String& reason)
{
    {
        // The reason is stored before the outcome changes, so a waiter that sees Cancelled can
        // read it. The lock is released before the wake.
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
    // Returns a copy made under the lock, so the caller can walk through it without holding the
    // lock.
    return m_items;
}
