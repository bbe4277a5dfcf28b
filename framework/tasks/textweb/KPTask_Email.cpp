/*
 * Builds a mail from the task's fields, attachments and input, then shows the mail composer and
 * holds the run until it is answered. The input has a second role only when nothing was attached:
 * it can supply the recipients or, failing that, the body. Contacts, groups, calendar items, lists
 * and plain text are all reduced to addresses by one recursive helper. The same task can also be
 * queued from code as a one-off action, or written out as a script statement.
 */
#include "tasks/textweb/KPTask_Email.h"

#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerDelegateCompletion.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "services/KPUtils.h"
#include "calendar/CalendarItem.h"
#include "mail/MailMessage.h"
#include "model/KPFieldTableBuilder.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "services/KPNavigationController.h"
#include "services/KPOrvexSupport.h"
#include "tasks/interaction/KPInteractionSupport.h"
#include "tasks/textweb/KPMailComposeViewController.h"
#include "tasks/textweb/KPShownProgress.h"
#include "tasks/textweb/KPTask_ExtractData.h"
#include "tasks/textweb/KPTextTaskSupport.h"
#include "text/DataDetector.h"
#include "types/TypeDatabase.h"
#include "ui/Presenter.h"
#include "utilities/KPCalendarItemValueHolder.h"
#include "utilities/KPContact.h"
#include "utilities/KPContactEmail.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPGroup.h"
#include "utilities/NSStringExtended.h"
#include <memory>
#include <optional>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_Email,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Email", .taskFunctionName = "email" });
    table.field<&KPTask_Email::m_cc>("cc").expanded();
    table.field<&KPTask_Email::m_bcc>("bcc").expanded();
    table.field<&KPTask_Email::m_subject>("subject").expanded();
    table.field<&KPTask_Email::m_isHTML>("isHTML"))

namespace {

String escapedStatementArgument(const String& text)
{
    // Null text still gives a pair of quotes, so the arguments after it keep their positions. The
    // text say "hi" becomes "say \"hi\"".
    String value = text.isNull() ? String::empty() : text;
    return String("\"") + value.replaceAll("\"", "\\\"") + String("\"");
}

} // namespace

// Tries the known types first and falls back to scanning the value's text for mail links. Null
// means that no address was found.
String KPTask_Email::emailForValue(const Value& value, bool singleEmail)
{
    if (!value)
        return {};
    // Each element is asked for a single address, whatever the caller asked for the list as a
    // whole.
    if (auto* array = value.as<Array>())
        return joinedForElements(*array, singleEmail, [](const Value& element) { return emailForValue(element, true); });
    // Only the contact's first entry is used; one that is not a KPContactEmail is given by its
    // description.
    if (auto* contact = value.as<KPContact>()) {
        auto emails = contact->emails();
        if (!emails || !emails->count())
            return {};
        auto* email = emails->items()[0].as<KPContactEmail>();
        return email ? email->email() : emails->items()[0].description();
    }
    if (auto* group = value.as<KPGroup>())
        return group->recipients();
    // Unwrapping the holder lets a held calendar item and a bare one share the code below.
    Value item = value;
    if (auto* holder = value.as<KPCalendarItemValueHolder>())
        item = holder->calendarItem();
    if (auto* calendarItem = item.as<CalendarItem>()) {
        RefPtr<URL> link = calendarItem->urlValue();
        // A calendar item counts only through a mailto link. Without one the answer is null, and
        // its text is not scanned.
        if (!link || !link->scheme().equalsIgnoringCase("mailto"))
            return {};
        String address = link->lastPathComponent();
        return address.isEmpty() ? String() : address;
    }
    auto links = KPTask_ExtractData::extractData(KPTextTaskSupport::textForm(value), DataDetector::Link, !singleEmail);
    StringBuilder addresses;
    if (!links)
        return {};
    for (const Value& link : *links) {
        auto* url = link.as<URL>();
        String text = url ? url->absoluteString() : link.description();
        // Link detection also finds web addresses, which are skipped here. The test ignores case,
        // but the address is cut from the unchanged text and keeps its own.
        if (!text.lowercased().startsWith("mailto:"))
            continue;
        // Seven is the length of "mailto:". From "mailto:NAME?subject=Hi" this leaves
        // "NAME?subject=Hi", and the cut at the question mark leaves "NAME".
        String address = text.substring(7);
        int32_t query = address.find(u'?');
        if (query >= 0)
            address = address.substring(0, size_t(query));
        // The comma matters to perform, which splits the result on it again.
        if (!addresses.isEmpty())
            addresses.append(u',');
        addresses.append(address);
    }
    return addresses.isEmpty() ? String() : addresses.toString();
}

void KPTask_Email::sendEmailTo(const String& to, const String& subject, const String& body, bool isHtml,
    const RefPtr<Object>& parent, std::function<void(int64_t)> completion)
{
    auto task = KPTask::newTask<KPTask_Email>(1);
    task->setTo(to);
    task->setSubject(subject);
    task->setText(body);
    if (isHtml)
        task->setIsHTML(true);
    // The task is wrapped in an action with a fresh uid so that it can go through the performer's
    // queue like other actions; the outcome reaches the caller through the completion.
    auto action = KPAction::actionWithUid(KPUtils::nextUIDAsString(), String::empty(), nullptr, -1, nullptr,
        KPTasks::tasksWithTaskArray({ task }), nullptr);
    KPActionPerformer::actionPerformer()->queueAction(action, nullptr, parent,
        KPActionPerformerDelegateCompletion::completion(std::move(completion)));
}

