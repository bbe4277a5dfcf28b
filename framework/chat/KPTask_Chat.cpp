/*
 * Runs a chat screen as a task whose perform is entered again for each turn. The first entry
 * gathers variables, posts showScreen to the main thread and waits. A send, refresh, command or
 * function call reaches startTurn, which sets the turn's fields, calls a workflow and wakes
 * perform with Success. The next entry reads the "conversation" variable and posts showAnswer,
 * which shows the replies or chains a function call or result into another turn. Closing goes
 * through commitAndDismiss, which stores the conversation before it wakes perform.
 */
#include "chat/KPTask_Chat.h"

#include "chat/KPChatCommandListEditing.h"
#include "chat/KPChatConstants.h"
#include "chat/KPChatConversation.h"
#include "chat/KPChatConversationListViewController.h"
#include "chat/KPChatConversationViewController.h"
#include "chat/KPChatViewController.h"
#include "engine/KPActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "forms/KPPropertyEditor_EmbeddedList.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPSerializer.h"
#include "model/KPVariableClass.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "services/KPFeedbackSupport.h"
#include "services/KPOrvexSupport.h"
#include "services/KPUtils.h"
#include "tasks/flow/KPFlowSupport.h"
#include "tasks/interaction/KPInteractionSupport.h"
#include "ui/AlertController.h"
#include "ui/DeviceProfile.h"
#include "ui/NavigationController.h"
#include "ui/Presenter.h"
#include "utilities/KPNamedValue.h"
#include "utilities/KPResourceValueHolder.h"
#include "utilities/NSStringExtended.h"
#include "utilities/UIAlertControllerExtended.h"
#include <set>

using namespace Orvex;

