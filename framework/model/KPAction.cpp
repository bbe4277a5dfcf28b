/*
 * Holds an action's workflows, variable context, schedule, decoration and glance, and exposes,
 * stores, completes and copies them. After the members are loaded, loadCompleted and actionDidLoad
 * supply the workflow types, the links from workflows and glance back to the action, and the uid
 * inside the context. The clone methods all build on cloneWithUID, which shares the variable
 * context with its source; cloneAsNew then puts an empty one in its place. The tag array and the
 * decoration icon are caches derived from other members and must be dropped when those change.
 */
#include "model/KPAction.h"

#include "crypto/UUID.h"
#include "engine/KPActionContextConstants.h"
#include "engine/KPFamilyActionContext.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "glance/KPGlance.h"
#include "model/KPAppActionIcon.h"
#include "model/KPAppDirectoryProvider.h"
#include "model/KPContactActionIcon.h"
#include "model/KPCustomActionIcon.h"
#include "model/KPOpaqueRecord.h"
#include "model/KPSchedule.h"
#include "model/KPSerializer.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "services/KPOrvexSupport.h"
#include "utilities/NSArrayExtended.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

// Entries with a getter alone, such as "scheduledTimesCount" and "decorationAppUID", are read-only
// by name. The dates and the location give their type text explicitly, because the dates'
// accessors pass a Value and the location's declared type is not its real class while it is an
// opaque record. Names such as "schedule" and "tags" are also the keys store() writes, so the two
// must stay in step.
ORVEX_DEFINE_CLASS(
    KPAction, b.property<&KPAction::acceptFileExtensions, &KPAction::setAcceptFileExtensions>("acceptFileExtensions");
    b.property<&KPAction::testURL, &KPAction::setTestURL>("testURL");
    b.property<&KPAction::initializationTasks, &KPAction::setInitializationTasks>("initializationTasks");
    b.property<&KPAction::runtimeTasks, &KPAction::setRuntimeTasks>("runtimeTasks");
    b.property<&KPAction::backgroundWorkflow>("backgroundWorkflow");
    b.property<&KPAction::actionContext, &KPAction::setActionContext>("actionContext");
    b.property<&KPAction::schedule, &KPAction::setSchedule>("schedule");
    b.property<&KPAction::useDecorationIcon, &KPAction::setUseDecorationIcon>("useDecorationIcon");
    b.property<&KPAction::decorateWithAppIcon, &KPAction::setDecorateWithAppIcon>("decorateWithAppIcon");
    b.property<&KPAction::decorationAppUID>("decorationAppUID");
    b.property<&KPAction::decorationAppUIDs, &KPAction::setDecorationAppUIDs>("decorationAppUIDs");
    b.property<&KPAction::scheduledTimesCount>("scheduledTimesCount");
    b.property<&KPAction::version, &KPAction::setVersion>("version");
    b.property<&KPAction::build, &KPAction::setBuild>("build");
    b.property<&KPAction::authorName, &KPAction::setAuthorName>("authorName");
    b.property<&KPAction::authorEmail, &KPAction::setAuthorEmail>("authorEmail");
    b.property<&KPAction::modifiedByName, &KPAction::setModifiedByName>("modifiedByName");
    b.property<&KPAction::modifiedByURL, &KPAction::setModifiedByURL>("modifiedByURL");
    b.property<&KPAction::createdDateValue, &KPAction::setCreatedDateValue>("createdDate", "@\"NSDate\"");
    b.property<&KPAction::modifiedDateValue, &KPAction::setModifiedDateValue>("modifiedDate", "@\"NSDate\"");
    b.property<&KPAction::family, &KPAction::setFamily>("family");
    b.property<&KPAction::tags, &KPAction::setTags>("tags");
    b.property<&KPAction::includeInFavorites, &KPAction::setIncludeInFavorites>("includeInFavorites");
    b.property<&KPAction::skipActionPerformerPlaceHolder>("skipActionPerformerPlaceHolder");
    b.property<&KPAction::enableLog, &KPAction::setEnableLog>("enableLog");
    b.property<&KPAction::muteBreakpoints, &KPAction::setMuteBreakpoints>("muteBreakpoints");
    b.property<&KPAction::directoryActionUID>("directoryActionUID");
    b.property<&KPAction::inputArgumentList, &KPAction::setInputArgumentList>("inputArgumentList");
    b.property<&KPAction::outputArguments, &KPAction::setOutputArguments>("outputArguments");
    b.property<&KPAction::outputArgumentList, &KPAction::setOutputArgumentList>("outputArgumentList");
    b.property<&KPAction::shortcutList, &KPAction::setShortcutList>("shortcutList");
    b.property<&KPAction::location, &KPAction::setLocation>("location", "@\"KPLocation\"");
    b.property<&KPAction::handleLocationChangeInBackground, &KPAction::setHandleLocationChangeInBackground>(
        "handleLocationChangeInBackground");
    b.property<&KPAction::longName, &KPAction::setLongName>("longName");
    b.property<&KPAction::resumedAction>("resumedAction");
    b.property<&KPAction::accessGranted, &KPAction::setAccessGranted>("accessGranted");
    b.property<&KPAction::initialized, &KPAction::setInitialized>("initialized");
    b.property<&KPAction::promptToLaunch, &KPAction::setPromptToLaunch>("promptToLaunch");
    b.property<&KPAction::launchPrompt, &KPAction::setLaunchPrompt>("launchPrompt");
    b.property<&KPAction::suppressOutputForExtension, &KPAction::setSuppressOutputForExtension>(
        "suppressOutputForExtension");
    b.property<&KPAction::workflows, &KPAction::setWorkflows>("workflows");
    b.property<&KPAction::glance, &KPAction::setGlance>("glance").conforms(KPScheduleHolder::protocolName))