KPTaskResult KPTask_Email::resultForComposeResult(KPMailComposeResult result)
{
    switch (result) {
    case KPMailComposeResult::Sent:
        return KPTaskResult::Success;
    // A mail saved as a draft was not sent, so it counts as cancelled, not as success.
    case KPMailComposeResult::Cancelled:
    case KPMailComposeResult::Saved:
        return KPTaskResult::Cancelled;
    default:
        return KPTaskResult::Failed;
    }
}

KPTaskResult KPTask_Email::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    if (!KPMailComposeViewController::canComposeMail()) {
        run->setFailMessage("Email service is not available");
        showMessageWithTitleAndWait("Unable to Email", "Email service is not available");
        run->setTaskResult(KPTaskResult::Failed);
        return KPTaskResult::Failed;
    }
    // With no screen to ask on, the reason goes to the log instead of a message.
    if (!KPInteractionSupport::canAsk(*this)) {
        Log::write("Email: no screen can show the mail composer in this run");
        run->setTaskResult(KPTaskResult::Failed);
        return KPTaskResult::Failed;
    }
    MailMessage message;
    // Expansion comes before address parsing, so the parser sees the final text rather than
    // expressions.
    message.to = KPMailComposeViewController::addressesOfText(expanded(to()));
    message.cc = KPMailComposeViewController::addressesOfText(expanded(m_cc));
    message.bcc = KPMailComposeViewController::addressesOfText(expanded(m_bcc));
    message.subject = expanded(m_subject);
    message.isHTML = m_isHTML;

    // The count is a member and the callback below only adds to it, so a leftover from an earlier
    // run would wrongly keep the input from being used.
    m_attachmentCount = 0;
    {
        // Lives only for this block, so it is gone before the composer is presented.
        KPShownProgress shown(*this, "Composing Email");
        addAttachments("attachment", true, [&](const RefPtr<KPResourceValueHolder>& holder, const String& fileName) {
            auto* data = Value(holder).as<KPDataValueHolder>();
            String mime = TypeDatabase::shared().preferredMIMEType(holder->uti());
            // A resource without bytes or a known MIME type is passed over and not counted; if all
            // are, the input can still supply recipients or body.
            RefPtr<Data> bytes = data ? data->data() : nullptr;
            if (!bytes || mime.isEmpty())
                return true;
            // The bytes are copied into the message, which therefore does not depend on the holder
            // afterwards.
            message.attachments.push_back(MailAttachment { fileName, mime, std::string(bytes->asStringView()) });
            ++m_attachmentCount;
            return true;
        });
    }

    message.body = expanded(text());
    // Addresses found in the input fill the recipients only when the To field is empty. If none
    // are found, the input's text becomes the body, but only when the text field is empty.
    // Addresses that were found never end up in the body.
    if (!m_attachmentCount) {
        Value input = valueForInVariable();
        String addresses = emailForValue(input, false);
        if (!addresses.isEmpty()) {
            if (to().isEmpty()) {
                message.to.clear();
                // Both separators are accepted and blank pieces dropped: "a; b,,c" gives the three
                // recipients a, b and c.
                for (const String& address : addresses.replaceAll(";", ",").split(",")) {
                    if (!address.trimmed().isEmpty())
                        message.to.push_back({ {}, address.trimmed() });
                }
            }
        } else if (text().isEmpty()) {
            message.body = KPTextTaskSupport::textForm(input);
        }
    }

    // Shared with the composer, which may answer after a wait that ended otherwise.
    auto outcome = std::make_shared<std::optional<KPMailComposeResult>>();
    // Null when the parent is not a view controller; the root view controller is then the host.
    RefPtr<ViewController> parentController = parent.asRef<ViewController>();
    auto presented = Presenter::presentAndWait(run->condition(), [outcome, message, parentController](Presenter::Done done) -> RefPtr<ViewController> {
        RefPtr<ViewController> host = parentController ? parentController : KPOrvexSupport::orvexSupport()->rootViewController();
        if (!host)
            return nullptr;
        auto composer = KPMailComposeViewController::create(message);
        // The outcome has to be stored before done is called, since done ends the wait and the run
        // then reads it.
        composer->setCompletion([outcome, done](KPMailComposeResult result, const String&) {
            *outcome = result;
            done();
        });
        KPNavigationController::setSheetPresentationStyle(*composer);
        if (!host->presentViewController(composer, true))
            return nullptr;
        return composer;
    });
    // Covers a wait that ended without an answer from the composer, such as one broken off through
    // the run's condition.
    KPTaskResult result = KPTaskResult::Cancelled;
    if (presented == Presenter::Outcome::Done && *outcome) {
        result = resultForComposeResult(**outcome);
    } else if (presented == Presenter::Outcome::CannotPresent) {
        Log::write("Email: the mail composer could not be shown");
        result = KPTaskResult::Failed;
    }
    run->setTaskResult(result);
    return result;
}

void KPTask_Email::cleanupAfterPerform()
{
    m_attachmentCount = 0;
    KPTask_Messaging::cleanupAfterPerform();
}

String KPTask_Email::dslStatementWithIndentLevel(size_t) const
{
    // The two-character line break is replaced first. In the other order its line feed would be
    // taken alone and a stray carriage return left in the statement.
    String body = text().isNull() ? String::empty() : text().replaceAll("\r\n", "\\n").replaceAll("\n", "\\n");
    return format(DSL_STATEMENT_BASIC_FORMAT, { taskFunctionName(),
        escapedStatementArgument(to()) + String(", ") + escapedStatementArgument(m_subject) + String(", ") + escapedStatementArgument(body) });
}
