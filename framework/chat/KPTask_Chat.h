#pragma once

#include "chat/KPChatConversationViewControllerDelegate.h"
#include "runtime/Color.h"
#include "runtime/Date.h"
#include "tasks/flow/KPTask_CallWorkflow.h"
#include <optional>

class KPActivity;
class KPChatConversation;
class KPChatConversationViewController;
class KPChatMessage;
class KPChatViewController;
class KPRuntimeActionContext;

// Chat: shows the chat screen and keeps the run inside the task while it is open. Each turn of the
// screen (a message sent, the refresh timer, a command, a function a reply asks for) calls one of the
// action's workflows in the same run, as Call Workflow does, with the arguments "conversation" (a copy
// of the shown conversation), "command" and "arguments"; since the task is always in loop mode the end
// of the workflow performs the task again, which shows what is new and parks the run again. When the
// screen closes the conversation becomes the task's output and the newest entry of the history variable.
//
// Where no screen can reach a person (background runs, widget workflows, a process that shows nothing,
// a terminal), the task fails at once with a log line. A reply's function call runs only a workflow
// that declares an input argument named "arguments", with plain data as its arguments.
class KPTask_Chat final : public KPTask_CallWorkflow, public KPChatConversationViewControllerDelegate {
    ORVEX_OBJECT(KPTask_Chat, KPTask_CallWorkflow)
public:
    // The bubble limits, in characters, where the task limits bubbles.
    static constexpr int32_t tabletBubbleSizeLimit = 1500;
    static constexpr int32_t phoneBubbleSizeLimit = 500;
    // At most this many function calls and results are chained in one turn of the person's.
    static constexpr int32_t maximumChainedCalls = 10;

    KPTask_Chat();
    ~KPTask_Chat() override;

    const Orvex::RefPtr<Orvex::Array>& refreshWorkflowArgumentList() const { return m_refreshWorkflowArgumentList; }
    void setRefreshWorkflowArgumentList(Orvex::RefPtr<Orvex::Array> list) { setField<&KPTask_Chat::m_refreshWorkflowArgumentList>(std::move(list)); }
    const Orvex::String& refreshWorkflowUID() const { return m_refreshWorkflowUID; }
    void setRefreshWorkflowUID(Orvex::String uid) { setField<&KPTask_Chat::m_refreshWorkflowUID>(std::move(uid)); }
    const Orvex::String& refreshWorkflowDisplayName() const { return m_refreshWorkflowDisplayName; }
    void setRefreshWorkflowDisplayName(Orvex::String name) { setField<&KPTask_Chat::m_refreshWorkflowDisplayName>(std::move(name)); }
    int32_t refreshTimeInterval() const { return m_refreshTimeInterval; }
    void setRefreshTimeInterval(int32_t seconds) { setField<&KPTask_Chat::m_refreshTimeInterval>(seconds); }
    const Orvex::RefPtr<Orvex::Array>& commandWorkflowArgumentList() const { return m_commandWorkflowArgumentList; }
    void setCommandWorkflowArgumentList(Orvex::RefPtr<Orvex::Array> list) { setField<&KPTask_Chat::m_commandWorkflowArgumentList>(std::move(list)); }
    const Orvex::String& commandWorkflowUID() const { return m_commandWorkflowUID; }
    void setCommandWorkflowUID(Orvex::String uid) { setField<&KPTask_Chat::m_commandWorkflowUID>(std::move(uid)); }
    const Orvex::String& commandWorkflowDisplayName() const { return m_commandWorkflowDisplayName; }
    void setCommandWorkflowDisplayName(Orvex::String name) { setField<&KPTask_Chat::m_commandWorkflowDisplayName>(std::move(name)); }
    const Orvex::String& startCommands() const { return m_startCommands; }
    void setStartCommands(Orvex::String text) { setField<&KPTask_Chat::m_startCommands>(std::move(text)); }
    const Orvex::String& finalCommand() const { return m_finalCommand; }
    void setFinalCommand(Orvex::String name) { setField<&KPTask_Chat::m_finalCommand>(std::move(name)); }
    const Orvex::RefPtr<Orvex::Color>& incomingColor() const { return m_incomingColor; }
    void setIncomingColor(Orvex::RefPtr<Orvex::Color> color) { setField<&KPTask_Chat::m_incomingColor>(std::move(color)); }
    Orvex::Value storedIncomingColor() const;
    const Orvex::RefPtr<Orvex::Color>& outgoingColor() const { return m_outgoingColor; }
    void setOutgoingColor(Orvex::RefPtr<Orvex::Color> color) { setField<&KPTask_Chat::m_outgoingColor>(std::move(color)); }
    Orvex::Value storedOutgoingColor() const;
    const Orvex::String& history() const { return m_history; }
    void setHistory(Orvex::String name) { setField<&KPTask_Chat::m_history>(std::move(name)); }
    const Orvex::String& favoritePrompts() const { return m_favoritePrompts; }
    void setFavoritePrompts(Orvex::String name) { setField<&KPTask_Chat::m_favoritePrompts>(std::move(name)); }
    const Orvex::String& messagePlaceholder() const { return m_messagePlaceholder; }
    void setMessagePlaceholder(Orvex::String text) { setField<&KPTask_Chat::m_messagePlaceholder>(std::move(text)); }
    bool canSendImages() const { return m_canSendImages; }
    void setCanSendImages(bool value) { setField<&KPTask_Chat::m_canSendImages>(value); }
    bool openLastConversation() const { return m_openLastConversation; }
    void setOpenLastConversation(bool value) { setField<&KPTask_Chat::m_openLastConversation>(value); }
    bool autoSaveConversations() const { return m_autoSaveConversations; }
    void setAutoSaveConversations(bool value) { setField<&KPTask_Chat::m_autoSaveConversations>(value); }
    bool limitMessageBubbleSize() const { return m_limitMessageBubbleSize; }
    void setLimitMessageBubbleSize(bool value) { setField<&KPTask_Chat::m_limitMessageBubbleSize>(value); }
    const Orvex::String& limitMessageBubbleSizeVariable() const { return m_limitMessageBubbleSizeVariable; }
    void setLimitMessageBubbleSizeVariable(Orvex::String name) { setField<&KPTask_Chat::m_limitMessageBubbleSizeVariable>(std::move(name)); }
    bool voiceInputEnabled() const { return m_voiceInputEnabled; }
    void setVoiceInputEnabled(bool value) { setField<&KPTask_Chat::m_voiceInputEnabled>(value); }
    bool showLimitProgress() const { return m_showLimitProgress; }
    void setShowLimitProgress(bool value) { setField<&KPTask_Chat::m_showLimitProgress>(value); }
    const Orvex::RefPtr<Orvex::Array>& commandList() const { return m_commandList; }
    void setCommandList(Orvex::RefPtr<Orvex::Array> list) { setField<&KPTask_Chat::m_commandList>(std::move(list)); }