namespace {

// Stamped on the workflows by loadCompleted; store() writes no separate entry for them.
constexpr int64_t mainWorkflowType = 1;
constexpr int64_t installationWorkflowType = 4;

RefPtr<KPTasks> copyOfWorkflow(const RefPtr<KPTasks>& workflow)
{
    if (!workflow)
        return nullptr;
    RefPtr<Object> copy = workflow->clone();
    // The returned RefPtr takes its own reference before the local one goes. A clone that is not a
    // KPTasks gives null, so callers must accept a missing workflow.
    return dynamic_cast<KPTasks*>(copy.get());
}

// The object's clone, or the object itself when it makes none.
template<typename T> RefPtr<T> copyOrSame(const RefPtr<T>& object)
{
    // The cast goes through KPCloneable because T itself need not offer clone(). A clone of
    // another type also falls back to the original, and then both actions hold the same object and
    // see each other's changes to it.
    auto* cloneable = object ? dynamic_cast<const KPCloneable*>(object.get()) : nullptr;
    RefPtr<Object> made = cloneable ? cloneable->clone() : nullptr;
    auto* copy = dynamic_cast<T*>(made.get());
    return copy ? RefPtr<T>(copy) : object;
}

RefPtr<Array> deepClone(const RefPtr<Array>& list)
{
    return list ? NSArrayExtended::deepClone(*list) : nullptr;
}

RefPtr<KPFamilyActionContext> familyParentOf(const KPLocalActionContext* context)
{
    // Null when there is no context, when it has no parent, or when the parent is of another
    // class; callers need just one test.
    auto parent = context ? context->parentContext() : nullptr;
    return dynamic_cast<KPFamilyActionContext*>(parent.get());
}

} // namespace

KPAction::KPAction() = default;

KPAction::~KPAction() = default;

void KPAction::initWithUid(const String& uid, const String& name, RefPtr<KPActionIcon> icon, int32_t slot,
    RefPtr<KPTasks> initTasks, RefPtr<KPTasks> runtimeTasks, RefPtr<KPLocalActionContext> context)
{
    KPActionBase::initWithUid(uid, name, std::move(icon));
    // Runtime tasks are replaced by an empty workflow when null, whereas a null initialization
    // workflow stays null. A missing context is made from the uid, so an action set up here starts
    // with runtime tasks to work on.
    setSlot(slot);
    m_initializationTasks = std::move(initTasks);
    m_runtimeTasks = runtimeTasks ? std::move(runtimeTasks) : make<KPTasks>();
    link(m_initializationTasks.get());
    link(m_runtimeTasks.get());
    m_actionContext = context ? std::move(context) : KPLocalActionContext::initWithActionUID(uid);
    m_includeInFavorites = true;
}

