/*
 * Carries actions, tasks and workflows in and out of the program as JSON records: over the
 * pasteboard, through files and from https links. On the way out an action is cloned, the clone
 * loses its context and, for share files, its granted access, and then it is serialized. On the
 * way in the data is parsed, and prepareImportedActions then resets what a foreign record must not
 * decide, such as access or a family already in use. readActionFromData and readActionsFromFile
 * stop before that last step, so their callers have to run it before the objects are put to use.
 */
#include "model/KPActionDataSource.h"

#include "crypto/UUID.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPFamilyActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "model/KPAction.h"
#include "model/KPActionEntry.h"
#include "model/KPActionFolder.h"
#include "model/KPJSONSerializer.h"
#include "net/URL.h"
#include "net/URLLoader.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "services/KPUtils.h"
#include "text/FileNameSanitizer.h"
#include "types/TypeIdentifiers.h"
#include "ui/Pasteboard.h"
#include <unordered_map>
#include "model/KPSettings.h"

using namespace Orvex;

namespace {

// The writer and the reader of a kind must use the same string, since a paste looks for its data
// under exactly the type the copy stored it with.
constexpr const char* actionType = "com.61lanterns.orvex.Action";
constexpr const char* actionsType = "com.61lanterns.orvex.Actions";
constexpr const char* taskType = "com.61lanterns.orvex.Task";
constexpr const char* tasksType = "com.61lanterns.orvex.Tasks";
constexpr const char* workflowType = "com.61lanterns.orvex.Workflow";

RefPtr<Pasteboard> generalPasteboard()
{
    return Pasteboard::generalPasteboard();
}

RefPtr<Dictionary> pasteboardItem(const String& type, const RefPtr<Data>& data)
{
    return Dictionary::create({ { type, data } });
}

RefPtr<Data> compactJSON(const Value& graph)
{
    return KPJSONSerializer().serializeToNSData(graph, false, {});
}

// A copy of the action with the same uid whose context starts empty: the "a:" variables (tokens,
// personal data) never leave with it.
RefPtr<KPActionBase> withoutContext(const RefPtr<KPActionBase>& object)
{
    // Only a KPAction is cloned. Any other object, a folder for instance, comes back as the same
    // instance, so callers must treat the result as read-only.
    auto* action = dynamic_cast<KPAction*>(object.get());
    if (!action)
        return object;
    auto copy = Value(action->clone()).asRef<KPAction>();
    copy->resetContext();
    return copy;
}

// What a share file carries of an action: no context, no granted access, and a question before it runs.
RefPtr<KPAction> shareCopy(const KPAction& action, bool keepUID)
{
    // With keepUID the copy goes through clone and stays recognisable as the same action, which
    // folder contents and exports use; a single shared action goes through cloneAsNew instead. The
    // changes below are made on the copy, so the stored action keeps its context and access.
    RefPtr<KPAction> copy = keepUID ? Value(action.clone()).asRef<KPAction>() : action.cloneAsNew();
    copy->resetContext();
    copy->setAccessGranted(nullptr);
    copy->setPromptToLaunch(true);
    return copy;
}

bool writeFile(const RefPtr<Data>& data, const String& path)
{
    return data && !path.isNull() && FileSystem::writeAtomically(path, data->span());
}

bool writeRecord(const Value& object, const String& path)
{
    if (writeFile(compactJSON(object), path))
        return true;
    auto* base = object.as<KPActionBase>();
    Log::write("Unable to save action '%@' to file '%@'", { base ? Value(base->name()) : Value(), path });
    return false;
}

bool writeRecords(const Array& objects, const String& path)
{
    if (writeFile(compactJSON(Value(const_cast<Array*>(&objects))), path))
        return true;
    Log::write("Unable to save actions to file '%@'", { path });
    return false;
}

// The folder's children in index order, each a share copy with its own uid. The folder is not among them.
RefPtr<Array> folderShareCopies(const KPActionFolder& folder, KPActionDataSource* store)
{
    auto children = Array::create();
    // A folder held across a reload of the index has lost its entry: the store's current one stands in.
    auto entry = folder.actionEntry();
    if (!entry)
        entry = (store ? store : KPActionDataSource::dataSource().get())->actionEntryByFolder(&folder);
    auto entries = entry ? entry->actionEntries() : nullptr;
    if (!entries)
        return children;
    auto snapshot = entries->copy();
    for (const Value& element : *snapshot) {
        auto* child = element.as<KPActionEntry>();
        auto action = child ? child->action() : nullptr;
        // Only KPAction children are taken: a subfolder is not opened, and a child whose action
        // cannot be had is left out without a message.
        if (auto* childAction = dynamic_cast<KPAction*>(action.get()))
            children->append(shareCopy(*childAction, true));
    }
    return children;
}

// Both kinds of exception end here as a log entry and an empty value. The conversions in the
// callers turn that into null, so damaged data looks to them like no data at all.
Value deSerialize(const Data* data)
{
    try {
        return KPJSONSerializer().deSerializeFromNSData(data);
    } catch (const Exception& exception) {
        Log::exception(exception);
    } catch (const std::exception& exception) {
        Log::exception(exception);
    }
    return {};
}

// The temporary folder (made when missing) joined with a name from a record, made safe as one file name.
String shareFilePath(const String& name)
{
    String folder = KPActionDataSource::temporaryFolder();
    if (folder.isNull())
        return {};
    return Paths::join(folder, FileNameSanitizer::sanitize(name));
}

String sharedFileExtension(const String& path)
{
    int32_t slash = path.reverseFind("/");
    int32_t dot = path.reverseFind(".");
    // The dot must lie in the last path component. In "/tmp/a.b/file" the last slash is at 8 and
    // the dot at 6, and 6 < 9 means no extension; in "/tmp/x.action" they are at 4 and 6, and the
    // result is "action".
    if (dot < 0 || dot < slash + 1)
        return {};
    return path.substring(dot + 1);
}

} // namespace