namespace {

// Every row described in the table below carries this flag.
constexpr uint8_t chatAdvanced = KPPropertyRecipe::Advanced;

} // namespace

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_Chat,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Chat", .taskFunctionName = "chat", .hasUI = true });
    table.field<&KPTask_Chat::m_refreshWorkflowArgumentList>(TASK_PROP_CHAT_REFRESH_WORKFLOW_ARGUMENT_LIST);
    table.field<&KPTask_Chat::m_refreshWorkflowUID>(TASK_PROP_CHAT_REFRESH_WORKFLOW_UID);
    table.field<&KPTask_Chat::m_refreshWorkflowDisplayName>(TASK_PROP_CHAT_REFRESH_WORKFLOW_DISPLAY_NAME);
    table.field<&KPTask_Chat::m_commandWorkflowArgumentList>(TASK_PROP_CHAT_COMMAND_WORKFLOW_ARGUMENT_LIST);
    table.field<&KPTask_Chat::m_commandWorkflowUID>(TASK_PROP_CHAT_COMMAND_WORKFLOW_UID);
    table.field<&KPTask_Chat::m_commandWorkflowDisplayName>(TASK_PROP_CHAT_COMMAND_WORKFLOW_DISPLAY_NAME);
    table.field<&KPTask_Chat::m_incomingColor>(TASK_PROP_CHAT_INCOMING_COLOR).getter<&KPTask_Chat::storedIncomingColor>();
    table.field<&KPTask_Chat::m_outgoingColor>(TASK_PROP_CHAT_OUTGOING_COLOR).getter<&KPTask_Chat::storedOutgoingColor>();
    table.field<&KPTask_Chat::m_refreshTimeInterval>(TASK_PROP_CHAT_REFRESH_TIME_INTERVAL);
    table.field<&KPTask_Chat::m_canSendImages>(TASK_PROP_CHAT_CAN_SEND_IMAGES);
    table.field<&KPTask_Chat::m_openLastConversation>(TASK_PROP_CHAT_OPEN_LAST_CONVERSATION);
    table.field<&KPTask_Chat::m_autoSaveConversations>(TASK_PROP_CHAT_AUTO_SAVE_CONVERSATIONS);
    table.field<&KPTask_Chat::m_voiceInputEnabled>(TASK_PROP_CHAT_VOICE_INPUT_ENABLED);
    table.field<&KPTask_Chat::m_limitMessageBubbleSize>(TASK_PROP_CHAT_LIMIT_MESSAGE_BUBBLE_SIZE);
    table.field<&KPTask_Chat::m_showLimitProgress>(TASK_PROP_CHAT_SHOW_LIMIT_PROGRESS);
    table.field<&KPTask_Chat::m_limitMessageBubbleSizeVariable>(TASK_PROP_CHAT_LIMIT_MESSAGE_BUBBLE_SIZE_VARIABLE);
    table.field<&KPTask_Chat::m_history>(TASK_PROP_CHAT_HISTORY);
    table.field<&KPTask_Chat::m_messagePlaceholder>(TASK_PROP_CHAT_MESSAGE_PLACEHOLDER).expanded();
    table.field<&KPTask_Chat::m_startCommands>(TASK_PROP_CHAT_STARTUP_COMMANDS).expanded();
    table.field<&KPTask_Chat::m_favoritePrompts>(TASK_PROP_CHAT_FAVORITE_PROMPTS);
    table.field<&KPTask_Chat::m_finalCommand>(TASK_PROP_CHAT_FINAL_ACTIVITY);
    table.field<&KPTask_Chat::m_commandList>(TASK_PROP_CHAT_COMMAND_LIST);
    // The form: the input row shown again, the Send workflow, the history and prompts variables, the
    // Refresh and Command workflows, the colours, the screen's options and the bubble limit.
    table.show(KPTaskRows::input);
    table.retitleGroup(4, "Send Workflow");
    table.inGroup(1, 2);
    table.describe(KPPropertyRecipe(TASK_PROP_CHAT_HISTORY, "History", KPEditors::variable("variable", 7), chatAdvanced));
    table.describe(KPPropertyRecipe(TASK_PROP_CHAT_FAVORITE_PROMPTS, "Prompts", KPEditors::variable("variable", 7), chatAdvanced));
    table.group("Refresh Workflow");
    table.describe(KPPropertyRecipe(TASK_PROP_CHAT_REFRESH_WORKFLOW_UID, "UID", KPEditors::text("uid", 2).showButton(), chatAdvanced));
    table.describe(KPPropertyRecipe(TASK_PROP_CHAT_REFRESH_WORKFLOW_DISPLAY_NAME, "Title", KPEditors::text("text", 0), chatAdvanced));
    table.describe(KPPropertyRecipe(TASK_PROP_CHAT_REFRESH_WORKFLOW_ARGUMENT_LIST, "Arguments", KPEditors::embeddedList(24), chatAdvanced).ofClass("NSArray"));
    table.describe(KPPropertyRecipe(TASK_PROP_CHAT_REFRESH_TIME_INTERVAL, "Refresh Interval", KPEditors::stepper(10, 60, 5), chatAdvanced)
            .ofClass("NSNumber").withDefault(Value(10)));
    table.group("Command Workflow");
    table.describe(KPPropertyRecipe(TASK_PROP_CHAT_COMMAND_WORKFLOW_UID, "UID", KPEditors::text("uid", 2).showButton(), chatAdvanced));
    table.describe(KPPropertyRecipe(TASK_PROP_CHAT_COMMAND_WORKFLOW_DISPLAY_NAME, "Title", KPEditors::text("text", 0), chatAdvanced));
    table.describe(KPPropertyRecipe(TASK_PROP_CHAT_COMMAND_WORKFLOW_ARGUMENT_LIST, "Arguments", KPEditors::embeddedList(24), chatAdvanced).ofClass("NSArray"));
    table.describe(KPPropertyRecipe(TASK_PROP_CHAT_COMMAND_LIST, "Command List", KPEditors::custom([](Object& owner) {
        auto list = KPPropertyEditor_EmbeddedList::listEditorWithDataType(24);
        list->setDefaultHeight(170);
        // The command list's own editing rules need the task they belong to. For an owner that is
        // not a task the editor keeps its default behaviour.
        if (auto* task = dynamic_cast<KPTask*>(&owner))
            list->setListEditorDelegate(make<KPChatCommandListEditing>(*task));
        return list;
    }), chatAdvanced).ofClass("NSArray"));
    table.describe(KPPropertyRecipe(TASK_PROP_CHAT_STARTUP_COMMANDS, "Start", KPEditors::text("commands (comma separated)", 2), chatAdvanced));
    table.describe(KPPropertyRecipe(TASK_PROP_CHAT_FINAL_ACTIVITY, "Final", KPEditors::text("command (variable))", 1), chatAdvanced));
    table.group("Messages Colors");
    table.describe(KPPropertyRecipe(TASK_PROP_CHAT_INCOMING_COLOR, "Incoming", KPEditors::color(), chatAdvanced).ofClass("UIColor"));
    table.describe(KPPropertyRecipe(TASK_PROP_CHAT_OUTGOING_COLOR, "Outgoing", KPEditors::color(), chatAdvanced).ofClass("UIColor"));
    table.group();
    table.describe(KPPropertyRecipe(TASK_PROP_CHAT_MESSAGE_PLACEHOLDER, "Placeholder", KPEditors::text("for message", 2), chatAdvanced));
    table.describe(KPPropertyRecipe(TASK_PROP_CHAT_CAN_SEND_IMAGES, "Can Send Images", KPEditors::boolean(), chatAdvanced).ofClass("NSNumber").withDefault(Value(false)));
    table.describe(KPPropertyRecipe(TASK_PROP_CHAT_VOICE_INPUT_ENABLED, "Voice Input", KPEditors::boolean(), chatAdvanced).ofClass("NSNumber"));
    table.describe(KPPropertyRecipe(TASK_PROP_CHAT_SHOW_LIMIT_PROGRESS, "Show Limit Progress", KPEditors::boolean(), chatAdvanced).ofClass("NSNumber"));
    table.describe(KPPropertyRecipe(TASK_PROP_CHAT_AUTO_SAVE_CONVERSATIONS, "Auto Save Conversations", KPEditors::boolean(), chatAdvanced).ofClass("NSNumber"));
    table.group();
    table.describe(KPPropertyRecipe(TASK_PROP_CHAT_LIMIT_MESSAGE_BUBBLE_SIZE, "Limit Message Bubble Size", KPEditors::boolean(), chatAdvanced).ofClass("NSNumber"));
    table.describe(KPPropertyRecipe(TASK_PROP_CHAT_LIMIT_MESSAGE_BUBBLE_SIZE_VARIABLE, "└ variable", KPEditors::text("variable", 1), chatAdvanced)))
// clang-format on

// What the first perform hands the main thread to show the screen with.
struct KPTask_Chat::FirstEntry {
    // Holds at most one message, made from the task's input when that is text or a link.
    std::vector<RefPtr<KPChatMessage>> drafts;
    std::vector<String> startCommands;
    String placeholder;
    // Null when no prompts variable is named, or when its value is not a non-empty list of
    // strings.
    RefPtr<Array> favoritePrompts;
    // Already settled from the variable or the task's own flag, so showScreen has no variable to
    // read for it.
    bool limitsBubbles { false };
    // Empty when there is no usable history, which showScreen treats as nothing to hand to the
    // screen.
    std::optional<std::vector<RefPtr<KPChatConversation>>> history;
};

KPTask_Chat::KPTask_Chat()
{
    // perform counts on being entered repeatedly: once to open the screen, then once for the
    // answer of each turn. Loop mode is therefore set from construction on.
    setLoopMode(true);
}

KPTask_Chat::~KPTask_Chat() = default;