void KPAction::initWithUid(const String& uid, const String& name, RefPtr<KPActionIcon> icon, int32_t index)
{
    initWithUid(uid, name, std::move(icon), index, nullptr, nullptr, nullptr);
}

void KPAction::initWithUid(const String& uid, RefPtr<KPTasks> initTasks, RefPtr<KPLocalActionContext> context)
{
    // Unlike the full form, this one leaves the runtime tasks and the slot as they are and makes
    // no context in place of a null one.
    KPActionBase::initWithUid(uid);
    m_initializationTasks = std::move(initTasks);
    link(m_initializationTasks.get());
    m_actionContext = std::move(context);
    m_includeInFavorites = true;
}

RefPtr<KPAction> KPAction::actionWithUid(const String& uid, const String& name, RefPtr<KPActionIcon> icon, int32_t slot,
    RefPtr<KPTasks> initTasks, RefPtr<KPTasks> runtimeTasks, RefPtr<KPLocalActionContext> context)
{
    auto action = make<KPAction>();
    action->initWithUid(
        uid, name, std::move(icon), slot, std::move(initTasks), std::move(runtimeTasks), std::move(context));
    return action;
}

RefPtr<KPAction> KPAction::actionWithUid(const String& uid, const String& name, RefPtr<KPActionIcon> icon, int32_t slot)
{
    auto action = make<KPAction>();
    action->initWithUid(uid, name, std::move(icon), slot);
    return action;
}

bool KPAction::isEmptyText(const String& text)
{
    return text.isEmpty();
}

void KPAction::link(KPTasks* workflow)
{
    // Gives the workflow its way back to the action that holds it. Each copied workflow needs its
    // own call, or it would not lead to the copy; null is accepted because workflows are optional.
    if (workflow)
        workflow->setAction(this);
}

// Properties.

void KPAction::setAcceptFileExtensions(String kinds)
{
    m_acceptFileExtensions = std::move(kinds);
    // The array is derived from the text, so it is dropped whenever the text changes. It has a
    // lock of its own, which guards the array and not the text.
    std::lock_guard guard(m_acceptFileExtensionsArrayLock);
    m_acceptFileExtensionsArray = nullptr;
}

RefPtr<KPTasks> KPAction::initializationTasks() const
{
    return m_initializationTasks;
}

void KPAction::setInitializationTasks(RefPtr<KPTasks> workflow)
{
    // Stores the workflow without linking it to this action; initWithUid, actionDidLoad and
    // cloneWithUID do the linking. The same holds for setRuntimeTasks.
    m_initializationTasks = std::move(workflow);
}

RefPtr<KPTasks> KPAction::runtimeTasks() const
{
    return m_runtimeTasks;
}

void KPAction::setRuntimeTasks(RefPtr<KPTasks> workflow)
{
    m_runtimeTasks = std::move(workflow);
}

RefPtr<KPLocalActionContext> KPAction::actionContext() const
{
    return m_actionContext;
}

RefPtr<KPSchedule> KPAction::schedule() const
{
    return m_schedule;
}

void KPAction::setSchedule(RefPtr<KPSchedule> schedule)
{
    m_schedule = std::move(schedule);
}

void KPAction::setActionContext(RefPtr<KPLocalActionContext> context)
{
    m_actionContext = std::move(context);
}

void KPAction::setFamily(String family)
{
    // An empty family becomes null, so "no family" has one form, and store() leaves the key out
    // for it.
    m_family = family.isEmpty() ? String() : std::move(family);
}

void KPAction::setTags(String tags)
{
    m_tags = std::move(tags);
    // tagArray() rebuilds the array from the new text at its next call. Writing m_tags directly
    // would leave the old tags answering includeInReminders and priorityForReminders.
    m_tagArray = nullptr;
}

void KPAction::setOutputArguments(String text)
{
    m_outputArguments = std::move(text);
    // The list belongs to the old text and goes with it. Code that sets both must therefore set
    // the text first, as cloneWithUID does.
    m_outputArgumentList = nullptr;
}

void KPAction::setOutputArgumentList(RefPtr<Array> list)
{
    m_outputArgumentList = std::move(list);
}

RefPtr<KPGlance> KPAction::glance() const
{
    std::lock_guard lock(m_glanceLock);
    // The reference is counted while the lock is held, so the caller's glance stays alive even if
    // setGlance replaces it right afterwards.
    return m_glance;
}

