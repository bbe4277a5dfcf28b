#pragma once

#include "model/KPActionBase.h"
#include "model/KPScheduleHolder.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace Orvex {
class ClassInfo;
class Color;
class Image;
class Set;
}

class KPActionContext;
class KPGlance;
class KPLocalActionContext;
class KPSchedule;
class KPTask;
class KPTasks;
class KPVariableClass;
class KPVariableTypeResolver;
struct KPVariableProperty;

// The action's scheduled run count, kept among its own variables.
inline constexpr const char* VAR_SCHEDULED_TIMES_COUNT = "a:$scheduledTimesCount";
// Tags that put an action among the reminders.
inline constexpr const char* TAG_REMINDER = "reminder";
inline constexpr const char* TAG_PRIORITY_REMINDER = "priority-reminder";
// The uids of the actions that the reminders module makes for its lists.
inline constexpr const char* CALENDAR_ACTION_UID_PREFIX = "CALENDARACTION-";
// Run arguments of a location run.
inline constexpr const char* ARG_LOCATION = "orvex_location";
inline constexpr const char* ARG_LOCATION_ENTER = "orvex_location_enter";

// What a user builds: a named, iconed owner of workflows with its own variable context ("a:" names), an
// optional schedule and location trigger, a glance, authoring data and flags. Its record (`store`) is the
// system's main stored format.
//
// Workflows: the main one (`runtimeTasks`, type 1) and the installation one (`initializationTasks`, type
// 4) are held apart; `workflows` holds every other one, each with its type (8 background, 16 menu, 32
// clear glance, 128 widget, 256 drop, 512 Messages, 1024 Siri, 2048 location).
//
// Runs are never made here: every entry point hands an action to the performer, either this one (which
// the performer copies) or a temporary KPInitializationAction / KPRuntimeAction that shares this
// action's context and glance.
//
// The location trigger is held as a plain object declared "KPLocation" until that class is on main.
class KPAction : public KPActionBase, public KPScheduleHolder {
    ORVEX_OBJECT(KPAction, KPActionBase)
public:
    // The plain initialiser: every field empty, zero or NO; no context and no workflows.
    KPAction();
    ~KPAction() override;

    using KPActionBase::initWithUid;
    // The runtime workflow defaults to a new empty one and the context to a new one for the uid.
    void initWithUid(const Orvex::String& uid, const Orvex::String& name, Orvex::RefPtr<KPActionIcon> icon,
        int32_t slot, Orvex::RefPtr<KPTasks> initTasks, Orvex::RefPtr<KPTasks> runtimeTasks,
        Orvex::RefPtr<KPLocalActionContext> context);
    void initWithUid(
        const Orvex::String& uid, const Orvex::String& name, Orvex::RefPtr<KPActionIcon> icon, int32_t index);
    // An action for one installation run: no runtime workflow.
    void initWithUid(
        const Orvex::String& uid, Orvex::RefPtr<KPTasks> initTasks, Orvex::RefPtr<KPLocalActionContext> context);
    static Orvex::RefPtr<KPAction> actionWithUid(const Orvex::String& uid, const Orvex::String& name,
        Orvex::RefPtr<KPActionIcon> icon, int32_t slot, Orvex::RefPtr<KPTasks> initTasks,
        Orvex::RefPtr<KPTasks> runtimeTasks, Orvex::RefPtr<KPLocalActionContext> context);
    static Orvex::RefPtr<KPAction> actionWithUid(
        const Orvex::String& uid, const Orvex::String& name, Orvex::RefPtr<KPActionIcon> icon, int32_t slot);
    // YES for nothing or an empty text.
    static bool isEmptyText(const Orvex::String&);

    // The record, loading and copies.
    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    void loadCompleted() override;
    bool loadValue(const Orvex::Value&, const Orvex::String& key) override;
    void actionDidLoad() override;
    // A KPAction with the same uid, sharing the context, with a copy of the glance of its own.
    Orvex::RefPtr<Orvex::Object> clone() const override;
    Orvex::RefPtr<KPAction> cloneWithUID(const Orvex::String& uid) const;
    // A new uid, an empty context, not initialised, no granted access.
    Orvex::RefPtr<KPAction> cloneAsNew() const;
    // As cloneAsNew, with a copy of the context.
    Orvex::RefPtr<KPAction> cloneAsNewCopyContext() const;
    void resetContext();