void KPTask_Chat::initializeNewTask(int64_t tasksType)
{
    // The base goes first so that the values set here are the ones that stay. The interval of 10
    // equals the default given to the Refresh Interval row, so the two should change together.
    KPTask_CallWorkflow::initializeNewTask(tasksType);
    setRefreshTimeInterval(10);
    setOpenLastConversation(true);
}

// Getter named in the field table for the incoming colour: the table gets the serializer's form of
// the colour instead of the colour object, and an empty value when no colour is set.
Value KPTask_Chat::storedIncomingColor() const
{
    return m_incomingColor ? KPSerializer::objectForColorValue(m_incomingColor.get()) : Value();
}

Value KPTask_Chat::storedOutgoingColor() const
{
    return m_outgoingColor ? KPSerializer::objectForColorValue(m_outgoingColor.get()) : Value();
}

RefPtr<KPVariableClass> KPTask_Chat::primaryVariableType() const
{
    // The output is the conversation that commit stores when the chat closes or is saved.
    return KPVariableClass::variableClass(&KPChatConversation::staticClass());
}

RefPtr<KPVariableClass> KPTask_Chat::variableType(const String& name) const
{
    return superVariableType(name);
}

std::vector<String> KPTask_Chat::listVariables(KPActionContext*) const
{
    return listInOutVariables();
}

RefPtr<Array> KPTask_Chat::workflowUIDs() const
{
    // Unset workflows become empty strings so that positions stay fixed: send, refresh, command.
    // With only a command workflow C set, the list is "", "", C. workflowDisplayNames uses the
    // same order, so an index means the same workflow in both lists.
    auto text = [](const String& value) { return Value(value.isNull() ? String::empty() : value); };
    return Array::create({ text(workflowUID()), text(m_refreshWorkflowUID), text(m_commandWorkflowUID) }, false);
}

RefPtr<Array> KPTask_Chat::workflowDisplayNames() const
{
    auto text = [](const String& value) { return Value(value.isNull() ? String::empty() : value); };
    return Array::create({ text(workflowDisplayName()), text(m_refreshWorkflowDisplayName), text(m_commandWorkflowDisplayName) }, false);
}

RefPtr<Dictionary> KPTask_Chat::fillWorkflowArgumentValues() const
{
    // Starts from the arguments of the turn under way, which startTurn copied from the send,
    // refresh or command list. The names added below replace arguments of the same name.
    RefPtr<Dictionary> values = KPTask_CallWorkflow::fillWorkflowArgumentValues(m_turnArguments.get());
    // This is also the name perform reads after the workflow, so a workflow that leaves the
    // variable alone hands back the conversation it was given.
    if (m_conversationToPass)
        values->set(Value("conversation"), Value(m_conversationToPass));
    if (m_hasCommand)
        values->set(Value("command"), Value(m_lastCommand));
    // The function's arguments travel as a mutable copy, so entries the workflow adds or replaces
    // do not alter the call message's own dictionary.
    if (m_functionCall && m_functionCall->hasCustomData())
        values->set(Value("arguments"), Value(m_functionCall->customData()->mutableCopy()));
    return values;
}

// The first character of a command's name decides where the screen offers it; showScreen asks once
// for each of the five prefixes. With stripPrefix an entry "+Photo" comes back as "Photo", while
// "/" commands keep their full name.
RefPtr<Array> KPTask_Chat::commandListForPrefix(const String& prefix, bool stripPrefix) const
{
    auto list = Array::create();
    for (const auto& entry : KPFlowSupport::namedValues(m_commandList.get())) {
        if (!entry->name().startsWith(prefix))
            continue;
        // The entry is cloned because setName would otherwise rename the command in the task's
        // stored list, and the prefix would be gone the next time the list is read.
        auto copy = RefPtr<KPNamedValue>(static_cast<KPNamedValue*>(entry->clone().get()));
        if (stripPrefix && !copy->name().isEmpty())
            copy->setName(copy->name().substring(1));
        list->append(Value(copy));
    }
    return list;
}

std::vector<String> KPTask_Chat::startCommandList() const
{
    std::vector<String> commands;
    if (m_startCommands.isNull())
        return commands;
    // Without a context the text is used as written, with its macros unexpanded.
    RefPtr<KPActionContext> context = actionContext();
    String expanded = context ? context->expandMacro(m_startCommands) : m_startCommands;
    StringBuilder compact;
    for (char16_t unit : expanded.view()) {
        // Blanks go everywhere, not just around the commas: "/new, /help, /new" becomes
        // "/new,/help,/new", and a blank inside a command is lost too, so "/a b" turns into "/ab".
        if (unit != u' ' && unit != u'\t' && unit != u'\n' && unit != u'\r')
            compact.append(unit);
    }
    for (const auto& command : compact.toString().split(",")) {
        // Repeated commands are dropped at their later places, keeping the order of first
        // appearance: "/new,/help,/new" gives "/new" and "/help". The linear search suits a short,
        // hand-written list.
        if (std::find(commands.begin(), commands.end(), command) == commands.end())
            commands.push_back(command);
    }
    return commands;
}

String KPTask_Chat::historyVariableName() const
{
    // Accepts the name with a leading plus sign: " +chats " gives "chats". Just one plus is
    // removed. Code that reads or writes the history goes through here, so that both sides agree
    // on the variable.
    String name = NSStringExtended::trim(m_history);
    if (name.startsWith("+"))
        name = name.substring(1);
    return name;
}

std::optional<std::vector<RefPtr<KPChatConversation>>> KPTask_Chat::chatConversationsHistory() const
{
    String name = historyVariableName();
    RefPtr<KPActionContext> context = actionContext();
    if (name.isEmpty() || !context)
        return std::nullopt;
    Value value = context->valueForVariable(name);
    // A missing value, a value that is not a list and an empty list give the same answer, nullopt,
    // so callers cannot tell them apart.
    auto* list = value.asArray();
    if (!list || list->isEmpty())
        return std::nullopt;
    std::vector<RefPtr<KPChatConversation>> conversations;
    for (const auto& element : *list) {
        auto* conversation = element.as<KPChatConversation>();
        // All or nothing: one element of another type makes the whole history count as unreadable,
        // instead of giving a list with gaps.
        if (!conversation)
            return std::nullopt;
        conversations.emplace_back(conversation);
    }
    return conversations;
}

