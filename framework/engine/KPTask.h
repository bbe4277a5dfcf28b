#pragma once

#include "engine/KPCompiledForms.h"
#include "engine/KPTaskAnswers.h"
#include "engine/KPTaskResult.h"
#include "model/KPSerializable.h"
#include "runtime/Object.h"
#include "runtime/WeakPtr.h"
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Orvex {
class Array;
class AttributedString;
class ConditionWait;
class ClassInfo;
class Dictionary;
class Image;
class Set;
class URL;
struct Size;
} // namespace Orvex

class KPAction;
class KPActionContext;
class KPAppDirectory;
class KPPropertyDescriptor;
class KPPropertyDescriptorGroup;
class KPRuntimeActionContext;
class KPTaskProgress;
class KPTaskReferences;
class KPTasks;
class KPURLHandler;
class KPVariableClass;

// The text form of a task statement and its parts.
inline constexpr const char* DSL_STATEMENT_BASIC_FORMAT = "%@(%@)";
inline constexpr const char* DSL_STATEMENT_ARGUMENT_FORMAT = "%@ = %@";
inline constexpr const char* DSL_STATEMENT_COMMENT_FORMAT = " // %@";

// One workflow step. Task kinds derive from it and override the hooks below; everything they share
// (identity, common settings, stored form, input and output fields, text form) lives here.
//
// Back references (the owning action, the enclosing control-flow task) are weak and never stored; the
// list that receives a task sets them. The action is held as a plain object so that this header needs
// nothing of the action model.
class KPTask : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPTask, Orvex::Object)
public:
    KPTask();
    ~KPTask() override;

    // A new task of class T set up for a workflow of the given type.
    template<typename T> static Orvex::RefPtr<T> newTask(int64_t tasksType)
    {
        auto task = Orvex::make<T>();
        task->initializeNewTask(tasksType);
        return task;
    }
    // A new UUID in its 36-character upper-case text form, for task and block uids.
    static Orvex::String nextUUID();
    // A new task of the class (KPTask or a kind of it) that has no uid yet, for a caller that gives it
    // one: a copy takes the original's, a stored record brings its own. Null when the class makes none.
    static Orvex::RefPtr<Orvex::Object> makeWithoutUID(const Orvex::ClassInfo& taskClass);
    // Gives the task a new uid when it has none.
    void ensureUID();
    // Types 8 (background), 1024 (Siri) and 2048 (location) run without a user interface.
    static bool isBackgroundWorkflow(int64_t tasksType);
    static bool isEmptyText(const Orvex::String&);

    // Identity and common settings.
    const Orvex::String& uid() const { return m_uid; }
    void setUid(Orvex::String uid) { m_uid = std::move(uid); }
    // An identifier of this instance only: made on first use, never stored nor copied.
    Orvex::String taskUID() const;
    const Orvex::String& title() const { return m_title; }
    void setTitle(Orvex::String);
    const Orvex::String& formGroup() const { return m_formGroup; }
    void setFormGroup(Orvex::String group) { m_formGroup = std::move(group); }
    const Orvex::String& formGroupDescription() const { return m_formGroupDescription; }
    void setFormGroupDescription(Orvex::String text) { m_formGroupDescription = std::move(text); }
    const Orvex::String& localInVariable() const { return m_localInVariable; }
    void setLocalInVariable(Orvex::String);
    const Orvex::String& localOutVariable() const { return m_localOutVariable; }
    void setLocalOutVariable(Orvex::String);
    const Orvex::Value& defaultValue() const { return m_defaultValue; }
    void setDefaultValue(Orvex::Value);
    // Chained setup: task->setIn("photo").setOut("result").
    KPTask& setIn(Orvex::String variable);
    KPTask& setOut(Orvex::String variable);
    KPTask& setDefault(Orvex::Value value);
    virtual bool alwaysPrompt() const { return m_alwaysPrompt; }
    void setAlwaysPrompt(bool value) { m_alwaysPrompt = value; }
    bool mandatory() const { return m_mandatory; }
    void setMandatory(bool value) { m_mandatory = value; }
    const Orvex::String& condition() const { return m_condition; }
    virtual void setCondition(Orvex::String condition) { m_condition = std::move(condition); }
    const Orvex::String& hints() const { return m_hints; }
    void setHints(Orvex::String hints) { m_hints = std::move(hints); }
    bool includeInDecoration() const { return m_includeInDecoration; }
    void setIncludeInDecoration(bool value) { m_includeInDecoration = value; }
    bool disabled() const { return m_disabled; }
    void setDisabled(bool value) { m_disabled = value; }
    // The task or an enclosing control-flow task is disabled.
    bool disabledInHierarchy() const;
    bool stopActionOnFail() const { return m_stopActionOnFail; }
    void setStopActionOnFail(bool value) { m_stopActionOnFail = value; }
    bool stopActionOnCancel() const { return m_stopActionOnCancel; }
    void setStopActionOnCancel(bool value) { m_stopActionOnCancel = value; }
    virtual bool showProgress() const { return m_showProgress; }
    void setShowProgress(bool value) { m_showProgress = value; }
    bool included() const { return m_included; }
    void setIncluded(bool value) { m_included = value; }
    const Orvex::String& preLog() const { return m_preLog; }
    void setPreLog(Orvex::String text) { m_preLog = std::move(text); }
    const Orvex::String& postLog() const { return m_postLog; }
    void setPostLog(Orvex::String text) { m_postLog = std::move(text); }
    int64_t progressUserInterfaceStyle() const { return m_progressUserInterfaceStyle; }
    void setProgressUserInterfaceStyle(int64_t style) { m_progressUserInterfaceStyle = style; }
    int64_t editorTasksType() const { return m_editorTasksType; }
    void setEditorTasksType(int64_t type) { m_editorTasksType = type; }

    // The user-written description, else the computed one, cached until the input, output or default value
    // (or any field of the kind) changes; descriptionSet tells which. Used on the main thread.
    Orvex::String description() const override;
    void setDescription(Orvex::String);
    bool descriptionSet() const { return m_descriptionSet; }
    void clearCachedDescription();
    // The styled description: the cached one, else the plain description styled plainly. Kinds compose
    // tagged markup from their settings and keep it with setAttributedDescription until a field changes.
    virtual Orvex::RefPtr<Orvex::AttributedString> attributedDescription();
    void resetAttributedDescription();
    static Orvex::RefPtr<Orvex::AttributedString> attributedDescriptionForString(const Orvex::String& markup);
    // Called by the setters of the table's fields: drops the descriptions computed from them and, for
    // fields holding references or macros, the compiled references.
    void fieldDidChange(uint16_t flags);
    // The description as tagged markup, from which the plain description (its text) and the styled one
    // both come, each cached until a field changes; null for the base's computed description. A kind
    // whose plain text is not the markup's text overrides description as well.
    virtual Orvex::String descriptionMarkup() const { return {}; }

    // The tagged markup of descriptions (see NSStringAttributed).
    static Orvex::String taggedVariable(const Orvex::Value& name);
    static Orvex::String taggedVariable(const Orvex::String& name, const Orvex::Value& defaultValue);
    static Orvex::String taggedDateVariable(const Orvex::String& name, Orvex::Date defaultValue);
    static Orvex::String taggedText(const Orvex::String&);
    static Orvex::String taggedExpression(const Orvex::String&);
    static Orvex::String taggedNumber(const Orvex::Value&);
    static Orvex::String taggedProp(const Orvex::Value&);
    static Orvex::String taggedType(const Orvex::Value&);
    static Orvex::String taggedError(const Orvex::Value&);
    static Orvex::String taggedNote(const Orvex::Value&);
    static Orvex::String taggedFormatExpression(const Orvex::String&);
    // "<" written "&lt;", so that an expression survives inside markup; and back, in styled text.
    static Orvex::String encodeExpression(const Orvex::String&);
    static Orvex::RefPtr<Orvex::AttributedString> decodeExpression(const Orvex::AttributedString&);
    // The name, "=" and the default, or either alone.
    static Orvex::String formatVariableDescription(const Orvex::String& name, const Orvex::String& defaultValue);
    // The name as a variable with the default after it in parentheses, or the default alone; the default
    // tagged as a number or as quoted text.
    static Orvex::String taggedFormatVariableDescription(
        const Orvex::String& name, const Orvex::String& defaultValue, bool isNumber);

    // The editor form: groups of property descriptors, built by obtainPropertyDescriptors on first use.
    const Orvex::RefPtr<Orvex::Array>& propertyDescriptors();
    void setPropertyDescriptors(Orvex::RefPtr<Orvex::Array> groups);
    // Builds the form of the class's table (its ancestors' steps first) and stores it; kinds with a form
    // that depends on their settings call it and then edit the groups.
    virtual void obtainPropertyDescriptors();
    Orvex::RefPtr<KPPropertyDescriptor> propertyDescriptorByName(const Orvex::String& name);
    virtual bool propertyDescriptorEnabled(const KPPropertyDescriptor&) const { return true; }
    void appendPropertyDescriptors(const Orvex::Array& groups);
    void insertPropertyDescriptors(const Orvex::Array& groups, size_t index);
    void appendPropertyDescriptors(const Orvex::Array& descriptors, KPPropertyDescriptorGroup&);
    void insertPropertyDescriptors(const Orvex::Array& descriptors, KPPropertyDescriptorGroup&, size_t index);
    void removePropertyDescriptor(const KPPropertyDescriptor&, KPPropertyDescriptorGroup&);
    // The name, "-" and this instance's taskUID: form field keys that stay apart between tasks.
    Orvex::String composeUniquePropertyName(const Orvex::String& name) const;

    // The owning action (a KPAction) and the enclosing control-flow task, both weak.
    Orvex::RefPtr<Orvex::Object> action() const { return m_action.strongRef(); }
    virtual void setAction(Orvex::Object* action);
    Orvex::RefPtr<KPTask> parentTask() const { return m_parentTask.strongRef(); }
    virtual void setParentTask(KPTask* task);

    // The process's handler of links that tasks leave for after their runs; replaced by the last call. One
    // that is an object is kept alive.
    static void setURLHandler(KPURLHandler*);
    static KPURLHandler* urlHandler();
    // Workers: a worker class registered for a task class (replacing an earlier one), else the class named
    // after the task's class with "Worker" appended. createTaskWorker answers a new worker (an object that
    // adopts KPTaskWorker), or null.
    static void registerTaskWorkerClass(const Orvex::ClassInfo& workerClass, const Orvex::ClassInfo& taskClass);
    static Orvex::RefPtr<Orvex::Object> createTaskWorker(const KPTask&);

    // The task's own wait/resume pair, for kinds that wait for a platform callback inside their perform: a
    // resume that comes first is kept.
    void wait();
    void resume();

    // Messages and questions. In background runs (perform type 4) and widget workflows a task shows
    // nothing: messages go to the run log, and nothing waits. Where no screen can be shown at all, the
    // waiting forms do not wait either: the message is logged the same way.
    bool canShowMessage() const;
    // Main thread; an empty title shows "Error".
    void showMessageWithTitle(const Orvex::String& title, const Orvex::String& message, std::function<void()> completion = {});
    // Run thread: shows the message and waits until it is dismissed.
    void showMessageWithTitleAndWait(const Orvex::String& title, const Orvex::String& message);
    // Main thread: shows the message and resumes the run context once it is dismissed.
    void showMessageWithTitleAndResume(const Orvex::String& title, const Orvex::String& message);
    // "Yes" (1) and "No" (4); the completion gets the button's bit on the main thread.
    using QuestionCompletion = std::function<void(int32_t option)>;
    void showQuestionWithTitle(const Orvex::String& title, const Orvex::String& message, QuestionCompletion);
    // Run thread: asks and waits for the answer, the completion running before the run goes on. Answers
    // NO, with a log line, when nothing could be asked.
    bool showQuestionWithTitleAndWait(const Orvex::String& title, const Orvex::String& message, QuestionCompletion);
    // Appends "MESSAGE('title'|'message)'" to postLog when the action's log is on.
    void logMessage(const Orvex::String& message, const Orvex::String& title);
    // The run's fail message becomes mandatoryMessage, shown titled with the display title.
    void showMandatoryMessageAndWait();
    void showMandatoryMessageAndResume();
    void onConditionError(const Orvex::String& error);
    // Adds to the list each access kind the task requires that its action was not granted; YES when none.
    bool checkAccessGranted(Orvex::Array& missing) const;

    // Opening a link (run thread). A link that can be opened is left for after the run: the task keeps a
    // completion that hands it to the process's URL handler and answers 3. A link that cannot be opened
    // gives the app-not-installed or "Unable to Open URL" message and 1 (3 when the user chose to get the
    // app); no link gives 1 silently.
    KPTaskResult openURL(const Orvex::String& link, const Orvex::String& errorTitle);
    KPTaskResult showUnableToOpenURLMessage(const Orvex::URL&, const Orvex::String& errorTitle, bool useCompletion);
    // A link whose app-directory entry is built in is asked of the host; any other link counts as openable.
    // May raise where the host does.
    bool canOpenURL(const Orvex::URL&) const;
    static Orvex::RefPtr<KPAppDirectory> appDirectory();
    // The uid of the app-directory entry of the link's scheme, or null.
    static Orvex::String decorationAppUID(const Orvex::String& link);

    // Runs the task alone on a new thread ("singleTaskPerformer") in a run context without an action that
    // holds the given variables; the task is cleaned up after its perform (`cleanupAfterPerform`), then the
    // completion gets the result and the context on that thread. The process's exit waits for the runs
    // under way, ending their waits for the main loop; none starts once it has begun.
    using SingleTaskCompletion = std::function<void(KPTaskResult result, const Orvex::RefPtr<KPRuntimeActionContext>&)>;
    void performSingleTask(const Orvex::Value& parent, Orvex::RefPtr<Orvex::Dictionary> variables, SingleTaskCompletion);

    // Editor hooks for outside editors; none in this system.
    virtual Orvex::RefPtr<Orvex::Object> getTaskEditor() const { return nullptr; }
    // A new instance of the class named after the task's class with "_EditorExtension" appended, or null.
    Orvex::RefPtr<Orvex::Object> createDynamicTaskEditorExtension(const Orvex::Value&) const;

    // Work left by a task that suspended the run (result 3); called once after the run ends.
    const std::function<void()>& completion() const { return m_completion; }
    void setCompletion(std::function<void()> completion) { m_completion = std::move(completion); }

    // The run context of the perform in progress, else null.
    const Orvex::RefPtr<KPRuntimeActionContext>& runtimeContext() const { return m_runtimeContext; }
    void setRuntimeContext(Orvex::RefPtr<KPRuntimeActionContext>);
    // The run context while the task is performed, else the stored variable context of its action.
    Orvex::RefPtr<KPActionContext> actionContext() const;

    // The class's answers (KPTaskAnswers), read by the hooks below that a kind does not override.
    const KPTaskAnswers& answers() const;

    // Hooks that task kinds override.
    virtual void initializeNewTask(int64_t tasksType);
    virtual bool isAvailable(int64_t tasksType) const { return true; }
    virtual Orvex::String defaultTitle() const;
    // The title shown for the task: its own title with its macros expanded in actionContext; without a
    // title, one made from the output variable when the kind titles itself so; else the default title.
    virtual Orvex::String displayTitle() const;
    virtual bool useDisplayTitleFromVariable() const;
    // "a:photoCount" gives "Photo Count".
    static Orvex::String displayTitleFromVariable(const Orvex::String& variable);
    // "Convert Date" gives "convertDate".
    static Orvex::String variableFromDisplayTitle(const Orvex::String& title);
    virtual bool hasValue(const Orvex::Value&) const;
    // The run-time step. The base keeps the run context, hands the task to its worker when it has one, and
    // answers the context's task result: a kind without work of its own passes the previous result on.
    virtual KPTaskResult perform(const Orvex::RefPtr<KPActionContext>& context, const Orvex::Value& parent);
    // Drops the run context and the completion; kinds that override it call it.
    virtual void cleanupAfterPerform();
    virtual bool isValid() const { return true; }
    virtual Orvex::RefPtr<Orvex::Set> accessRequired() const;
    virtual Orvex::String decorationAppUID() const { return {}; }
    // The host support's icon for the task (none in the executables of this system).
    virtual Orvex::RefPtr<Orvex::Image> icon() const;
    virtual Orvex::RefPtr<Orvex::Array> decorationAppUIDs() const;
    // Tasks that own blocks answer the block holding the task.
    virtual Orvex::RefPtr<KPTasks> subTasksForTask(const KPTask*) const;
    virtual bool isControlFlowTask() const;
    virtual bool shouldRenderInDetails() const;
    virtual bool taskOptionsApplicable() const { return true; }
    virtual bool supportsCondition() const;
    virtual Orvex::String mandatoryMessage() const { return "Mandatory task produced no result"; }
    virtual bool canMoveTask() const;
    virtual bool canMoveTask(const KPTask* task, const KPTasks* block) const;
    virtual bool canAddTaskWithClass(const Orvex::ClassInfo&, const KPTasks* block) const { return true; }
    virtual bool canInsertNewTaskBefore() const;
    virtual bool canSurround() const { return true; }
    virtual bool includeInFavorites() const;
    virtual Orvex::RefPtr<Orvex::Array> listCases() const;
    virtual Orvex::RefPtr<Orvex::Array> listCaseNames() const;
    virtual bool updateOrCreateRelatedTasks() { return false; }
    virtual bool hasUI() const;
    virtual bool canCancel() const;
    // Told by the progress display when the user lets the task go on or cancels it.
    virtual void progressContinued() { }
    virtual void progressCancelled() { }
    // The task's progress display, made on first use during a perform in a run that can show one: none in
    // background runs, in widget workflows or with "showProgress" off. The clean-up after the perform
    // drops it.
    Orvex::RefPtr<KPTaskProgress> progress();
    // Outside a run a task answers nil for keys it does not declare.
    Orvex::Value valueForUndefinedKey(const Orvex::String& key) const override;

    // Stored form and copies.
    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;

    // Text form.
    virtual Orvex::String taskFunctionName() const;
    virtual bool isVoidTaskFunction() const;
    virtual bool isParameterLessTaskFunction() const;
    virtual std::vector<Orvex::String> dslStatementArguments() const;
    virtual Orvex::String dslStatementWithIndentLevel(size_t indentLevel) const;
    virtual Orvex::String dslStatementComment() const;
    static Orvex::String dslStatementComment(const Orvex::String& text);
    static Orvex::String dslArgumentAsString(const Orvex::String& name, const Orvex::String& value);
    // taskFunctionName with the values as arguments; the null object prints as "nil".
    Orvex::String dslStatement(const std::vector<Orvex::Value>& arguments) const;
    // One list of tasks at a nesting level; block markers are left out and stored records of unknown
    // tasks are not printed.
    static Orvex::String dslStatementForTasks(
        const Orvex::Array& tasks, size_t indentLevel, const Orvex::String& comment);

    // Input and output fields. The output field lists entries separated by ",": a name, optionally
    // followed by "::" and a type text, optionally marked "+" (append), "(+)" (prepend), "*" or "~";
    // "-" alone discards the output.
    Orvex::String inVariable() const;
    Orvex::String inVariableTitle() const;
    Orvex::String outVariable() const;
    Orvex::String outVariableTitle() const;
    Orvex::String cleanLocalOutVariable() const;
    static Orvex::String cleanLocalOutVariable(const Orvex::String& entry);
    static bool isAppendVariable(const Orvex::String& entry);
    static bool isPrependVariable(const Orvex::String& entry);
    static bool isInVariable(const Orvex::String& name);
    bool isInAndOutSame() const;
    // The variable names the task reads and writes.
    virtual std::vector<Orvex::String> listVariables(KPActionContext* context) const;
    std::vector<Orvex::String> listInOutVariables() const;
    virtual std::vector<Orvex::String> listLocalVariables() const { return {}; }
    static std::vector<Orvex::String> parseVariables(const Orvex::String& text);
    virtual bool takesInput() const;
    static bool takesInputInExpression(const Orvex::String& text);
    static bool takesInputInText(const Orvex::String& text);
    static bool takesInputInPredicateExpression(const Orvex::String& text);
    // How the task types a variable it writes: nullopt when it does not write the name, a null text
    // when the output entry declares no type (the task's primary type applies), else the declared type
    // text that follows "::".
    std::optional<Orvex::String> variableTypeDeclaration(const Orvex::String& name) const;
    // The type the task gives a variable it writes: the declared type, else primaryVariableType; null
    // for a name the task does not write or a declared type text that names no type.
    virtual Orvex::RefPtr<KPVariableClass> variableType(const Orvex::String& name) const;
    // The type of "$out".
    Orvex::RefPtr<KPVariableClass> variableType() const;
    // The type of the task's output: a text unless the task kind says otherwise.
    virtual Orvex::RefPtr<KPVariableClass> primaryVariableType() const;
    // "-usageHistory" appended to the name.
    static Orvex::String usageHistoryVariable(const Orvex::String& name);
    // A copy of the map the name's usage-history variable holds in actionContext, else a new empty one.
    Orvex::RefPtr<Orvex::Dictionary> usageHistoryForVariable(const Orvex::String& name) const;
    // A new UUID-named folder inside the run's temporary folder; null outside a run or when it cannot
    // be made.
    Orvex::String tempFolder() const;

    // Walks the values of the variables named in the text (split at ",", not trimmed): each element of
    // a list, each value of a map, or the value itself, until the visitor answers NO; answers whether
    // the walk went to the end. With `loadImages` each value reaches the visitor as an image (nil when
    // none results; scaled to fit `thumbnailSize` at scale 2 when one is given and the value was not an
    // image) typed "image", or "public.image" with `returnDataType`. Without it a text naming a readable
    // file passes as its path, other text as the link it parses as (skipped when it is none), a link as
    // itself, each typed by MIME type or, with `returnDataType`, type identifier; any other value passes
    // untyped.
    using ValueVisitor = std::function<bool(const Orvex::Value&, const Orvex::String& type)>;
    bool iterateValues(const ValueVisitor&, const Orvex::String& variableNames, bool loadImages,
        const Orvex::Size* thumbnailSize, bool returnDataType);
    static bool iterateValuesForValue(const ValueVisitor&, const Orvex::Value&, bool loadImages,
        const Orvex::Size* thumbnailSize, bool returnDataType);
    static bool iterateValueForValue(const ValueVisitor&, const Orvex::Value&, bool loadImages,
        const Orvex::Size* thumbnailSize, bool returnDataType);

    // Order by the order-by text's keys (split at ","), each read as a variable path with "$element",
    // "self" and "$choiceValue" bound to the value (a held value loaded) and compared as text; the first
    // key in the asked direction, later keys ascending.
    static std::strong_ordering compareValues(const Orvex::Value& value1, const Orvex::Value& value2,
        const Orvex::String& orderBy, bool ascending, KPActionContext&);
    // A sorted copy; equal elements keep their order.
    static Orvex::RefPtr<Orvex::Array> sortedArray(
        const Orvex::Array&, const Orvex::String& orderBy, bool ascending, KPActionContext&);

    // Clipboard types the task accepts.
    static const std::vector<Orvex::String>& textUTIs();
    static const std::vector<Orvex::String>& imageUTIs();
    static const std::vector<Orvex::String>& urlUTIs();
    virtual std::vector<Orvex::String> utis() const { return {}; }
    Orvex::String supportedUTI(const std::vector<Orvex::String>& types) const;

    // The compiled forms of the input, output and default value fields, made on first use and dropped
    // when one of them changes: what a run reads and writes through. Shared with the task's copies.
    const KPTaskReferences& references() const;

    // Run-time input and output: these read and write the run's variables.
    virtual Orvex::Value valueForInVariable();
    Orvex::Value valueForVariable(const Orvex::String& name);
    Orvex::Value rawValueForInVariable();
    Orvex::Value expandDefaultValue() { return expandDefaultValue(false); }
    virtual Orvex::Value expandDefaultValue(bool raw);
    virtual void setValueForOutVariable(const Orvex::Value&);
    // Stores the value in the variables the field names and answers the value that becomes "$current".
    Orvex::Value prepareValueForOutVariable(const Orvex::Value&, const Orvex::String& outVariable);
    // The variable's current value combined with a new one: a list gains it (or its elements) at the end
    // or at the start, a map gains a map's entries, anything else is replaced; nothing stored here.
    static Orvex::Value appendValueForVariable(const Orvex::String& name, const Orvex::Value&, KPActionContext&);
    static Orvex::Value prependValueForVariable(const Orvex::String& name, const Orvex::Value&, KPActionContext&);
    static Orvex::Value combineValues(const Orvex::Value& current, const Orvex::Value& added, bool prepend);

    // Whether the task runs: NO for a disabled task, else its condition in the run context (an empty one
    // holds). A condition that cannot be evaluated answers NO with the reason in `error`.
    virtual bool checkCondition(KPActionContext&, Orvex::String* error);
    bool checkCondition(const Orvex::String& condition, KPActionContext&, Orvex::String* error) const;