    void setUid(Orvex::String) override;
    bool supportsContactIcon() const override { return true; }

    // Names: the name and the long name with their variable references expanded for display (stored
    // values only, no I/O).
    Orvex::String displayName() const override;
    Orvex::String longDisplayName() const;

    // Tags.
    Orvex::RefPtr<Orvex::Array> tagArray() const;
    static Orvex::RefPtr<Orvex::Array> tagsToArray(const Orvex::String& tags);
    static Orvex::String arrayToTags(const Orvex::Array*);
    bool includeInReminders() const;
    bool priorityForReminders() const;
    bool includeInSearch() const;

    // App-icon decoration.
    // The icon of the last decorating app when `useDecorationIcon` is set and that app is known, else the
    // action icon.
    Orvex::RefPtr<KPActionIcon> decoratedActionIcon() const override;
    void calculateDecorationAppUIDs();
    Orvex::RefPtr<Orvex::Array> decorationAppUIDsToSave() const;
    Orvex::String decorationAppUID() const;

    // Scheduled runs so far, kept in the context.
    int32_t scheduledTimesCount() const;
    void setScheduledTimesCount(int32_t);
    // Counts one run, only when the schedule ends after a number of runs.
    void incScheduledTimesCount();

    // Whether the test link can be opened; YES without one.
    bool isAvailable() const;

    // Workflows.
    Orvex::RefPtr<KPTasks> workflow(int64_t tasksType) const;
    Orvex::RefPtr<KPTasks> backgroundWorkflow() const;
    Orvex::RefPtr<KPTasks> clearGlanceWorkflow() const;
    Orvex::RefPtr<KPTasks> widgetWorkflow() const;
    Orvex::RefPtr<KPTasks> dropWorkflow() const;
    Orvex::RefPtr<KPTasks> iMessageWorkflow() const;
    Orvex::RefPtr<KPTasks> siriWorkflow() const;
    Orvex::RefPtr<KPTasks> locationWorkflow() const;
    Orvex::RefPtr<Orvex::Array> menuWorkflows() const;
    // The main, the installation, then the listed workflows.
    Orvex::RefPtr<Orvex::Array> allWorkflows() const;
    // The installation workflow is not searched.
    Orvex::RefPtr<KPTasks> workflowByUID(const Orvex::String& uid) const;
    Orvex::RefPtr<KPTasks> tasksForTask(const KPTask*) const;
    Orvex::RefPtr<KPTasks> defaultClearGlanceWorkflow();
    // Background workflows go first, menu workflows last, the others before the first menu workflow.
    void addWorkflow(const Orvex::RefPtr<KPTasks>&);
    void removeWorkflow(const Orvex::RefPtr<KPTasks>&);
    void moveWorkflowUp(const Orvex::RefPtr<KPTasks>&);
    void moveWorkflowDown(const Orvex::RefPtr<KPTasks>&);

    // Running. Parents are view controllers, delegates objects that adopt KPActionPerformerDelegate.
    void perform();
    void performWithArguments(Orvex::RefPtr<Orvex::Dictionary> arguments, const Orvex::Value& actionIn);
    bool needsInitialization() const;
    // Queues the installation workflow; the action counts as initialised once that run succeeds.
    void performInitializationTasks(const Orvex::RefPtr<Orvex::Object>& parent,
        const Orvex::RefPtr<Orvex::Object>& delegate, Orvex::RefPtr<Orvex::Dictionary> variables);
    void performInitTaskAtIndex(int32_t index, const Orvex::RefPtr<Orvex::Object>& parent,
        const Orvex::RefPtr<Orvex::Object>& delegate, Orvex::RefPtr<Orvex::Dictionary> variables);
    void performTasks(const Orvex::RefPtr<KPTasks>& workflow, bool initTasks,
        const Orvex::RefPtr<Orvex::Object>& parent, const Orvex::RefPtr<Orvex::Object>& delegate,
        Orvex::RefPtr<Orvex::Dictionary> variables, bool skipActionPerformerPlaceHolder);
    void performCommandWorkflow(const Orvex::RefPtr<KPTasks>&);
    // NO when the action has neither a location nor a background workflow.
    bool performLocationWorkflowInBackgroundForLocation(const Orvex::RefPtr<Orvex::Object>& location, bool enter,
        const Orvex::RefPtr<Orvex::Object>& delegate, Orvex::RefPtr<Orvex::Dictionary> extraArguments = nullptr);