RefPtr<Array> KPTask_Chat::favoritePromptsList() const
{
    RefPtr<KPActionContext> context = actionContext();
    String name = NSStringExtended::trim(m_favoritePrompts);
    if (name.isEmpty() || !context)
        return nullptr;
    auto* list = context->valueForVariable(name).asArray();
    if (!list || list->isEmpty())
        return nullptr;
    // As with the history, a single element that is not a string rejects the list. The caller gets
    // a copy, so changes to it do not reach the variable's own list.
    for (const auto& element : *list) {
        if (!element.isString())
            return nullptr;
    }
    return list->copy();
}

// The variable, when it has a value, wins over the task's flag in both directions: with the flag
// on and the variable 0 the result is false. The flag decides when there is no context, no
// variable name or no value.
bool KPTask_Chat::limitsBubbles() const
{
    RefPtr<KPActionContext> context = actionContext();
    String name = NSStringExtended::trim(m_limitMessageBubbleSizeVariable);
    Value value = context && !name.isEmpty() ? context->valueForVariable(name) : Value();
    if (!value)
        return m_limitMessageBubbleSize;
    // Accepts the number 1 and the word "true" in any letter case; other values, such as 2 or
    // "yes", mean no limit.
    return (value.isNumber() && value == Value(1)) || value.description().equalsIgnoringCase("true");
}

// Finds the workflow a function call names, among those of the action that owns this task. The
// workflow must declare an argument named "arguments", so one not written to take function calls
// cannot be started by a reply.
RefPtr<KPTasks> KPTask_Chat::functionWorkflow(const String& name) const
{
    auto* owner = dynamic_cast<KPAction*>(action().get());
    RefPtr<Array> workflows = owner ? owner->workflows() : nullptr;
    for (size_t index = 0; workflows && index < workflows->count(); ++index) {
        auto* workflow = workflows->at(index).as<KPTasks>();
        // The reply's text is compared as it stands: nothing in it is expanded.
        if (!workflow || workflow->displayName() != name)
            continue;
        for (const auto& argument : KPFlowSupport::namedValues(workflow->arguments().get())) {
            if (KPAction::variableNameForString(argument->name()) == "arguments")
                return RefPtr<KPTasks>(workflow);
        }
        // The first workflow with the name settles the matter: if it lacks the argument, a later
        // one of the same name is not tried.
        return nullptr;
    }
    return nullptr;
}

// Checks the custom data of a function call before a workflow gets it. It accepts nulls, strings,
// numbers, and lists and dictionaries of these; other objects are refused.
bool KPTask_Chat::areValidFunctionArguments(const Value& value)
{
    struct Check {
        // One counter serves the whole tree, so the limit applies to the total and not to each
        // list.
        size_t count { 0 };
        bool plain(const Value& value, int depth)
        {
            // Containers count as well as their contents: a list of 9999 numbers makes 10000
            // values and passes, one more number fails. The root has depth 0, so depth 32 is the
            // deepest accepted. The check comes before descending, which bounds the recursion.
            if (++count > 10000 || depth > 32)
                return false;
            if (!value || value.isNull() || value.isString() || value.isNumber())
                return true;
            if (auto* list = value.asArray()) {
                for (const auto& element : *list) {
                    if (!plain(element, depth + 1))
                        return false;
                }
                return true;
            }
            if (auto* map = value.asDictionary()) {
                for (const auto& [key, element] : *map) {
                    // Keys must be strings, and "$class$" is refused at every depth, so the
                    // arguments stay plain data that names no class.
                    if (!key.isString() || key.string() == "$class$" || !plain(element, depth + 1))
                        return false;
                }
                return true;
            }
            return false;
        }
    } check;
    return check.plain(value, 0);
}

// The run.

void KPTask_Chat::stopWaiting(KPTaskResult result)
{
    if (!m_run)
        return;
    // The result is set before the wake-up, because perform returns the run's result as soon as
    // its wait ends.
    m_run->setTaskResult(result);
    m_run->resume();
}