// File names.

String KPActionDataSource::fileForActionID(const String& uid)
{
    return format("%@.action", { uid });
}

String KPActionDataSource::fileForActionsID(const String& uid)
{
    return format("%@.actions", { uid });
}

String KPActionDataSource::fileForAction(const KPActionBase& object)
{
    return fileForAction(object, false);
}

String KPActionDataSource::fileForAction(const KPActionBase& object, bool humanReadable)
{
    if (!humanReadable)
        return fileForActionID(object.uid());
    if (dynamic_cast<const KPActionFolder*>(&object))
        return fileForActionsID(object.displayName());
    // A short uid is preferred: "XY" gives "XY.action", and without one the display name is used.
    // Display names can repeat, so two actions may get the same readable file name.
    return fileForActionID(object.shortUID().isEmpty() ? object.displayName() : object.shortUID());
}

bool KPActionDataSource::isActionFile(const String& path)
{
    return sharedFileExtension(path).lowercased() == "action";
}

bool KPActionDataSource::isActionURL(const URL* url)
{
    return url && isActionFile(url->path());
}

// Pasteboard writers.

void KPActionDataSource::copyAction(const RefPtr<KPActionBase>& object)
{
    if (!object)
        return;
    // Both forms are made before the pasteboard is touched: when the record cannot be serialized,
    // the old contents stay. The text form is for programs that do not know the action type;
    // pasteAction reads only the typed data, so a missing text does not hinder it.
    auto copy = withoutContext(object);
    KPJSONSerializer serializer;
    auto data = serializer.serializeToNSData(copy, false, {});
    String text = serializer.serializeToString(copy, true);
    if (!data)
        return;
    std::vector<RefPtr<Dictionary>> items { pasteboardItem(actionType, data) };
    if (!text.isNull())
        items.push_back(pasteboardItem(kUTTypeUTF8PlainText, Data::create(text.utf8())));
    generalPasteboard()->setItems(items);
}

void KPActionDataSource::copyActions(const Array& objects)
{
    auto copies = Array::create();
    for (const Value& element : objects) {
        if (auto object = element.asRef<KPActionBase>())
            copies->append(withoutContext(object));
        else
            copies->append(element);
    }
    if (auto data = compactJSON(copies))
        generalPasteboard()->setItems({ pasteboardItem(actionsType, data) });
}