void KPAction::setGlance(RefPtr<KPGlance> glance)
{
    // A run's end replaces the glance on the run thread while the screens read it.
    std::lock_guard lock(m_glanceLock);
    m_glance = std::move(glance);
}

Value KPAction::createdDateValue() const
{
    return m_createdDate ? Value(*m_createdDate) : Value();
}

void KPAction::setCreatedDateValue(Value value)
{
    // Anything that is not a date clears the field rather than leaving the old date in place.
    m_createdDate = value.isDate() ? std::optional<Date>(value.date()) : std::nullopt;
}

Value KPAction::modifiedDateValue() const
{
    return m_modifiedDate ? Value(*m_modifiedDate) : Value();
}

void KPAction::setModifiedDateValue(Value value)
{
    m_modifiedDate = value.isDate() ? std::optional<Date>(value.date()) : std::nullopt;
}

void KPAction::setUid(String uid)
{
    // Read before the base class changes it, because the context is compared with the old uid
    // below. With a change from A to B, a context naming A is moved to B, while one naming C is
    // left alone.
    String previous = this->uid();
    KPActionBase::setUid(std::move(uid));
    // The context names its action: data files live under that name, so a copy that is given a uid of
    // its own must not keep naming the original.
    if (m_actionContext && !previous.isNull() && previous != this->uid()
        && m_actionContext->valueForVariable(VAR_LOCAL_ACTION_UID).string() == previous)
        m_actionContext->setValueForVariable(VAR_LOCAL_ACTION_UID, this->uid());
    // The family parent is told the uid in every case, without the comparison made for the local
    // context.
    if (auto family = familyParentOf(m_actionContext.get()))
        family->setActionUID(this->uid());
}

// The record.

RefPtr<Dictionary> KPAction::store(const Value& context) const
{
    // The base class writes its part of the record first and this class adds to the same
    // dictionary. Optional objects go through the serializer, while family and launch prompt are
    // left out when empty, so their absence means "none".
    KPSerializer serializer;
    auto record = KPActionBase::store(context);
    auto date
        = [](const std::optional<Date>& value) { return value ? KPSerializer::objectForDateValue(*value) : Value(); };
    record->set("nfcTagID", nfcTagID());
    record->set("acceptFileExtensions", m_acceptFileExtensions);
    record->set("testURL", m_testURL);
    record->set("initializationTasks", serializer.serialize(m_initializationTasks, {}));
    record->set("runtimeTasks", serializer.serialize(m_runtimeTasks, {}));
    record->set("actionContext", serializer.serialize(m_actionContext, {}));
    record->set("schedule", serializer.serialize(m_schedule, {}));
    record->set("decorateWithAppIcon", KPSerializer::objectForIntValue(m_decorateWithAppIcon));
    // Not the member itself: the list in memory lacks the app shown as the decoration icon, and
    // decorationAppUIDsToSave puts it back at the end.
    record->set("decorationAppUIDs", serializer.serialize(decorationAppUIDsToSave(), {}));
    record->set("useDecorationIcon", KPSerializer::objectForBoolValue(m_useDecorationIcon));
    record->set("authorName", m_authorName);
    record->set("authorEmail", m_authorEmail);
    if (!isEmptyText(m_family))
        record->set("family", m_family);
    record->set("tags", m_tags);
    record->set("outputArguments", m_outputArguments);
    if (auto outputList = outputArgumentList())
        record->set("outputArgumentList", serializer.serialize(outputList, {}));
    record->set("inputArgumentList", serializer.serialize(m_inputArgumentList, {}));
    record->set("shortcutList", serializer.serialize(m_shortcutList, {}));
    record->set("enableLog", KPSerializer::objectForBoolValue(m_enableLog));
    record->set("muteBreakpoints", KPSerializer::objectForBoolValue(m_muteBreakpoints));
    // The record gets a copy, so later changes to the action's own object do not reach a record
    // already made.
    record->set("accessGranted", m_accessGranted ? Value(m_accessGranted->copy()) : Value());
    record->set("initialized", KPSerializer::objectForBoolValue(initialized()));
    record->set("promptToLaunch", KPSerializer::objectForBoolValue(m_promptToLaunch));
    if (!isEmptyText(m_launchPrompt))
        record->set("launchPrompt", m_launchPrompt);
    record->set("includeInFavorites", KPSerializer::objectForBoolValue(includeInFavorites()));
    record->set("suppressOutputForExtension", KPSerializer::objectForBoolValue(m_suppressOutputForExtension));
    record->set("location", serializer.serialize(m_location, {}));
    record->set(
        "handleLocationChangeInBackground", KPSerializer::objectForBoolValue(m_handleLocationChangeInBackground));
    record->set("modifiedByName", m_modifiedByName);
    record->set("modifiedByURL", m_modifiedByURL);
    record->set("createdDate", date(m_createdDate));
    record->set("modifiedDate", date(m_modifiedDate));
    record->set("build", m_build);
    record->set("version", m_version);
    record->set("longName", m_longName);
    // Without further workflows an empty array is written, not null.
    record->set("workflows", m_workflows ? serializer.serialize(m_workflows, {}) : Value(Array::create()));
    record->set("glance", serializer.serialize(glance(), {}));
    return record;
}