KPTaskResult KPTask_Chat::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    m_run = RefPtr<KPRuntimeActionContext>(run);
    // The arguments of a function call belong to the turn that made it. Clearing the call on entry
    // keeps them out of the turns that follow.
    m_functionCall = nullptr;
    if (!m_shown) {
        // Nothing waits for a chat nobody can see.
        if (!KPInteractionSupport::canAsk(*this)) {
            Log::write("Chat '%@': the chat screen cannot be shown here", { displayTitle() });
            run->setFailMessage("The chat cannot be shown here");
            return KPTaskResult::Failed;
        }
        // A view controller passed as parent is preferred; otherwise the chat is presented over
        // the root one.
        RefPtr<ViewController> given = parent.asRef<ViewController>();
        m_parent = given ? given : KPOrvexSupport::orvexSupport()->rootViewController();
        auto entry = std::make_shared<FirstEntry>();
        Value input = valueForInVariable();
        String draftText;
        // A string, a link, or a resource holding a link becomes a draft for the user to send.
        // Other input, lists among them, opens the chat without a draft.
        if (!input.asArray()) {
            if (input.isString())
                draftText = input.string();
            else if (auto* link = input.as<URL>())
                draftText = link->absoluteString();
            else if (auto* resource = input.as<KPResourceValueHolder>()) {
                if (auto* link = resource->value().as<URL>())
                    draftText = link->absoluteString();
            }
        }
        if (!draftText.isEmpty()) {
            auto draft = KPChatMessage::messageWithMessage(draftText);
            draft->setDraft(true);
            draft->setDrafts(true);
            entry->drafts.push_back(draft);
        }
        // Macros and variables are evaluated here, before the post, so showScreen receives
        // finished values and the main thread does not have to expand them.
        entry->startCommands = startCommandList();
        entry->placeholder = m_messagePlaceholder.isNull() ? String() : run->expandMacro(m_messagePlaceholder);
        entry->favoritePrompts = favoritePromptsList();
        entry->limitsBubbles = limitsBubbles();
        entry->history = chatConversationsHistory();
        // Set before the wait, so that the next entry takes the answer branch instead of opening a
        // second screen.
        m_shown = true;
        RefPtr<KPTask_Chat> self(this);
        RunLoop::main().post([self, entry] { self->showScreen(*entry); });
    } else {
        // The called workflow answers through this variable. A list contributes its chat messages
        // and skips other elements; a conversation contributes its whole message list, old
        // messages included, which showAnswer then filters by date.
        Value returned = run->valueForVariable("conversation");
        std::vector<RefPtr<KPChatMessage>> replies;
        if (auto* list = returned.asArray()) {
            for (const auto& element : *list) {
                if (auto* message = element.as<KPChatMessage>())
                    replies.emplace_back(message);
            }
        } else if (auto* conversation = returned.as<KPChatConversation>()) {
            replies = conversation->messageList();
        }
        // The answer is posted even when no replies were found, since showAnswer also has to end
        // the turn. The captured reference keeps the task alive until the main thread gets to it.
        RefPtr<KPTask_Chat> self(this);
        RunLoop::main().post([self, replies, returned] { self->showAnswer(replies, returned); });
    }
    // Both entries wait here until startTurn, commitAndDismiss or stopWaiting resumes the run. A
    // cancelled run returns at once and leaves the closing of the screen, without a commit, to the
    // main thread.
    if (run->condition().wait() == ConditionWait::Result::Cancelled) {
        RefPtr<KPTask_Chat> self(this);
        RunLoop::main().post([self] { self->commitAndDismiss(nullptr); });
        return KPTaskResult::Cancelled;
    }
    // Success from startTurn means that a workflow has been called; after closing, it is the
    // result set by the Finished callback.
    return run->taskResult();
}

void KPTask_Chat::showScreen(const FirstEntry& entry)
{
    bool tablet = DeviceProfile::current().idiom == UserInterfaceIdiom::Pad;
    if (tablet) {
        m_split = make<KPChatViewController>();
        // The list starts empty and is filled when a history was read, so the tablet's list does
        // not depend on earlier contents.
        m_split->chatConversationListViewController()->setList(Array::create().get());
        if (entry.history) {
            auto list = Array::create();
            for (const auto& conversation : *entry.history)
                list->append(Value(conversation));
            m_split->chatConversationListViewController()->setList(list.get());
        }
        m_screen = m_split->chatConversationViewController();
    } else {
        m_screen = KPChatConversationViewController::newInstance();
    }
    KPChatConversationViewController& screen = *m_screen;
    screen.setTitle(displayTitle());
    screen.setDelegate(this);
    screen.setCommandList(commandListForPrefix("/", false));
    screen.setAddMessageCommandList(commandListForPrefix("+", true));
    screen.setMenuCommandList(commandListForPrefix("*", true));
    screen.setContextMessageCommandList(commandListForPrefix("^", true));
    screen.setFinalActivityCommandsList(commandListForPrefix(">", true));
    screen.setStartupCommandsList(entry.startCommands);
    screen.setIncomingColor(m_incomingColor);
    screen.setOutgoingColor(m_outgoingColor);
    screen.setCanSendImages(m_canSendImages);
    // Agrees with the command callback, which ends the turn at once when no command workflow is
    // set.
    screen.setCanPerformCommands(!m_commandWorkflowUID.isEmpty());
    screen.setVoiceInputEnabled(m_voiceInputEnabled);
    if (!entry.placeholder.isEmpty())
        screen.setMessagePlaceholder(entry.placeholder);
    screen.setRefreshTimeInterval(m_refreshTimeInterval);
    screen.setMaintainChatHistory(!historyVariableName().isEmpty());
    screen.setAutoSaveConversations(m_autoSaveConversations);
    screen.setFavoritePrompts(entry.favoritePrompts.get());
    // 0 is passed when bubbles are not limited; otherwise the limit depends on the device.
    screen.setMessageBubbleSizeLimit(entry.limitsBubbles ? (tablet ? tabletBubbleSizeLimit : phoneBubbleSizeLimit) : 0);
    if (!historyVariableName().isEmpty() && entry.history)
        screen.setChatConversationHistory(*entry.history);
    if (!entry.drafts.empty())
        screen.addMessages(entry.drafts);
    screen.setShowLimitProgress(m_showLimitProgress);

    // On a phone the conversation sits in a navigation controller of its own, which
    // commitAndDismiss finds again through the screen when it closes the chat.
    RefPtr<ViewController> shown = m_split ? RefPtr<ViewController>(m_split) : RefPtr<ViewController>(NavigationController::create(m_screen));
    shown->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
    // The run's tasks present over the chat while it is open (the guest views of capture tasks).
    if (m_run)
        m_run->setTaskParent(Value(m_parent));
    // When presenting fails, the setup is undone: the task parent is cleared, the delegate
    // detached and the screen dropped. stopWaiting comes last, because perform is still waiting
    // and would otherwise not return.
    if (!m_parent || !m_parent->presentViewController(shown, true)) {
        Log::write("Chat '%@': the chat screen cannot be shown here", { displayTitle() });
        if (m_run) {
            m_run->setFailMessage("The chat cannot be shown here");
            m_run->setTaskParent(Value());
        }
        m_screen->setDelegate(nullptr);
        m_screen = nullptr;
        m_split = nullptr;
        stopWaiting(KPTaskResult::Failed);
    }
}