protected:
    // The kind's own compiled form of its fields, shared with the task's copies as the references are:
    // made by `make` (answering a RefPtr<Form>) on first use and dropped when an expanded field changes.
    template<typename Form, typename Make>
    const Form& compiledForm(Make&& make) const
    {
        KPCompiledForms& forms = compiledForms();
        if (const KPCompiledForm* made = forms.own())
            return static_cast<const Form&>(*made);
        return static_cast<const Form&>(forms.adoptOwn(make()));
    }

    // The generic setter of a field of the class's table: assigns the member, then drops what was derived
    // from it, as the table's own setter does (`setField<&KPTask_Wait::m_timeInterval>(seconds)`).
    template<auto Member, typename V>
    void setField(V&& value)
    {
        using Holder = typename FieldHolder<decltype(Member)>::Class;
        static_cast<Holder&>(*this).*Member = std::forward<V>(value);
        // Looked up at each call: a cache in a static of each instance of the template would cost every
        // process a symbol lookup per instance as the library loads.
        fieldDidChange(fieldFlags(Holder::staticClass(), std::bit_cast<std::ptrdiff_t>(Member)));
    }
    void setAttributedDescription(Orvex::RefPtr<Orvex::AttributedString>);
    // Keeps the run context for the perform and answers it; null when the context is not a run's.
    KPRuntimeActionContext* keepRunContext(const Orvex::RefPtr<KPActionContext>&);

