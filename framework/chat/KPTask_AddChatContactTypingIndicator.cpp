/*
 * Adds a chat message marked as typing, in the name of a contact, to the chat screen on display.
 * The task expands the macros in its contact and message, fails if no contact results, and
 * otherwise builds the message and posts it to the main loop. It does not wait for the screen, so
 * its result says nothing about whether the indicator was shown.
 */
#include "chat/KPTask_AddChatContactTypingIndicator.h"

#include "chat/KPChatConstants.h"
#include "chat/KPChatConversationViewController.h"
#include "engine/KPRuntimeActionContext.h"
#include "loop/RunLoop.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_AddChatContactTypingIndicator,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Add Contact Typing Indicator", .taskFunctionName = "addContactTypingIndicator",
        .isVoidTaskFunction = true, .takesInput = false });
    table.field<&KPTask_AddChatContactTypingIndicator::m_contact>(TASK_PROP_ADD_CHAT_CONTACT_TYPING_INDICATOR_CONTACT).expanded();
    table.field<&KPTask_AddChatContactTypingIndicator::m_message>(TASK_PROP_ADD_CHAT_CONTACT_TYPING_INDICATOR_MESSAGE).expanded();
    table.field<&KPTask_AddChatContactTypingIndicator::m_persistent>(TASK_PROP_ADD_CHAT_CONTACT_TYPING_INDICATOR_PERSISTENT);
    table.hide(KPTaskRows::inputOutput | KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.inGroup(1);
    table.describe(KPPropertyRecipe(TASK_PROP_ADD_CHAT_CONTACT_TYPING_INDICATOR_CONTACT, "Contact", KPEditors::text("text", 2), KPPropertyRecipe::Mandatory));
    table.describe(KPPropertyRecipe(TASK_PROP_ADD_CHAT_CONTACT_TYPING_INDICATOR_MESSAGE, "Message", KPEditors::note("text", 2), KPPropertyRecipe::Mandatory));
    table.group();
    table.describe(KPPropertyRecipe(TASK_PROP_ADD_CHAT_CONTACT_TYPING_INDICATOR_PERSISTENT, "Persistent", KPEditors::boolean(), KPPropertyRecipe::Advanced).ofClass("NSNumber")))
// clang-format on

void KPTask_AddChatContactTypingIndicator::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    // Set after the base class has filled in its own defaults, so that they cannot replace it.
    setMessage("Typing");
}

KPTaskResult KPTask_AddChatContactTypingIndicator::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // An unset property becomes an empty string, so the check below catches both a missing contact
    // and a macro that expands to nothing. An empty message is let through.
    String contact = m_contact.isNull() ? String() : run->expandMacro(m_contact, true);
    String text = m_message.isNull() ? String() : run->expandMacro(m_message, true);
    if (contact.isEmpty()) {
        // Recorded on the run before the message is shown, because that call waits.
        run->setFailMessage("No contact");
        showMessageWithTitleAndWait(displayTitle(), "No contact");
        return KPTaskResult::Failed;
    }
    auto indicator = KPChatMessage::messageWithMessage(text, contact);
    indicator->setTyping(true);
    // The flag is inverted: unless the task is marked persistent, the indicator is temporary.
    indicator->setTemporary(!m_persistent);
    // The screen on display when the block runs; none, and nothing happens.
    RunLoop::main().post([indicator] {
        if (RefPtr<KPChatConversationViewController> screen = KPChatConversationViewController::presentedChatConversationViewController())
            screen->addMessages({ indicator });
    });
    // Also returned when no chat screen turns up, as the block has merely been queued by now. The
    // block holds its own reference to the indicator, which therefore outlives this call.
    return KPTaskResult::Success;
}

String KPTask_AddChatContactTypingIndicator::descriptionMarkup() const
{
    // A blank contact is marked as an error in the task's description, matching the failure in
    // perform(); an unset message simply appears as empty text.
    String contact = m_contact.isEmpty() ? taggedError(Value(String("NONE"))) : taggedText(m_contact);
    return format("Add %@ contact typing indicator with %@ message", { contact, taggedText(m_message.isNull() ? String::empty() : m_message) });
}