void KPTask_Chat::startTurn(KPChatConversationViewController& screen, const String& uid, const String& displayName, const Array* arguments,
    KPChatConversation& conversation, std::optional<Date> lastMessageDate)
{
    // The turn's fields are filled before callWorkflow, because fillWorkflowArgumentValues builds
    // the workflow's values from them. The activity is remembered so that finishTurn can close it,
    // whichever way the turn ends.
    m_turnActivity = screen.currentActivity();
    m_turnWorkflowUID = uid;
    m_turnWorkflowDisplayName = displayName;
    m_turnArguments = arguments ? arguments->copy() : nullptr;
    m_conversationToPass = RefPtr<KPChatConversation>(&conversation);
    // showAnswer compares replies with this date to tell new ones from those the conversation
    // already had.
    m_lastMessageDate = lastMessageDate;
    if (!m_run) {
        finishTurn();
        return;
    }
    String failure;
    // On failure perform is not woken: it goes on waiting, the screen stays open, and the user can
    // try again.
    if (!callWorkflow(*m_run, failure)) {
        endTurnWithAlert(failure);
        return;
    }
    // Waking perform with Success lets the run move on to the called workflow. The screen stays up
    // and its activity stays open until showAnswer ends the turn.
    m_run->setTaskResult(KPTaskResult::Success);
    m_run->resume();
}

void KPTask_Chat::finishTurn()
{
    // Moving the activity out clears the field first, so a second call for the same turn does
    // nothing, and a turn started from within finishActivity would not have its new activity
    // wiped.
    RefPtr<KPActivity> activity = std::move(m_turnActivity);
    if (m_screen && activity)
        m_screen->finishActivity(*activity);
}

void KPTask_Chat::endTurnWithAlert(const String& message)
{
    // Ends a turn that could not start. The typing bubbles are removed because no answer will come
    // to replace them, and the run is left waiting for the next action.
    UIAlertControllerExtended::showWithTitle(displayTitle(), message);
    if (m_screen)
        m_screen->removeTemporaryTypingMessages();
    finishTurn();
}

static std::optional<Date> lastMessageDateOf(const KPChatConversation& conversation)
{
    Value end = conversation.endDate();
    return end.isDate() ? std::optional<Date>(end.date()) : std::nullopt;
}

void KPTask_Chat::chatConversationViewControllerSendMessage(KPChatConversationViewController& screen, KPChatMessage&, KPChatConversation& conversation)
{
    KPFeedbackSupport::feedback(12);
    // With no send workflow the message stays in the chat and the turn ends at once. The activity
    // is stored first because finishTurn works from the field.
    if (workflowUID().isEmpty()) {
        m_turnActivity = screen.currentActivity();
        finishTurn();
        return;
    }
    m_turnIsCommand = false;
    startTurn(screen, workflowUID(), workflowDisplayName(), argumentList().get(), conversation, lastMessageDateOf(conversation));
}

void KPTask_Chat::chatConversationViewControllerRefreshChatConversation(KPChatConversationViewController& screen, KPChatConversation& conversation)
{
    if (m_refreshWorkflowUID.isEmpty()) {
        // Without a refresh workflow a refresh can bring nothing, so the screen is told to stop
        // offering it.
        screen.setRefreshable(false);
        m_turnActivity = screen.currentActivity();
        finishTurn();
        return;
    }
    m_turnIsCommand = false;
    startTurn(screen, m_refreshWorkflowUID, m_refreshWorkflowDisplayName, m_refreshWorkflowArgumentList.get(), conversation, lastMessageDateOf(conversation));
}

void KPTask_Chat::chatConversationViewControllerPerformCommand(KPChatConversationViewController& screen, const String& command, KPChatConversation& conversation)
{
    if (m_commandWorkflowUID.isEmpty()) {
        m_turnActivity = screen.currentActivity();
        finishTurn();
        return;
    }
    // The command is kept for two uses: as the "command" argument of the workflow, and to tell the
    // screen in showAnswer which command has finished.
    m_lastCommand = command;
    m_hasCommand = true;
    // Makes showAnswer treat what comes back as a command's result and not as replies.
    m_turnIsCommand = true;
    startTurn(screen, m_commandWorkflowUID, m_commandWorkflowDisplayName, m_commandWorkflowArgumentList.get(), conversation, lastMessageDateOf(conversation));
}

void KPTask_Chat::chatConversationViewControllerCallFunction(KPChatConversationViewController& screen, KPChatMessage& call, KPChatConversation& conversation)
{
    // The message text of a function call is the function's name, and its custom data holds the
    // arguments.
    String name = call.message();
    RefPtr<KPTasks> workflow = functionWorkflow(name);
    if (!workflow) {
        m_turnActivity = screen.currentActivity();
        endTurnWithAlert(format("Unable to call function. No '%@' workflow", { name }));
        return;
    }
    // Checked before the call is remembered, so rejected arguments do not get into the workflow's
    // values. A call without custom data needs no check.
    if (call.hasCustomData() && !areValidFunctionArguments(Value(call.customData()))) {
        m_turnActivity = screen.currentActivity();
        endTurnWithAlert(format("Unable to call function. Invalid arguments for '%@'", { name }));
        return;
    }
    m_functionCall = RefPtr<KPChatMessage>(&call);
    m_turnIsCommand = false;
    // The workflow gets the send workflow's argument list, with the function's own data added
    // under "arguments". The call's date is the reference here, so just results dated later than
    // the call count as new.
    startTurn(screen, workflow->uid(), workflow->displayName(), argumentList().get(), conversation, call.date());
}