void KPActionDataSource::copyTask(const RefPtr<KPTask>& task)
{
    if (auto data = compactJSON(task))
        generalPasteboard()->setItems({ pasteboardItem(taskType, data) });
}

void KPActionDataSource::copyTasks(const Array& tasks)
{
    if (auto data = compactJSON(Value(const_cast<Array*>(&tasks))))
        generalPasteboard()->setItems({ pasteboardItem(tasksType, data) });
}

void KPActionDataSource::copyWorkflow(const RefPtr<KPTasks>& workflow)
{
    if (!workflow)
        return;
    auto data = compactJSON(workflow);
    if (!data)
        return;
    std::vector<RefPtr<Dictionary>> items { pasteboardItem(workflowType, data) };
    String statements = workflow->dslStatement();
    if (!statements.isNull())
        items.push_back(pasteboardItem(kUTTypeUTF8PlainText, Data::create(statements.utf8())));
    generalPasteboard()->setItems(items);
}

void KPActionDataSource::copyActionLink(const KPActionBase& action)
{
    KPUtils::copyURL(KPActionPerformer::actionLink(action, 1));
}

void KPActionDataSource::copyUniversalActionLink(const KPActionBase& action)
{
    KPUtils::copyURL(KPActionPerformer::universalActionLink(action, 1));
}

void KPActionDataSource::copyActionLinkXCallbackURL(const KPActionBase& action)
{
    KPUtils::copyURL(KPActionPerformer::actionLinkXCallback(action));
}

// Pasteboard readers.

bool KPActionDataSource::canPasteAction() const
{
    // Only the presence of the type is asked. The data is not parsed, so the matching paste can
    // still return null, and its callers have to check.
    return generalPasteboard()->containsType(actionType);
}

bool KPActionDataSource::canPasteTask() const
{
    return generalPasteboard()->containsType(taskType);
}

bool KPActionDataSource::canPasteTasks() const
{
    return generalPasteboard()->containsType(tasksType);
}

bool KPActionDataSource::canPasteWorkflow() const
{
    return generalPasteboard()->containsType(workflowType);
}

RefPtr<KPActionBase> KPActionDataSource::pasteAction(bool keepFamily)
{
    auto data = generalPasteboard()->dataForType(actionType);
    if (!data)
        return nullptr;
    auto object = readActionFromData(data.get()).asRef<KPActionBase>();
    if (!object)
        return nullptr;
    // The one-element list holds the same object, so what prepareImportedActions changes is seen
    // in the returned one. A UUID-shaped uid is kept, which means a pasted action can bear the uid
    // of the action it was copied from; only the short uid is made unique here.
    auto list = Array::create({ Value(object) });
    prepareImportedActions(*list, keepFamily);
    if (!object->shortUID().isEmpty())
        object->setShortUID(makeUniqueShortUID(object->shortUID()));
    return object;
}

RefPtr<KPTask> KPActionDataSource::pasteTask()
{
    auto data = generalPasteboard()->dataForType(taskType);
    return data ? deSerialize(data.get()).asRef<KPTask>() : nullptr;
}

RefPtr<Array> KPActionDataSource::pasteTasks()
{
    auto data = generalPasteboard()->dataForType(tasksType);
    return data ? deSerialize(data.get()).asRef<Array>() : nullptr;
}

RefPtr<KPTasks> KPActionDataSource::pasteWorkflow()
{
    auto data = generalPasteboard()->dataForType(workflowType);
    auto workflow = data ? deSerialize(data.get()).asRef<KPTasks>() : nullptr;
    if (!workflow)
        return nullptr;
    // A new uid keeps the pasted workflow apart from the one it was copied from. Should making one
    // fail, the workflow is still returned under the uid it was read with.
    try {
        workflow->setUid(KPTask::nextUUID());
    } catch (const Exception& exception) {
        Log::exception(exception);
    }
    return workflow;
}

// Reading records from outside.