bool KPAction::loadValue(const Value& value, const String& key)
{
    // Locations load as opaque records until their class is on main: keep them, so that saving the
    // action writes them back.
    RefPtr<KPOpaqueRecord> opaque = value.as<KPOpaqueRecord>();
    if (!opaque || key != "location")
        return false;
    // Returning true tells the caller that the value was taken here; any other key, or a value
    // that is not an opaque record, is declined with false.
    m_location = opaque;
    return true;
}

void KPAction::loadCompleted()
{
    // The types are set again on each load, by the member a workflow was loaded into. Either
    // workflow may be missing.
    if (m_runtimeTasks)
        m_runtimeTasks->setTasksType(mainWorkflowType);
    if (m_initializationTasks)
        m_initializationTasks->setTasksType(installationWorkflowType);
    if (m_workflows)
        m_workflows = m_workflows->mutableCopy();
    adoptGlance();
}

void KPAction::adoptGlance() const
{
    // glance() hands out a counted reference and releases its lock before linkChildren runs, so
    // the tree is walked without holding it.
    if (RefPtr<KPGlance> root = glance())
        root->linkChildren();
}

void KPAction::actionDidLoad()
{
    if (m_actionContext) {
        // The family parent has an empty uid while the local context gets its uid and sets up its
        // value holders; the real uid is given to it after the workflows are linked.
        if (auto family = familyParentOf(m_actionContext.get()))
            family->setActionUID({});
        m_actionContext->setValueForVariable(VAR_LOCAL_ACTION_UID, uid());
        m_actionContext->initValueHolders();
    }
    link(m_runtimeTasks.get());
    link(m_initializationTasks.get());
    if (m_workflows) {
        // Elements that are not workflows make as<KPTasks>() yield null, which link() ignores.
        for (const auto& element : *m_workflows)
            link(element.as<KPTasks>());
    }
    if (auto family = familyParentOf(m_actionContext.get()))
        family->setActionUID(uid());
    auto decorated = decoratedActionIcon();
    // Undoes what decorationAppUIDsToSave added. A saved list A, B, C first yields C as the
    // decoration icon, and then C is removed, leaving A, B in memory. The icon must be worked out
    // before the removal, because decorationAppUID takes the last entry. The removal is done on a
    // copy, so another holder of the loaded list keeps its entries.
    if (decorated && decorated->type() == KPActionIconTypeAppIcon && m_decorationAppUIDs) {
        auto list = m_decorationAppUIDs->mutableCopy();
        list->removeValue(decorated->fileName());
        m_decorationAppUIDs = list;
    }
    if (RefPtr<KPGlance> root = glance())
        root->setAction(this);
}

// Copies.

RefPtr<Object> KPAction::clone() const
{
    // The copy stands for the same action: it keeps the uid and shares the context, so a variable
    // set through one is seen through the other.
    return cloneWithUID(uid());
}