void KPTask_Chat::showAnswer(const std::vector<RefPtr<KPChatMessage>>& replies, const Value& returned)
{
    // The screen may have closed between the post and this point.
    if (!m_screen)
        return;
    RefPtr<KPChatConversationViewController> screen = m_screen;
    if (m_turnIsCommand) {
        // A command may return a changed conversation. If it returns something else, the screen
        // gets null but still learns that the command has finished.
        auto* result = returned.as<KPChatConversation>();
        screen->commandFinished(m_lastCommand, result ? RefPtr<KPChatConversation>(result) : nullptr);
        finishTurn();
        return;
    }
    std::vector<RefPtr<KPChatMessage>> fresh;
    RefPtr<KPChatMessage> functionCall;
    RefPtr<KPChatMessage> functionResult;
    for (const auto& reply : replies) {
        // Strictly later replies pass: with a last message at 100.0, a reply at 100.0 is dropped
        // and one at 100.5 is kept. Without a last date nothing is dropped.
        if (m_lastMessageDate && !(reply->date().timeIntervalSinceReferenceDate() > m_lastMessageDate->timeIntervalSinceReferenceDate()))
            continue;
        switch (reply->type()) {
        // If several function calls come back, the last one in the list is used; the same goes for
        // results.
        case KPChatMessage::FunctionCall:
            functionCall = reply;
            break;
        case KPChatMessage::FunctionResult:
            functionResult = reply;
            break;
        default:
            if (!reply->contact().isEmpty())
                reply->setUnread(true);
            fresh.push_back(reply);
            break;
        }
    }
    if (!fresh.empty()) {
        KPFeedbackSupport::feedback(13);
        // Ordinary messages that arrive together with a function call or result are not added to
        // the screen.
        if (!functionCall && !functionResult)
            screen->addMessages(fresh);
    }
    screen->removeTemporaryTypingMessages();
    // A call takes precedence over a result in the same answer. Calls and results both count as
    // steps: call, result, then a text answer brings the counter to 2 and back to 0. At the limit
    // the call is not made, and the turn ends below, so a chat that keeps calling functions comes
    // to a stop.
    if (functionCall && m_functionCallCounter < maximumChainedCalls) {
        ++m_functionCallCounter;
        auto copy = RefPtr<KPChatConversation>(static_cast<KPChatConversation*>(screen->chatConversation()->clone().get()));
        chatConversationViewControllerCallFunction(*screen, *functionCall, *copy);
        return;
    }
    if (functionResult && m_functionCallCounter < maximumChainedCalls) {
        ++m_functionCallCounter;
        // The result goes into a clone, so the send workflow sees it as part of the conversation
        // while the one on screen does not receive it.
        auto copy = RefPtr<KPChatConversation>(static_cast<KPChatConversation*>(screen->chatConversation()->clone().get()));
        copy->addMessage(functionResult);
        m_turnIsCommand = false;
        // Clearing the call keeps the finished function's arguments out of the send workflow's
        // values.
        m_functionCall = nullptr;
        startTurn(*screen, workflowUID(), workflowDisplayName(), argumentList().get(), *copy, lastMessageDateOf(*copy));
        return;
    }
    // Reached when the chain is over, either by an ordinary answer or by the limit. The next
    // message starts with the full number of steps.
    m_functionCallCounter = 0;
    finishTurn();
}

// Closing.

void KPTask_Chat::chatConversationViewControllerFinished(KPChatConversationViewController& screen, bool success, bool commitCopy, const String& finalActivity)
{
    // Set here because commitAndDismiss resumes the run without choosing a result.
    if (m_run)
        m_run->setTaskResult(success ? KPTaskResult::Success : KPTaskResult::Cancelled);
    if (!success) {
        commitAndDismiss(nullptr);
        return;
    }
    // The chosen final command is written before the run is resumed, so the tasks that follow can
    // read it.
    String finalVariable = NSStringExtended::trim(m_finalCommand);
    if (!finalActivity.isEmpty() && !finalVariable.isEmpty()) {
        if (RefPtr<KPActionContext> context = actionContext())
            context->setValueForVariable(finalVariable, Value(finalActivity));
    }
    RefPtr<KPTask_Chat> self(this);
    auto take = [self, commitCopy](RefPtr<KPChatConversation> conversation) {
        if (commitCopy && conversation) {
            // The copy gets a new uid, so it is stored as a conversation of its own beside the one
            // it came from.
            conversation = RefPtr<KPChatConversation>(static_cast<KPChatConversation*>(conversation->clone().get()));
            conversation->setUid(KPUtils::nextUIDAsString());
        }
        self->commitAndDismiss(conversation);
    };
    if (!screen.selectedMessages().empty()) {
        RefPtr<KPChatConversationViewController> kept(&screen);
        // The answer is handed back to the main thread, and the captured reference keeps the
        // screen alive until then. An answer other than yes commits the whole conversation.
        showQuestionWithTitle(String(), "Do you want to commit selected messages only?", [kept, take](int32_t option) {
            RunLoop::main().post([kept, take, option] {
                take(option == UIAlertControllerExtended::OptionYes ? kept->selectedChatConversation() : kept->chatConversation());
            });
        });
        return;
    }
    take(screen.chatConversation());
}

void KPTask_Chat::commitAndDismiss(RefPtr<KPChatConversation> conversation)
{
    RefPtr<KPChatConversationViewController> screen = m_screen;
    // Without a screen there is nothing to dismiss, and the run is not resumed from here.
    if (!screen)
        return;
    RefPtr<ViewController> shown = m_split ? RefPtr<ViewController>(m_split) : RefPtr<ViewController>(screen->navigationController());
    if (!shown)
        shown = screen;
    RefPtr<KPTask_Chat> self(this);
    // Runs once the screen is gone. Storing comes first and resuming last, so that the tasks after
    // the chat find the output variable and the history already written. A null conversation skips
    // the storing, as when the user or the run cancels.
    auto finished = [self, screen, conversation] {
        if (conversation)
            self->commit(conversation);
        screen->setDelegate(nullptr);
        // The fields are cleared only if they still refer to the screen being closed.
        if (self->m_screen == screen) {
            self->m_screen = nullptr;
            self->m_split = nullptr;
        }
        if (self->m_run)
            self->m_run->setTaskParent(Value());
        // Lets a later perform open a fresh screen instead of waiting for an answer.
        self->m_shown = false;
        if (self->m_run)
            self->m_run->resume();
    };
    // A screen that is not presented has no dismissal to wait for, so the closing steps run
    // directly.
    if (shown->presentingViewController())
        shown->dismissViewController(true, finished);
    else
        finished();
}