Value KPActionDataSource::readActionFromData(const Data* data)
{
    if (!data)
        return {};
    Value object = deSerialize(data);
    if (auto* action = object.as<KPActionBase>()) {
        // A failing actionDidLoad is logged and does not lose the record: the object is returned
        // either way. Data holding something other than an action is returned too, so callers must
        // test the type.
        try {
            action->actionDidLoad();
        } catch (const Exception& exception) {
            Log::exception(exception);
        } catch (const std::exception& exception) {
            Log::exception(exception);
        }
    }
    return object;
}

Value KPActionDataSource::loadActionFromData(const Data* data)
{
    Value object = readActionFromData(data);
    if (object.as<KPActionBase>())
        prepareImportedActions(*Array::create({ object }), false);
    return object;
}

RefPtr<Array> KPActionDataSource::readActionsFromFile(const String& path)
{
    if (path.isNull() || !FileSystem::fileExists(path))
        return nullptr;
    auto data = FileSystem::readFile(path);
    return data ? loadActionsFromData(data.get()) : nullptr;
}

RefPtr<Array> KPActionDataSource::loadActionsFromFile(const String& path)
{
    auto list = readActionsFromFile(path);
    if (list)
        prepareImportedActions(*list, false);
    return list;
}

Value KPActionDataSource::loadActionFromFile(const String& path)
{
    auto list = loadActionsFromFile(path);
    return list ? list->first() : Value();
}

RefPtr<Array> KPActionDataSource::loadActionsFromURL(const URL* url)
{
    if (!url)
        return nullptr;
    RefPtr<Data> data;
    if (url->isFileURL()) {
        data = FileSystem::readFile(url->path());
    } else if (url->scheme().equalsIgnoringCase("https")) {
        URLRequest request(RefPtr<URL>(const_cast<URL*>(url)));
        request.setMaximumResponseSize(KPSettings::getInstance().maximumResponseSize());
        auto result = URLLoader::sendSynchronousRequest(request);
        // An HTTP answer counts only with a status from 200 to 299, so the body of a 404 page does
        // not reach the parser. A response that is missing or not HTTP has no status to test and
        // passes when there was no error.
        bool answered = !result.error && (!result.response || !result.response->isHTTP()
            || (result.response->statusCode() >= 200 && result.response->statusCode() < 300));
        data = answered ? result.data : nullptr;
    } else {
        Log::write("Refused to load actions from '%@': only https links and files are read", { url->absoluteString() });
    }
    if (!data)
        return nullptr;
    auto list = loadActionsFromData(data.get());
    if (list)
        prepareImportedActions(*list, false);
    return list;
}

Value KPActionDataSource::loadActionFromURL(const URL* url)
{
    auto list = loadActionsFromURL(url);
    return list ? list->first() : Value();
}

bool KPActionDataSource::isFamilyInUse(const String& family)
{
    if (family.isEmpty())
        return false;
    if (families()->contains(family) || KPFamilyActionContext::isInUserDefaults(family))
        return true;
    // The family set is made once per process; another process may have added a member since.
    loadActionIndex(false);
    auto entries = allActionEntries(true);
    for (const Value& element : *entries) {
        auto* entry = element.as<KPActionEntry>();
        if (entry && entry->family() == family)
            return true;
    }
    return false;
}

void KPActionDataSource::prepareImportedActions(const Array& objects, bool keepFamily)
{
    // Decided before any change, so that the actions of one shared family stay together; each family
    // is looked up once, however many actions of the list share it.
    std::vector<bool> leaveFamily;
    std::unordered_map<String, bool> familyInUse;
    for (const Value& element : objects) {
        auto* action = element.as<KPAction>();
        bool leave = false;
        if (action && !keepFamily) {
            // try_emplace adds a family only the first time it is met. For a list with families A,
            // A, B where A is in use, isFamilyInUse runs twice and the flags become true, true,
            // false.
            auto [known, isNew] = familyInUse.try_emplace(action->family(), false);
            if (isNew)
                known->second = isFamilyInUse(action->family());
            leave = known->second;
        }
        // Elements that are not actions get a flag as well, so that flag and element stay at the
        // same index in the second pass.
        leaveFamily.push_back(leave);
    }
    size_t index = 0;
    for (const Value& element : objects) {
        // The index has to advance before the continue statements below, or the flags would slip
        // against the elements.
        bool leave = leaveFamily[index++];
        auto* object = element.as<KPActionBase>();
        if (!object)
            continue;
        // Uids name files and folders of the action's own: only the shape this system hands out is kept.
        if (!UUID::isUUIDShaped(object->uid())) {
            object->setUid(KPUtils::nextUIDAsString());
        }
        auto* action = dynamic_cast<KPAction*>(object);
        if (!action)
            continue;
        // These are set whatever the record says and whatever keepFamily is: a grant or a silent
        // launch allowed elsewhere does not hold here.
        action->setAccessGranted(nullptr);
        action->setPromptToLaunch(true);
        action->setInitialized(false);
        if (leave)
            action->setFamily({});
    }
}

