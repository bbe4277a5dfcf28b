/*
 * Takes one contact's typing bubbles out of the chat screen on display. The run thread's part is
 * to expand the contact text and reject an empty result; the removal itself is posted to the main
 * run loop, where the presented screen is looked up.
 */
#include "chat/KPTask_RemoveChatContactTypingIndicator.h"

#include "chat/KPChatConstants.h"
#include "chat/KPChatConversationViewController.h"
#include "engine/KPRuntimeActionContext.h"
#include "loop/RunLoop.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_RemoveChatContactTypingIndicator,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Remove Contact Typing Indicator", .taskFunctionName = "removeContactTypingIndicator",
        .isVoidTaskFunction = true, .takesInput = false });
    table.field<&KPTask_RemoveChatContactTypingIndicator::m_contact>(TASK_PROP_REMOVE_CHAT_CONTACT_TYPING_INDICATOR_CONTACT).expanded();
    table.hide(KPTaskRows::inputOutput | KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.inGroup(1);
    table.describe(KPPropertyRecipe(TASK_PROP_REMOVE_CHAT_CONTACT_TYPING_INDICATOR_CONTACT, "Contact", KPEditors::text("text", 2), KPPropertyRecipe::Mandatory)))
// clang-format on

KPTaskResult KPTask_RemoveChatContactTypingIndicator::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // A null text skips expansion and ends as empty, so it fails below just like a macro that
    // expands to nothing.
    String contact = m_contact.isNull() ? String() : run->expandMacro(m_contact, true);
    if (contact.isEmpty()) {
        run->setFailMessage("No contact");
        showMessageWithTitleAndWait(displayTitle(), "No contact");
        return KPTaskResult::Failed;
    }
    // The lambda holds its own copy of the contact, since it may run after perform has returned.
    // With no chat screen presented it does nothing, and the task still reports Success.
    RunLoop::main().post([contact] {
        if (RefPtr<KPChatConversationViewController> screen = KPChatConversationViewController::presentedChatConversationViewController())
            screen->removeTypingMessagesForContact(contact);
    });
    return KPTaskResult::Success;
}

String KPTask_RemoveChatContactTypingIndicator::descriptionMarkup() const
{
    String contact = m_contact.isEmpty() ? taggedError(Value(String("NONE"))) : taggedText(m_contact);
    return format("Remove %@ contact typing indicator", { contact });
}