void KPTask_Chat::commit(const RefPtr<KPChatConversation>& conversation)
{
    // The output variable is written even when no history is kept.
    setValueForOutVariable(Value(conversation));
    String name = historyVariableName();
    RefPtr<KPActionContext> context = actionContext();
    if (name.isEmpty() || !context)
        return;
    Value stored = context->valueForVariable(name);
    auto list = Array::create();
    if (auto* array = stored.asArray())
        list = array->mutableCopy();
    else if (auto* one = stored.as<KPChatConversation>())
        list->append(Value(RefPtr<KPChatConversation>(one)));
    auto kept = Array::create();
    for (const auto& element : *list) {
        auto* other = element.as<KPChatConversation>();
        // The earlier version of the conversation is left out and the new one goes to the front:
        // A, B, C with B committed again gives B, A, C. Elements of other types are carried over
        // untouched.
        if (!other || !other->isEqual(*conversation))
            kept->append(element);
    }
    // Committing an empty conversation therefore removes it from the history.
    if (!conversation->isEmpty())
        kept->insert(Value(conversation), 0);
    context->setValueForVariable(name, Value(kept));
}

void KPTask_Chat::chatConversationViewControllerChatConversationChanged(KPChatConversationViewController& screen, KPChatConversation& conversation)
{
    // Auto save needs a history variable. Each saved change goes through commit and so updates the
    // output variable as well.
    if (m_autoSaveConversations && !historyVariableName().isEmpty())
        chatConversationViewControllerCommitChatConversation(screen, conversation);
}

void KPTask_Chat::chatConversationViewControllerCommitChatConversation(KPChatConversationViewController& screen, KPChatConversation& conversation)
{
    commit(RefPtr<KPChatConversation>(&conversation));
    if (historyVariableName().isEmpty())
        return;
    // The history is read back after the commit, so the screen and the tablet's list show the
    // stored order, with the conversation just saved in front. An unreadable history is shown as
    // an empty list.
    auto history = chatConversationsHistory();
    std::vector<RefPtr<KPChatConversation>> list = history ? *history : std::vector<RefPtr<KPChatConversation>> {};
    screen.setChatConversationHistory(list);
    if (m_split) {
        auto array = Array::create();
        for (const auto& item : list)
            array->append(Value(item));
        m_split->chatConversationListViewController()->setList(array.get());
    }
}

void KPTask_Chat::chatConversationViewControllerChatConversationsChanged(KPChatConversationViewController&, const std::vector<RefPtr<KPChatConversation>>& conversations)
{
    String name = historyVariableName();
    RefPtr<KPActionContext> context = actionContext();
    if (name.isEmpty() || !context)
        return;
    // Replaces the stored history as a whole, so conversations removed on the screen disappear
    // from the variable, and an empty list clears it.
    auto list = Array::create();
    for (const auto& conversation : conversations)
        list->append(Value(conversation));
    context->setValueForVariable(name, Value(list));
}

void KPTask_Chat::chatConversationViewControllerCommitFavoritePrompts(KPChatConversationViewController&, const std::vector<String>& prompts)
{
    String name = NSStringExtended::trim(m_favoritePrompts);
    // The user asked for this save, so a missing variable is reported and not passed over in
    // silence.
    if (name.isEmpty()) {
        UIAlertControllerExtended::showWithTitle(displayTitle(), "Unable to store favorite prompts. Unspecified 'favoritePrompts' variable.");
        return;
    }
    auto list = Array::create();
    for (const auto& prompt : prompts)
        list->append(Value(prompt));
    if (RefPtr<KPActionContext> context = actionContext())
        context->setValueForVariable(name, Value(list));
}

Value KPTask_Chat::chatConversationViewControllerValueForVariable(KPChatConversationViewController&, const String& name)
{
    RefPtr<KPActionContext> context = actionContext();
    return context ? context->valueForVariable(name) : Value();
}

void KPTask_Chat::chatConversationViewControllerSetValueForVariable(KPChatConversationViewController&, const Value& value, const String& name)
{
    if (RefPtr<KPActionContext> context = actionContext())
        context->setValueForVariable(name, value);
}

String KPTask_Chat::descriptionMarkup() const
{
    StringBuilder markup;
    markup.append(format("Show %@ chat", { taggedVariable(Value(inVariableTitle())) }));
    if (!isInAndOutSame())
        markup.append(format(" and assign result to %@", { taggedVariable(Value(outVariableTitle())) }));
    // A missing send workflow is marked as an error, while missing refresh and command workflows
    // are just left out of the text. A workflow without a title is shown by its UID.
    if (workflowUID().isEmpty())
        markup.append(taggedError(Value(String(". Sending is not possible - no workflow"))));
    else
        markup.append(format(". The %@ workflow is used for sending", { taggedText(workflowDisplayName().isEmpty() ? workflowUID() : workflowDisplayName()) }));
    if (!m_refreshWorkflowUID.isEmpty())
        markup.append(format("; the %@ workflow is used for refreshing", { taggedText(m_refreshWorkflowDisplayName.isEmpty() ? m_refreshWorkflowUID : m_refreshWorkflowDisplayName) }));
    if (!m_commandWorkflowUID.isEmpty())
        markup.append(format("; the %@ workflow is used for commands processing", { taggedText(m_commandWorkflowDisplayName.isEmpty() ? m_commandWorkflowUID : m_commandWorkflowDisplayName) }));
    return markup.toString();
}