RefPtr<KPAction> KPAction::cloneWithUID(const String& newUID) const
{
    auto copy = make<KPAction>();
    // The workflows are copied, and initWithUid links the copies to the new action. The context is
    // passed on as it is and shared; if there is none, initWithUid makes one for the new uid.
    copy->initWithUid(newUID, name(), actionIcon(), slot(), copyOfWorkflow(m_initializationTasks),
        copyOfWorkflow(m_runtimeTasks), m_actionContext);
    copy->setDescription(description());
    copy->m_acceptFileExtensions = m_acceptFileExtensions;
    copy->m_testURL = m_testURL;
    // initWithUid was given the source's own icon. Here the copy gets a separate one where the
    // icon can be cloned, so editing one action's icon leaves the other's alone.
    copy->setActionIcon(copyOrSame(actionIcon()));
    copy->setDecorationActionIcon(copyOrSame(decorationActionIcon()));
    copy->setActionIconSize(actionIconSize());
    copy->setCustomActionIconSizeCols(customActionIconSizeCols());
    copy->setCustomActionIconSizeRows(customActionIconSizeRows());
    copy->setShortUID(shortUID());
    copy->setNfcTagID(nfcTagID());
    copy->m_schedule = copyOrSame(m_schedule);
    copy->m_decorateWithAppIcon = m_decorateWithAppIcon;
    copy->m_useDecorationIcon = m_useDecorationIcon;
    copy->m_version = m_version;
    copy->m_build = m_build;
    copy->m_authorName = m_authorName;
    copy->m_authorEmail = m_authorEmail;
    copy->m_modifiedByName = m_modifiedByName;
    copy->m_modifiedByURL = m_modifiedByURL;
    copy->m_createdDate = m_createdDate;
    copy->m_modifiedDate = m_modifiedDate;
    copy->m_family = m_family;
    copy->setTags(m_tags);
    copy->m_includeInFavorites = m_includeInFavorites;
    copy->m_skipActionPerformerPlaceHolder = m_skipActionPerformerPlaceHolder;
    copy->m_suppressOutputForExtension = m_suppressOutputForExtension;
    // The text goes before the list, because setOutputArguments clears the list.
    copy->setOutputArguments(m_outputArguments);
    copy->m_outputArgumentList = deepClone(m_outputArgumentList);
    copy->m_inputArgumentList = deepClone(m_inputArgumentList);
    if (m_variableClassByInputArgumentNames)
        copy->m_variableClassByInputArgumentNames = m_variableClassByInputArgumentNames->mutableCopy();
    copy->m_shortcutList = deepClone(m_shortcutList);
    copy->m_enableLog = m_enableLog;
    copy->m_muteBreakpoints = m_muteBreakpoints;
    // The same object is shared here, not copied; cloneAsNew drops it from its copy.
    copy->m_accessGranted = m_accessGranted;
    copy->setInitialized(initialized());
    copy->m_promptToLaunch = m_promptToLaunch;
    copy->m_launchPrompt = m_launchPrompt;
    copy->m_location = copyOrSame(m_location);
    copy->m_handleLocationChangeInBackground = m_handleLocationChangeInBackground;
    copy->m_longName = m_longName;
    // The app list is worked out afresh instead of being copied. This needs the copy's runtime
    // tasks, icon and m_useDecorationIcon, so it must come after they are set.
    copy->calculateDecorationAppUIDs();
    if (m_workflows) {
        auto workflows = Array::create();
        for (const auto& element : *m_workflows) {
            // A workflow is copied and linked to the new action; another cloneable element is just
            // cloned. An element that is neither gets no place in the copy's list.
            if (auto* workflow = element.as<KPTasks>()) {
                auto workflowCopy = copyOfWorkflow(workflow);
                copy->link(workflowCopy.get());
                workflows->append(workflowCopy);
            } else if (auto* cloneable = dynamic_cast<const KPCloneable*>(element.object())) {
                workflows->append(cloneable->clone());
            }
        }
        copy->m_workflows = workflows;
    }
    // The copy owns a tree of its own: a run builds on its copy's glance while the stored one is drawn,
    // and the stored glance keeps its link to the stored action.
    if (RefPtr<KPGlance> root = glance()) {
        RefPtr<Object> tree = root->clone();
        copy->m_glance = RefPtr<KPGlance>(static_cast<KPGlance*>(tree.get()));
        copy->m_glance->setAction(copy.get());
    }
    // The qualified call bypasses any override of badgeText, so what is copied is the text the
    // base class returns.
    copy->setBadgeText(KPActionBase::badgeText());
    copy->setBadgeColor(badgeColor());
    return copy;
}

