// The commands of KPChatConversationViewController: what kind a command is, how it is performed, what
// its result does, the built-in commands and the startup commands.
#include "chat/KPChatConversationViewController.h"
#include "services/KPFeedbackSupport.h"
#include "ui/AlertController.h"
#include "ui/TextView.h"
#include "utilities/KPNamedValue.h"
#include "utilities/NSStringExtended.h"
#include "utilities/UIAlertControllerExtended.h"

using namespace Orvex;

namespace {

// The entry of the list whose command (the text in angle brackets of its name) is the one given.
KPNamedValue* entryForCommand(const Array* list, const String& command)
{
    if (!list)
        return nullptr;
    for (const auto& element : *list) {
        // Elements that are not named values are skipped. When two entries carry the same command,
        // the first one in the list wins.
        auto* entry = element.as<KPNamedValue>();
        if (entry && NSStringExtended::tokenValue(entry->name()) == command)
            return entry;
    }
    return nullptr;
}

bool isVoiceInput(const String& command)
{
    return command == "voiceInput" || command == "voiceInputAndSend";
}

} // namespace

// The spelling is settled here, before anything is queued: "startVoiceConversation" turns the mode
// on and then travels as "voiceInputAndSend", so the steps further down and commandFinished only
// need to know the two voice input commands.
void KPChatConversationViewController::performCommand(const String& given)
{
    String command = given;
    if (command == "startVoiceConversation") {
        setVoiceConversationEnabled(true);
        command = "voiceInputAndSend";
    }
    // Raised before the command is handed on. It is lowered again by commandFinished, or by the
    // fallback below when there is nobody to perform the command.
    if (isVoiceInput(command))
        setVoiceInputInProgress(true);
    performCommand(command, selectedChatConversation());
}

void KPChatConversationViewController::performMenuCommand(const String& command)
{
    performCommand(command);
}

void KPChatConversationViewController::performAddMessageCommand(const String& command)
{
    performCommand(command);
}

void KPChatConversationViewController::performContextMessageCommand(const String& command, KPChatMessage& message)
{
    // The command sees a conversation of this single message instead of the selection, which is
    // also why the regenerate branch below can take the message at index 0.
    performCommand(command, KPChatConversation::conversationWithMessages({ RefPtr<KPChatMessage>(&message) }));
}

void KPChatConversationViewController::messageTapped(KPChatMessage& message)
{
    performContextMessageCommand("messageTap", message);
}

void KPChatConversationViewController::messageDoubleTapped(KPChatMessage& message)
{
    performContextMessageCommand("messageDoubleTap", message);
}

void KPChatConversationViewController::newChatConversation()
{
    performCommand("newConversation");
}

// Three ways are tried in order: a context entry with instructions is answered by regenerating,
// then a delegate able to perform commands gets a queued turn, and last come the built-in
// fallbacks.
void KPChatConversationViewController::performCommand(const String& command, const RefPtr<KPChatConversation>& conversation)
{
    String instructions;
    if (KPNamedValue* entry = entryForCommand(m_contextMessageCommandList.get(), command))
        instructions = entry->value();
    // An entry with a value never reaches the delegate, even when the conversation has no first
    // message to regenerate. An entry without a value is an ordinary command and goes on below.
    if (!instructions.isEmpty()) {
        if (RefPtr<KPChatMessage> first = conversation ? conversation->messageAtIndex(0) : nullptr)
            regenerateMessage(*first, instructions);
        return;
    }
    if (delegateFor(KPChatConversationViewControllerDelegate::Method::PerformCommand) && m_canPerformCommands) {
        bool makesConversation = command == "newConversation";
        // The first closure starts the turn and the second takes back what it switched: the
        // network indicator, and for "newConversation" the disabled screen. A change to one needs
        // its counterpart in the other.
        queueTurn(command, [command, conversation, makesConversation](const RefPtr<Object>& target) {
            auto* screen = dynamic_cast<KPChatConversationViewController*>(target.get());
            if (!screen)
                return;
            screen->setNetworkActivityIndicatorVisible(true);
            if (makesConversation)
                screen->setEnabled(false);
            // The delegate is looked up again because it may have gone while the turn was waiting.
            // In that case the activity is finished here, as no delegate will report a result.
            if (auto* told = screen->delegateFor(KPChatConversationViewControllerDelegate::Method::PerformCommand))
                told->chatConversationViewControllerPerformCommand(*screen, command, *conversation);
            else
                screen->finishLastActivity();
        }, [makesConversation](const RefPtr<Object>& target) {
            auto* screen = dynamic_cast<KPChatConversationViewController*>(target.get());
            if (!screen)
                return;
            screen->setNetworkActivityIndicatorVisible(false);
            if (makesConversation)
                screen->setEnabled(true);
        });
        return;
    }
    // Without a workflow a new conversation is simply an empty one made on the spot.
    if (command == "newConversation") {
        replaceAndCommitConversationWith(make<KPChatConversation>(), true, {});
        return;
    }
    // Taps, and the gauge's own commands, mean nothing without a command workflow: they stay silent.
    if (command == "messageTap" || command == "messageDoubleTap" || command == "calculateLimitProgress" || command == "showLimitProgressExplanation")
        return;
    if (isVoiceInput(command))
        setVoiceInputInProgress(false);
    UIAlertControllerExtended::showWithTitle(title(), "Unable to perform command: no Command Workflow");
}