    void initializeNewTask(int64_t tasksType) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
    std::vector<Orvex::String> listVariables(KPActionContext*) const override;
    Orvex::RefPtr<KPVariableClass> variableType(const Orvex::String& name) const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    using KPTask::variableType;

    // The three workflows (Send, Refresh, Command), "" where unset.
    Orvex::RefPtr<Orvex::Array> workflowUIDs() const override;
    Orvex::RefPtr<Orvex::Array> workflowDisplayNames() const override;
    // The workflow of the turn under way.
    Orvex::String performWorkflowUID() const override { return m_turnWorkflowUID; }
    Orvex::String performWorkflowDisplayName() const override { return m_turnWorkflowDisplayName; }
    // The turn's workflow's own arguments, with "conversation", "command" and "arguments".
    Orvex::RefPtr<Orvex::Dictionary> fillWorkflowArgumentValues() const override;
    // Clones of the command list's entries whose name starts with the prefix; stripped of it when asked.
    Orvex::RefPtr<Orvex::Array> commandListForPrefix(const Orvex::String& prefix, bool stripPrefix) const;
    // The start commands: blanks removed, split at ",", each once, in the order of first appearance.
    std::vector<Orvex::String> startCommandList() const;
    // The history variable's name: the text trimmed, without one leading "+". Every read and write of the
    // history uses this name.
    Orvex::String historyVariableName() const;
    // The conversations of the history variable, when it holds a non-empty list of conversations only.
    std::optional<std::vector<Orvex::RefPtr<KPChatConversation>>> chatConversationsHistory() const;
    // The favourite prompts variable's texts, when it holds a non-empty list of texts only.
    Orvex::RefPtr<Orvex::Array> favoritePromptsList() const;
    // Whether bubbles are limited: the variable's value (the number 1, or a text "true" in any case)
    // when it is set, else `limitMessageBubbleSize`.
    bool limitsBubbles() const;
    // The action's workflow a function call may run: named as the message's text, declaring an input
    // argument "arguments"; null for none.
    Orvex::RefPtr<KPTasks> functionWorkflow(const Orvex::String& name) const;
    // Whether a function call's arguments are plain data (texts, numbers, flags, lists and maps of them).
    static bool areValidFunctionArguments(const Orvex::Value&);