RefPtr<KPAction> KPAction::cloneAsNew() const
{
    // Everything tied to the original's identity or use is dropped after the copy: its variables,
    // its initialized state, its granted access and a contact's photo. Without resetContext the
    // new action would go on reading and writing the original's variables.
    auto copy = cloneWithUID(UUID::createString());
    copy->resetContext();
    copy->setInitialized(false);
    copy->m_accessGranted = nullptr;
    copy->replaceContactIcon();
    return copy;
}

RefPtr<KPAction> KPAction::cloneAsNewCopyContext() const
{
    auto copy = cloneAsNew();
    if (!m_actionContext)
        return copy;
    // The context is cloned, not shared, so the new action starts with the original's variables
    // and then goes its own way. If there is no context, or its clone is of another class, the
    // copy keeps the empty one from cloneAsNew.
    RefPtr<Object> contextCopy = m_actionContext->clone();
    RefPtr<KPLocalActionContext> context = dynamic_cast<KPLocalActionContext*>(contextCopy.get());
    if (!context)
        return copy;
    // The cloned context still carries the original's uid. It is renamed before being handed to
    // the copy, since data files are kept under that name.
    context->setValueForVariable(VAR_LOCAL_ACTION_UID, copy->uid());
    if (auto family = familyParentOf(context.get()))
        family->setActionUID(copy->uid());
    copy->m_actionContext = context;
    copy->replaceContactIcon();
    return copy;
}

void KPAction::replaceContactIcon()
{
    // Only the contact photo kind is replaced, by an icon with no contact; other icons stay with
    // the copy.
    auto icon = actionIcon();
    if (icon && icon->type() == KPActionIconTypeContactPhoto)
        setActionIcon(KPContactActionIcon::emptyContactActionIcon());
}

void KPAction::resetContext()
{
    // Makes a new object instead of clearing the present one, which may be shared with the action
    // this one was cloned from.
    m_actionContext = make<KPLocalActionContext>();
}

// Names and tags.

String KPAction::displayName() const
{
    // A null name stays null. Otherwise macros are expanded with the action's own context, so the
    // result can change with its variables; without a context the text is returned as written.
    const String& text = name();
    if (text.isNull())
        return {};
    return m_actionContext ? m_actionContext->expandMacroForDisplay(text) : text;
}

String KPAction::longDisplayName() const
{
    if (isEmptyText(m_longName))
        return displayName();
    return m_actionContext ? m_actionContext->expandMacroForDisplay(m_longName) : m_longName;
}

RefPtr<Array> KPAction::tagsToArray(const String& tags)
{
    auto result = Array::create();
    if (tags.isEmpty())
        return result;
    // Each tag is trimmed and kept at its first place: "work, home ,work" gives work, home. The
    // comparison is made after trimming, so spaces do not hide a repeat.
    for (const auto& part : tags.split(",")) {
        String tag = NSStringExtended::trimSpacesAndTabs(part);
        if (!result->contains(tag))
            result->append(tag);
    }
    return result;
}

String KPAction::arrayToTags(const Array* tags)
{
    if (!tags)
        return {};
    // The comma is not escaped, so a tag must not contain one: tagsToArray would read it back as
    // two tags.
    StringBuilder joined;
    bool first = true;
    for (const auto& tag : *tags) {
        if (!first)
            joined.append(u',');
        first = false;
        joined.append(tag.description());
    }
    return joined.toString();
}

RefPtr<Array> KPAction::tagArray() const
{
    // Built at first use and kept until setTags. For empty tags the result is null, not an empty
    // array, which is why the callers test it. The cached array itself is returned, so changing it
    // would part it from m_tags.
    if (!m_tagArray && !m_tags.isEmpty())
        m_tagArray = tagsToArray(m_tags);
    return m_tagArray;
}

bool KPAction::includeInReminders() const
{
    auto tags = tagArray();
    return tags && tags->contains(TAG_REMINDER);
}

bool KPAction::priorityForReminders() const
{
    auto tags = tagArray();
    return tags && tags->contains(TAG_PRIORITY_REMINDER);
}

bool KPAction::includeInSearch() const
{
    return !uid().startsWith(CALENDAR_ACTION_UID_PREFIX);
}

// Decoration.