    // Output arguments: parsed from `outputArguments` on first use and kept until that text changes.
    Orvex::RefPtr<Orvex::Array> outputArgumentList() const;
    void setOutputArgumentList(Orvex::RefPtr<Orvex::Array>);
    // The output values expanded in the run's context and packed for links; null without output arguments.
    Orvex::RefPtr<Orvex::Dictionary> outputForActionContext(KPActionContext*) const;
    void replaceLocalActionContextWith(Orvex::RefPtr<KPLocalActionContext>);
    virtual void log(const Orvex::String&, KPTask*, KPActionContext*) { }

    // Accepted files and shared items, as the declaration `acceptFileExtensions` gives them (the tables
    // live in KPActionFileAcceptance).
    // The declaration's items, trimmed, each once; null when it is empty. Kept until the text changes.
    Orvex::RefPtr<Orvex::Array> acceptFileExtensionsArray() const;
    bool isAcceptsFile(const Orvex::String& path) const;
    bool isAvailableForMimeTypes(const std::vector<Orvex::String>& mimeTypes) const;
    bool isAvailableForUTIs(const std::vector<Orvex::String>& utis) const;
    std::vector<Orvex::String> acceptableUTIs() const;
    // Which offered type identifier to read as the action's input; null when none suits.
    Orvex::String supportedUTI(const std::vector<Orvex::String>& utis) const;
    static const std::vector<Orvex::String>& acceptableExtensions();
    static std::vector<Orvex::String> expandExtensions(const Orvex::String&);
    static std::vector<Orvex::String> utisForExtensions(const Orvex::String&);
    static bool isAvailableForUTIs(const std::vector<Orvex::String>& utis, const Orvex::String& extensions);
    static bool isImageUTI(const Orvex::String&);

    // Access kinds (the table lives in KPActionAccess).
    // What the tasks of every workflow need, blocks included; an unchangeable set.
    Orvex::RefPtr<Orvex::Set> accessRequired() const;
    // Appends what is required but not granted to missing; YES when nothing is missing.
    bool checkAccessGranted(Orvex::Array& missing) const;
    static Orvex::RefPtr<Orvex::Array> accessAll();
    static Orvex::String accessName(int64_t);
    static Orvex::RefPtr<Orvex::Array> accessNames(const Orvex::Array&);
    static Orvex::String accessNameForObject(const Orvex::Value&);