void KPChatConversationViewController::commandFinished(const String& command, RefPtr<KPChatConversation> result)
{
    if (command == "calculateLimitProgress") {
        if (!m_showLimitProgress)
            return;
        // A missing result, a missing key and a value that is not a number all count as a progress
        // of 0.
        Value value = result ? result->customData()->get(Value("limitProgress")) : Value();
        float progress = value.isNumber() ? float(value.doubleValue()) : 0;
        setLimitProgress(progress);
        m_conversation->customData()->set(Value("limitProgress"), Value(double(progress)));
        return;
    }
    if (command == "newConversation") {
        // A result equal to the shown conversation is no new one, so an empty conversation takes
        // its place. Otherwise a clone is shown, which keeps later changes away from the result
        // object.
        if (result && result->isEqual(*m_conversation))
            replaceAndCommitConversationWith(make<KPChatConversation>(), true, {});
        else
            replaceAndCommitConversationWith(result ? RefPtr<KPChatConversation>(static_cast<KPChatConversation*>(result->clone().get())) : nullptr, true, {});
        return;
    }
    if (entryForCommand(m_menuCommandList.get(), command)) {
        if (!result)
            return;
        // The uids are compared in order. With a, b on both sides the shown conversation stays and
        // only the draft text and custom data are taken over; b, a or a, b, c replaces it.
        std::vector<String> theirs;
        for (const auto& message : result->messageList())
            theirs.push_back(message->uid());
        std::vector<String> ours;
        for (const auto& message : m_conversation->messageList())
            ours.push_back(message->uid());
        if (theirs != ours)
            setChatConversation(result);
        if (!result->draftMessage().isEmpty()) {
            setMessageText(result->draftMessage());
            result->setDraftMessage(String());
        }
        // Read before the shown data is emptied: the shown conversation may be the result itself.
        RefPtr<Dictionary> entries = result->customData()->mutableCopy();
        RefPtr<Dictionary> data = m_conversation->customData();
        // The custom data is replaced as a whole, so a key the result no longer has disappears
        // from the shown conversation too.
        data->removeAll();
        data->addEntries(*entries);
        return;
    }
    if (entryForCommand(m_contextMessageCommandList.get(), command)) {
        if (result)
            sendNewMessages(*result);
        return;
    }
    bool startup = std::find(m_startupCommands.begin(), m_startupCommands.end(), command) != m_startupCommands.end();
    if (startup || entryForCommand(m_addMessageCommandList.get(), command) || isVoiceInput(command)) {
        // True only when the result brought at least one message the conversation did not have. A
        // null result counts as nothing passed.
        bool passed = result && sendNewMessages(*result);
        if (isVoiceInput(command)) {
            setVoiceInputInProgress(false);
            KPFeedbackSupport::feedback(passed ? 15 : 16);
            // The closing timer starts only when voice input brought nothing during a voice
            // conversation and the field is empty; text waiting in the field prevents it.
            if (!passed && m_voiceConversationEnabled && messageText().isEmpty())
                startClosingTimer();
        }
    }
}

bool KPChatConversationViewController::sendNewMessages(const KPChatConversation& result)
{
    bool passed = false;
    for (const auto& message : result.messageList()) {
        // A command may return the whole conversation with its additions. If three of five
        // returned messages are already shown, only the other two are passed on.
        if (m_conversation->containsMessage(*message))
            continue;
        passed = true;
        if (message->draft())
            addMessage(message);
        else
            sendMessages(message);
    }
    return passed;
}

// A new conversation is started when the commands ask for one or when there is no history.
// Otherwise the first history entry is shown as a clone, which leaves the entry itself untouched,
// and the commands run on it at once.
void KPChatConversationViewController::performStartupCommands()
{
    if (std::find(m_startupCommands.begin(), m_startupCommands.end(), "newConversation") != m_startupCommands.end()) {
        performNewConversationOnStartup();
        return;
    }
    if (m_history.empty()) {
        performNewConversationOnStartup();
        return;
    }
    setChatConversation(RefPtr<KPChatConversation>(static_cast<KPChatConversation*>(m_history.front()->clone().get())));
    for (const auto& command : m_startupCommands) {
        if (!command.isEmpty())
            performCommand(command);
    }
}

void KPChatConversationViewController::performNewConversationOnStartup()
{
    m_postponedStartupCommands.clear();
    for (const auto& command : m_startupCommands) {
        // "newConversation" is performed separately below; left in the list, it would replace the
        // fresh conversation a second time. From "newConversation", "voiceInput" only "voiceInput"
        // is kept.
        if (command != "newConversation")
            m_postponedStartupCommands.push_back(command);
    }
    m_hasPostponedStartupCommands = true;
    performCommand("newConversation");
}

void KPChatConversationViewController::activityQueueActivityFinished(KPActivityQueue&, KPActivity& activity)
{
    if (activity.uid() != "newConversation" || !m_hasPostponedStartupCommands)
        return;
    // The list is moved out and the flag lowered before the first command runs, so a command that
    // starts another new conversation neither changes the vector being walked nor replays the
    // list.
    auto commands = std::move(m_postponedStartupCommands);
    m_postponedStartupCommands.clear();
    m_hasPostponedStartupCommands = false;
    for (const auto& command : commands) {
        if (!command.isEmpty())
            performCommand(command);
    }
}