RefPtr<KPActionIcon> KPAction::decoratedActionIcon() const
{
    // The icon is looked up once and kept. When the app is not in the directory nothing is cached,
    // the action's own icon is returned, and the next call tries again.
    if (m_useDecorationIcon && !m_decorationIcon) {
        String appUID = decorationAppUID();
        Value entry = appUID.isNull() ? Value() : KPAppDirectoryProvider::appDirectory()->entryByUID(appUID);
        if (entry)
            m_decorationIcon = KPAppActionIcon::iconWithAppDirectoryEntry(entry);
    }
    return m_decorationIcon ? m_decorationIcon : actionIcon();
}

void KPAction::calculateDecorationAppUIDs()
{
    // The cached icon must go first, or decoratedActionIcon below would return the one chosen from
    // the old list.
    m_decorationIcon = nullptr;
    auto raw = Array::create();
    if (m_runtimeTasks) {
        for (const auto& task : m_runtimeTasks->flattenedTasks()) {
            if (!task->includeInDecoration())
                continue;
            if (auto uids = task->decorationAppUIDs())
                raw->appendAll(*uids);
        }
    }
    std::vector<Value> kept;
    // Walking backwards and inserting at the front keeps each app at its last place: A, B, A, C
    // becomes B, A, C. The order matters because the last app is the one used for the decoration
    // icon.
    for (auto it = raw->items().rbegin(); it != raw->items().rend(); ++it) {
        if (std::find(kept.begin(), kept.end(), *it) == kept.end())
            kept.insert(kept.begin(), *it);
    }
    m_decorationAppUIDs = Array::create(std::move(kept));
    auto decorated = decoratedActionIcon();
    // The app already shown as the icon is taken out of the list, also when it is the action's own
    // icon. In the example C is shown and B, A remain.
    if (decorated && decorated->type() == KPActionIconTypeAppIcon && raw->contains(decorated->fileName()))
        m_decorationAppUIDs->removeValue(decorated->fileName());
}

RefPtr<Array> KPAction::decorationAppUIDsToSave() const
{
    auto decorated = decoratedActionIcon();
    // With no separate decoration icon the list is saved as it stands, null included. Past this
    // test the icon comes from m_decorationIcon and cannot be null.
    if (decorated == actionIcon())
        return m_decorationAppUIDs;
    auto list = m_decorationAppUIDs ? m_decorationAppUIDs->mutableCopy() : Array::create();
    // The shown app goes last because decorationAppUID reads the last entry when the action is
    // loaded again. It is added to a copy, so saving does not change the action.
    list->append(decorated->fileName());
    return list;
}

String KPAction::decorationAppUID() const
{
    return m_decorationAppUIDs ? m_decorationAppUIDs->last().string() : String();
}

// Scheduled runs.

int32_t KPAction::scheduledTimesCount() const
{
    // The count is a context variable, not a member, so it lives with the context: an action made
    // by clone() shares it, and one made by cloneAsNew starts without it.
    if (!m_actionContext)
        return 0;
    return m_actionContext->valueForVariable(VAR_SCHEDULED_TIMES_COUNT, int32_t(0)).intValue();
}

void KPAction::setScheduledTimesCount(int32_t count)
{
    if (!m_actionContext)
        return;
    // A count below 1 clears the variable instead of storing a zero; scheduledTimesCount passes 0
    // as its default.
    m_actionContext->setValueForVariable(VAR_SCHEDULED_TIMES_COUNT, count < 1 ? Value() : Value(count));
}

void KPAction::incScheduledTimesCount()
{
    // Runs are counted only for a schedule that ends after a number of times. With a limit of 3
    // the count goes from 0 to 1 on the first call; without a limit nothing is written.
    if (m_schedule && m_schedule->endAfterNTimes() > 0)
        setScheduledTimesCount(scheduledTimesCount() + 1);
}

bool KPAction::isAvailable() const
{
    // No test URL means there is nothing to check, so the action counts as available. A test that
    // throws is logged and also answers true, so only a clear "cannot open" makes the action
    // unavailable.
    if (m_testURL.isEmpty())
        return true;
    try {
        RefPtr<URL> url = URL::create(m_testURL);
        return KPOrvexSupport::orvexSupport()->canOpenURL(url.get());
    } catch (const Exception& exception) {
        Log::exception(exception);
        return true;
    }
}