    void commit(const Orvex::RefPtr<KPChatConversation>&);
    void commitAndDismiss(Orvex::RefPtr<KPChatConversation>);
    const Orvex::RefPtr<KPChatConversationViewController>& screen() const { return m_screen; }
    int32_t functionCallCounter() const { return m_functionCallCounter; }

    // KPChatConversationViewControllerDelegate
    bool implements(Method) const override { return true; }
    void chatConversationViewControllerFinished(KPChatConversationViewController&, bool success, bool commitCopy, const Orvex::String& finalActivity) override;
    void chatConversationViewControllerSendMessage(KPChatConversationViewController&, KPChatMessage&, KPChatConversation&) override;
    void chatConversationViewControllerChatConversationChanged(KPChatConversationViewController&, KPChatConversation&) override;
    void chatConversationViewControllerRefreshChatConversation(KPChatConversationViewController&, KPChatConversation&) override;
    void chatConversationViewControllerPerformCommand(KPChatConversationViewController&, const Orvex::String& command, KPChatConversation&) override;
    void chatConversationViewControllerCommitChatConversation(KPChatConversationViewController&, KPChatConversation&) override;
    void chatConversationViewControllerCommitFavoritePrompts(KPChatConversationViewController&, const std::vector<Orvex::String>&) override;
    Orvex::Value chatConversationViewControllerValueForVariable(KPChatConversationViewController&, const Orvex::String&) override;
    void chatConversationViewControllerSetValueForVariable(KPChatConversationViewController&, const Orvex::Value&, const Orvex::String& name) override;
    void chatConversationViewControllerChatConversationsChanged(KPChatConversationViewController&, const std::vector<Orvex::RefPtr<KPChatConversation>>&) override;
    void chatConversationViewControllerCallFunction(KPChatConversationViewController&, KPChatMessage&, KPChatConversation&);

private:
    struct FirstEntry;
    void showScreen(const FirstEntry&);
    void showAnswer(const std::vector<Orvex::RefPtr<KPChatMessage>>& replies, const Orvex::Value& returned);
    void startTurn(KPChatConversationViewController&, const Orvex::String& uid, const Orvex::String& displayName, const Orvex::Array* arguments,
        KPChatConversation& conversation, std::optional<Orvex::Date> lastMessageDate);
    void finishTurn();
    void endTurnWithAlert(const Orvex::String& message);
    void stopWaiting(KPTaskResult);

    Orvex::RefPtr<Orvex::Array> m_refreshWorkflowArgumentList;
    Orvex::String m_refreshWorkflowUID;
    Orvex::String m_refreshWorkflowDisplayName;
    int32_t m_refreshTimeInterval { 10 };
    Orvex::RefPtr<Orvex::Array> m_commandWorkflowArgumentList;
    Orvex::String m_commandWorkflowUID;
    Orvex::String m_commandWorkflowDisplayName;
    Orvex::String m_startCommands;
    Orvex::String m_finalCommand;
    Orvex::RefPtr<Orvex::Color> m_incomingColor;
    Orvex::RefPtr<Orvex::Color> m_outgoingColor;
    Orvex::String m_history;
    Orvex::String m_favoritePrompts;
    Orvex::String m_messagePlaceholder;
    bool m_canSendImages { false };
    bool m_openLastConversation { false };
    bool m_autoSaveConversations { false };
    bool m_limitMessageBubbleSize { false };
    Orvex::String m_limitMessageBubbleSizeVariable;
    bool m_voiceInputEnabled { false };
    bool m_showLimitProgress { false };
    Orvex::RefPtr<Orvex::Array> m_commandList;

    // The run-time state of one run; the main thread changes it only while the run thread waits.
    Orvex::RefPtr<KPChatConversationViewController> m_screen;
    Orvex::RefPtr<KPChatViewController> m_split;
    Orvex::RefPtr<Orvex::ViewController> m_parent;
    Orvex::RefPtr<KPRuntimeActionContext> m_run;
    Orvex::RefPtr<KPChatConversation> m_conversationToPass;
    std::optional<Orvex::Date> m_lastMessageDate;
    Orvex::String m_turnWorkflowUID;
    Orvex::String m_turnWorkflowDisplayName;
    Orvex::RefPtr<Orvex::Array> m_turnArguments;
    Orvex::String m_lastCommand;
    bool m_hasCommand { false };
    bool m_turnIsCommand { false };
    Orvex::RefPtr<KPChatMessage> m_functionCall;
    int32_t m_functionCallCounter { 0 };
    Orvex::RefPtr<KPActivity> m_turnActivity;
    bool m_shown { false };
};