    // Variables and their types, for the editors (name and type texts live in KPActionVariables).
    static Orvex::String variableNameForString(const Orvex::String&);
    static Orvex::String variableTypeForString(const Orvex::String&);
    static Orvex::RefPtr<KPVariableClass> variableTypeForTypeString(const Orvex::String&);
    static std::vector<Orvex::String> sortVariables(std::vector<Orvex::String>);
    // The icons of variable types, from the bundle's images: the element class's icon, tinted when a
    // colour is given, under the "type-list" or "type-map" badge for a collection (the badge untinted).
    static Orvex::RefPtr<Orvex::Image> iconForVariableType(const KPVariableClass&, const Orvex::Color* tint);
    static Orvex::RefPtr<Orvex::Image> iconForVariableClass(
        const Orvex::ClassInfo* elementClass, const Orvex::ClassInfo* containerClass, const Orvex::Color* tint);
    // The icon of the first class of the table that the class is or inherits from ("magic-wand" for
    // any other class, or none); kept for the class once found.
    static Orvex::RefPtr<Orvex::Image> iconForVariableClass(const Orvex::ClassInfo*);
    // The sorted names of the arguments and of what the workflows write: every name of the given workflow
    // when allOfWorkflow is set, else scoped names only; with includeContextVariables also the workflow's
    // arguments and the names of the context chain, of which only scoped ones stay unless allOfWorkflow.
    std::vector<Orvex::String> listVariables(
        bool allOfWorkflow, bool includeContextVariables, KPActionContext* context, const KPTasks* workflow) const;
    // As above; the installation list is not consulted.
    std::vector<Orvex::String> listVariables(bool allOfWorkflow, bool includeContextVariables, KPActionContext* context,
        const KPTasks* initializationTasks, const KPTasks* workflow) const;
    // The action's own ("a") variables that no argument names and no task reads or writes, sorted.
    std::vector<Orvex::String> listUnusedVariables() const;
    void removeUnusedVariables();
    // The type of a variable for the editors: the accepted input for "action_in", the arguments' declared
    // types, else what the workflows' tasks write, else the value the context holds; null when unknown.
    Orvex::RefPtr<KPVariableClass> variableType(const Orvex::String& name) const;
    // The type of an argument: set for it, else declared by the first input (else output) argument of the
    // name, else text. Never null.
    Orvex::RefPtr<KPVariableClass> getVariableClass(const Orvex::String& argumentName) const;
    // Overrides the declared type of an input argument; kept in memory only.
    void setVariableClass(const Orvex::RefPtr<KPVariableClass>&, const Orvex::String& argumentName);
    // The type the first task of the workflows that writes the variable (or macro) gives it; a run
    // variable counts only in the workflow open in the editor, when one is.
    Orvex::RefPtr<KPVariableClass> variableType(const Orvex::String& name, const Orvex::Array& workflows) const;

    // Dotted paths on variables (the table lives in KPVariableProperties).
    static std::vector<KPVariableProperty> variableProperties(const Orvex::ClassInfo*);
    static std::vector<KPVariableProperty> variablePropertiesForVariableClass(const KPVariableClass*);
    static Orvex::RefPtr<KPVariableClass> propertyClass(const Orvex::String& property, const KPVariableClass*);
    // The property names to offer for the text at the caret; the root variable is typed by the resolver,
    // else by this action.
    std::vector<Orvex::String> variableProperties(const Orvex::String& text, Orvex::String* returnVariable,
        Orvex::RefPtr<KPVariableClass>* returnVariableType, const KPVariableTypeResolver*) const;