// Writing records.

RefPtr<Data> KPActionDataSource::storeActionToData(const Value& object)
{
    return compactJSON(object);
}

RefPtr<Data> KPActionDataSource::storeActionsToData(const Array& objects)
{
    return compactJSON(Value(const_cast<Array*>(&objects)));
}

bool KPActionDataSource::storeAction(const Value& object, const String& path)
{
    return writeRecord(object, path);
}

bool KPActionDataSource::storeActions(const Array& objects, const String& path)
{
    return writeRecords(objects, path);
}

bool KPActionDataSource::storeActionToFile(const RefPtr<KPActionBase>& object)
{
    if (!object)
        return false;
    String folder = actionsFolder();
    // The uid becomes the file name, so one that does not make a plain name is refused before the
    // join; otherwise the record could land outside the actions folder.
    if (folder.isNull() || !Paths::isPlainFileName(fileForAction(*object)))
        return false;
    return storeAction(object, Paths::join(folder, fileForAction(*object)));
}

// Share files.

String KPActionDataSource::storeActionForShare(const KPAction& action)
{
    // The file is named after the original, while the record in it is a copy made as new. A null
    // string tells the caller that there is no file, be it for want of the folder or after a
    // failed write.
    String path = shareFilePath(fileForAction(action, true));
    if (path.isNull())
        return {};
    return writeRecord(shareCopy(action, false), path) ? path : String();
}

String KPActionDataSource::storeActionFolderForShare(const KPActionFolder& folder)
{
    String path = shareFilePath(fileForAction(folder, true));
    if (path.isNull())
        return {};
    // The null store makes the lookup fall back on the shared data source. A folder without
    // children still gives a file, holding an empty list.
    return writeRecords(*folderShareCopies(folder, nullptr), path) ? path : String();
}

// Import and export of document files.

RefPtr<Array> KPActionDataSource::importActionsFromFile(const String& path, bool keepFamily)
{
    auto list = readActionsFromFile(path);
    if (!list)
        return nullptr;
    // One edit: the records, the index and the date are written in one transaction, so that the file
    // comes in whole or not at all, and the index is written once rather than once per action.
    auto added = Array::create();
    for (const Value& element : *list) {
        if (element.as<KPActionBase>())
            added->append(element);
    }
    bool committed = performEdit([&] {
        // Preparing comes first because it may replace uids and families, and the store must take
        // the records with their final values. The objects are changed in place, so when the edit
        // is not committed the caller gets null rather than objects prepared but not stored.
        prepareImportedActions(*added, keepFamily);
        addImportedActions(*added, nullptr);
    });
    return committed ? added : nullptr;
}

bool KPActionDataSource::exportAction(const String& identifier, const String& path)
{
    // The uid wins over the short uid when an identifier fits two records. A folder is written as
    // a list of its actions, a single action as one bare record, and in both the actions keep
    // their uids.
    auto object = actionByUID(identifier);
    if (!object)
        object = actionByShortUID(identifier);
    if (!object)
        return false;
    if (auto* folder = dynamic_cast<KPActionFolder*>(object.get())) {
        return storeActions(*folderShareCopies(*folder, this), path);
    }
    auto* action = dynamic_cast<KPAction*>(object.get());
    if (!action)
        return false;
    return storeAction(shareCopy(*action, true), path);
}