private:
    template<typename Member>
    struct FieldHolder;
    template<typename C, typename M>
    struct FieldHolder<M C::*> {
        using Class = C;
    };
    uint16_t fieldFlags(const Orvex::ClassInfo& holder, std::ptrdiff_t offset) const;
    Orvex::ConditionWait& lockCondition();
    KPCompiledForms& compiledForms() const;
    void dropCompiledForms();

    mutable std::atomic<KPCompiledForms*> m_compiledForms { nullptr };
    // Guards the identifier and the wait/resume pair, both made on first use.
    mutable std::mutex m_taskUIDLock;
    mutable Orvex::String m_taskUID;
    std::unique_ptr<Orvex::ConditionWait> m_lockCondition;
    Orvex::RefPtr<KPRuntimeActionContext> m_runtimeContext;
    Orvex::RefPtr<Orvex::Array> m_propertyDescriptors;
    Orvex::RefPtr<Orvex::Dictionary> m_propertyDescriptorsByName;
    Orvex::RefPtr<Orvex::AttributedString> m_attributedDescription;
    mutable Orvex::String m_description;
    bool m_descriptionSet { false };
    bool m_includeInDecoration { true };
    bool m_disabled { false };
    bool m_stopActionOnFail { true };
    bool m_stopActionOnCancel { true };
    bool m_alwaysPrompt { false };
    bool m_mandatory { false };
    bool m_included { false };
    bool m_showProgress { true };
    Orvex::String m_uid;
    int64_t m_progressUserInterfaceStyle { 2 };
    Orvex::String m_formGroup;
    Orvex::String m_formGroupDescription;
    Orvex::WeakPtr<Orvex::Object> m_action;
    Orvex::String m_title;
    Orvex::String m_localInVariable;
    Orvex::String m_localOutVariable;
    Orvex::Value m_defaultValue;
    Orvex::String m_hints;
    Orvex::String m_condition;
    Orvex::WeakPtr<KPTask> m_parentTask;
    Orvex::String m_preLog;
    Orvex::String m_postLog;
    int64_t m_editorTasksType { 0 };
    std::function<void()> m_completion;
    Orvex::RefPtr<KPTaskProgress> m_progress;
    std::mutex m_progressLock;
    std::atomic<bool> m_hasProgress { false };
};