    // Properties.
    const Orvex::String& acceptFileExtensions() const { return m_acceptFileExtensions; }
    void setAcceptFileExtensions(Orvex::String);
    const Orvex::String& testURL() const { return m_testURL; }
    void setTestURL(Orvex::String url) { m_testURL = std::move(url); }
    Orvex::RefPtr<KPTasks> initializationTasks() const;
    void setInitializationTasks(Orvex::RefPtr<KPTasks>);
    Orvex::RefPtr<KPTasks> runtimeTasks() const;
    Orvex::RefPtr<KPLocalActionContext> actionContext() const;
    void setActionContext(Orvex::RefPtr<KPLocalActionContext>);
    Orvex::RefPtr<KPSchedule> schedule() const override;
    void setSchedule(Orvex::RefPtr<KPSchedule>) override;
    bool useDecorationIcon() const { return m_useDecorationIcon; }
    void setUseDecorationIcon(bool value) { m_useDecorationIcon = value; }
    int32_t decorateWithAppIcon() const { return m_decorateWithAppIcon; }
    void setDecorateWithAppIcon(int32_t count) { m_decorateWithAppIcon = count; }
    Orvex::RefPtr<Orvex::Array> decorationAppUIDs() const { return m_decorationAppUIDs; }
    void setDecorationAppUIDs(Orvex::RefPtr<Orvex::Array> uids) { m_decorationAppUIDs = std::move(uids); }
    const Orvex::String& version() const { return m_version; }
    void setVersion(Orvex::String version) { m_version = std::move(version); }
    const Orvex::String& build() const { return m_build; }
    void setBuild(Orvex::String build) { m_build = std::move(build); }
    const Orvex::String& authorName() const { return m_authorName; }
    void setAuthorName(Orvex::String name) { m_authorName = std::move(name); }
    const Orvex::String& authorEmail() const { return m_authorEmail; }
    void setAuthorEmail(Orvex::String email) { m_authorEmail = std::move(email); }
    const Orvex::String& modifiedByName() const { return m_modifiedByName; }
    void setModifiedByName(Orvex::String name) { m_modifiedByName = std::move(name); }
    const Orvex::String& modifiedByURL() const { return m_modifiedByURL; }
    void setModifiedByURL(Orvex::String url) { m_modifiedByURL = std::move(url); }
    std::optional<Orvex::Date> createdDate() const { return m_createdDate; }
    void setCreatedDate(std::optional<Orvex::Date> date) { m_createdDate = date; }
    std::optional<Orvex::Date> modifiedDate() const { return m_modifiedDate; }
    void setModifiedDate(std::optional<Orvex::Date> date) { m_modifiedDate = date; }
    const Orvex::String& family() const { return m_family; }
    // An empty text stores none.
    void setFamily(Orvex::String);
    const Orvex::String& tags() const { return m_tags; }
    void setTags(Orvex::String);
    // The catalogue entry and the uid of the catalogue action the action was made from.
    Orvex::RefPtr<Orvex::Object> directoryEntry() const { return m_directoryEntry; }
    void setDirectoryEntry(Orvex::RefPtr<Orvex::Object> entry) { m_directoryEntry = std::move(entry); }
    const Orvex::String& directoryActionUID() const { return m_directoryActionUID; }
    void setDirectoryActionUID(Orvex::String uid) { m_directoryActionUID = std::move(uid); }
    // YES unless set otherwise.
    bool includeInFavorites() const { return m_includeInFavorites.value_or(true); }
    void setIncludeInFavorites(bool value) { m_includeInFavorites = value; }
    bool skipActionPerformerPlaceHolder() const { return m_skipActionPerformerPlaceHolder; }
    void setSkipActionPerformerPlaceHolder(bool value) { m_skipActionPerformerPlaceHolder = value; }
    bool enableLog() const { return m_enableLog; }
    void setEnableLog(bool value) { m_enableLog = value; }
    bool muteBreakpoints() const { return m_muteBreakpoints; }
    void setMuteBreakpoints(bool value) { m_muteBreakpoints = value; }
    Orvex::RefPtr<Orvex::Array> inputArgumentList() const { return m_inputArgumentList; }
    void setInputArgumentList(Orvex::RefPtr<Orvex::Array> list) { m_inputArgumentList = std::move(list); }
    const Orvex::String& outputArguments() const { return m_outputArguments; }
    // Drops the parsed list, which is rebuilt from the new text on next use.
    void setOutputArguments(Orvex::String);
    Orvex::RefPtr<Orvex::Array> shortcutList() const { return m_shortcutList; }
    void setShortcutList(Orvex::RefPtr<Orvex::Array> list) { m_shortcutList = std::move(list); }
    Orvex::RefPtr<Orvex::Object> location() const { return m_location; }
    void setLocation(Orvex::RefPtr<Orvex::Object> location) { m_location = std::move(location); }
    bool handleLocationChangeInBackground() const { return m_handleLocationChangeInBackground; }
    void setHandleLocationChangeInBackground(bool value) { m_handleLocationChangeInBackground = value; }
    const Orvex::String& longName() const { return m_longName; }
    void setLongName(Orvex::String name) { m_longName = std::move(name); }
    bool resumedAction() const { return m_resumedAction; }
    void setResumedAction(bool value) { m_resumedAction = value; }
    // Access kinds (numbers) and custom account ids (texts) the user granted.
    Orvex::RefPtr<Orvex::Array> accessGranted() const { return m_accessGranted; }
    void setAccessGranted(Orvex::RefPtr<Orvex::Array> granted) { m_accessGranted = std::move(granted); }
    bool initialized() const { return m_initialized.load(); }
    void setInitialized(bool value) { m_initialized.store(value); }
    bool promptToLaunch() const { return m_promptToLaunch; }
    void setPromptToLaunch(bool value) { m_promptToLaunch = value; }
    const Orvex::String& launchPrompt() const { return m_launchPrompt; }
    void setLaunchPrompt(Orvex::String prompt) { m_launchPrompt = std::move(prompt); }
    bool suppressOutputForExtension() const { return m_suppressOutputForExtension; }
    void setSuppressOutputForExtension(bool value) { m_suppressOutputForExtension = value; }
    Orvex::RefPtr<Orvex::Array> workflows() const { return m_workflows; }
    void setWorkflows(Orvex::RefPtr<Orvex::Array> workflows) { m_workflows = std::move(workflows); }
    Orvex::RefPtr<KPGlance> glance() const;
    void setGlance(Orvex::RefPtr<KPGlance>);

private:
    void setRuntimeTasks(Orvex::RefPtr<KPTasks>);
    Orvex::Value createdDateValue() const;
    void setCreatedDateValue(Orvex::Value);
    Orvex::Value modifiedDateValue() const;
    void setModifiedDateValue(Orvex::Value);
    // Links a workflow and its tasks back to this action.
    void link(KPTasks*);
    void adoptGlance() const;
    Orvex::RefPtr<KPAction> temporaryRunAction(bool initTasks, const Orvex::RefPtr<KPTasks>& workflow) const;
    Orvex::RefPtr<Orvex::Array> menuWorkflowCopies() const;
    void queue(const Orvex::RefPtr<KPAction>&, Orvex::RefPtr<Orvex::Dictionary> arguments,
        const Orvex::RefPtr<Orvex::Object>& parent, const Orvex::RefPtr<Orvex::Object>& delegate) const;
    // The app uid of an app icon whose app the app directory does not know; null otherwise.
    Orvex::String unknownAppOfIcon() const;
    // A contact-photo icon cannot be shown for a new action: its placeholder stands in.
    void replaceContactIcon();

    Orvex::String m_acceptFileExtensions;
    Orvex::String m_testURL;
    Orvex::RefPtr<KPTasks> m_initializationTasks;
    Orvex::RefPtr<KPTasks> m_runtimeTasks;
    Orvex::RefPtr<KPLocalActionContext> m_actionContext;
    Orvex::RefPtr<KPSchedule> m_schedule;
    bool m_useDecorationIcon { false };
    int32_t m_decorateWithAppIcon { 0 };
    Orvex::RefPtr<Orvex::Array> m_decorationAppUIDs;
    Orvex::String m_version;
    Orvex::String m_build;
    Orvex::String m_authorName;
    Orvex::String m_authorEmail;
    Orvex::String m_modifiedByName;
    Orvex::String m_modifiedByURL;
    std::optional<Orvex::Date> m_createdDate;
    std::optional<Orvex::Date> m_modifiedDate;
    Orvex::String m_family;
    Orvex::String m_tags;
    Orvex::RefPtr<Orvex::Object> m_directoryEntry;
    std::optional<bool> m_includeInFavorites;
    bool m_skipActionPerformerPlaceHolder { false };
    bool m_enableLog { false };
    bool m_muteBreakpoints { false };
    Orvex::String m_directoryActionUID;
    Orvex::RefPtr<Orvex::Array> m_inputArgumentList;
    Orvex::String m_outputArguments;
    mutable Orvex::RefPtr<Orvex::Array> m_outputArgumentList;
    Orvex::RefPtr<Orvex::Array> m_shortcutList;
    Orvex::RefPtr<Orvex::Object> m_location;
    bool m_handleLocationChangeInBackground { false };
    Orvex::String m_longName;
    bool m_resumedAction { false };
    Orvex::RefPtr<Orvex::Array> m_accessGranted;
    // Set by a run's end on the run thread.
    std::atomic<bool> m_initialized { false };
    bool m_promptToLaunch { false };
    Orvex::String m_launchPrompt;
    bool m_suppressOutputForExtension { false };
    Orvex::RefPtr<Orvex::Array> m_workflows;
    mutable std::mutex m_glanceLock;
    Orvex::RefPtr<KPGlance> m_glance;

    // Caches, filled on first use.
    mutable Orvex::RefPtr<KPActionIcon> m_decorationIcon;
    mutable Orvex::RefPtr<Orvex::Array> m_tagArray;
    // Argument name to KPVariableClass: types set in the editor, never stored.
    Orvex::RefPtr<Orvex::Dictionary> m_variableClassByInputArgumentNames;
    // Shared inputs are matched from several threads.
    mutable std::mutex m_acceptFileExtensionsArrayLock;
    mutable Orvex::RefPtr<Orvex::Array> m_acceptFileExtensionsArray;
};
