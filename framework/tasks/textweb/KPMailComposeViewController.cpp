/*
 * Lets the person edit a mail and then send it, store it or drop it. create keeps the mail,
 * viewDidLoad fills the fields from it, and message() reads them back when the mail is sent or
 * saved. Recipients travel as text: composerAddressText joins them for a field and addressesOfText
 * splits them again. Sending, saving and cancelling lead to finish, which dismisses the screen and
 * then runs the completion. m_finished blocks a second exit, also while a send is still running on
 * its thread.
 */
#include "tasks/textweb/KPMailComposeViewController.h"

#include "crypto/UUID.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "loop/RunLoop.h"
#include "mail/DesktopMail.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Log.h"
#include "tasks/textweb/KPTask_Messaging.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Switch.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include <thread>
#include <unistd.h>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPMailComposeViewController)

namespace {

String composerAddressText(const std::vector<MailAddress>& addresses)
{
    auto items = Array::create();
    for (const auto& address : addresses)
        items->append(Value(address.name.isEmpty() ? address.address : KPTask_Messaging::composeRecipient(address.address, address.name)));
    return KPTask_Messaging::joinRecipients(items.get());
}

} // namespace

// One item of the text can give several addresses: its recipient part is split as a group, and
// each mailbox found gets the item's name. Blank mailboxes are skipped.
std::vector<MailAddress> KPMailComposeViewController::addressesOfText(const String& text)
{
    std::vector<MailAddress> addresses;
    if (text.isEmpty())
        return addresses;
    auto parts = KPTask_Messaging::splitRecipients(text);
    for (const Value& part : *parts) {
        String item = part.string();
        String name = KPTask_Messaging::extractRecipientName(item).trimmed();
        auto group = KPTask_Messaging::splitGroupRecipients(KPTask_Messaging::extractRecipient(item));
        for (const Value& address : *group) {
            String mailbox = address.string().trimmed();
            if (mailbox.isEmpty())
                continue;
            // A name that merely repeats the mailbox is stored as null, so composerAddressText
            // later writes the bare address.
            addresses.push_back({ name == mailbox ? String() : name, mailbox });
        }
    }
    return addresses;
}

RefPtr<KPMailComposeViewController> KPMailComposeViewController::create(MailMessage message)
{
    auto composer = make<KPMailComposeViewController>();
    composer->m_message = std::move(message);
    composer->setTitle("New Message");
    return composer;
}

String KPMailComposeViewController::outboxFolder()
{
    return Paths::join(Paths::dataRoot(), "Outbox");
}

// A new UUID for each call keeps the attachments of two sends apart even when their file names are
// equal.
String KPMailComposeViewController::attachmentFolderForSending()
{
    return Paths::join(Paths::join(outboxFolder(), "Attachments"), UUID::createString());
}

bool KPMailComposeViewController::canComposeMail()
{
    if (DesktopMail::isAvailable())
        return true;
    // The check has a side effect: without a mail program it creates the outbox folder. A new file
    // in a directory needs both write and search permission on it, hence the two flags.
    String folder = outboxFolder();
    return FileSystem::createDirectory(folder) && ::access(folder.utf8().c_str(), W_OK | X_OK) == 0;
}

bool KPMailComposeViewController::canSendMail() const
{
    return DesktopMail::isAvailable();
}

// y is the top edge of the next control, and each control moves it on by its height and a gap. The
// four fields take it from 12 to 12 + 4 * 36 = 156, where the switch goes; the body follows at 156
// + 38 = 194.
void KPMailComposeViewController::viewDidLoad()
{
    auto root = view();
    double width = 300;
    double y = 12;
    auto addField = [&](const char* identifier, const char* placeholder, const String& text) {
        auto field = make<TextField>(Rect { { 10, y }, { width, 30 } });
        field->setPlaceholder(placeholder);
        field->setText(text);
        field->setAccessibilityIdentifier(identifier);
        root->addSubview(field);
        y += 36;
        return field;
    };
    m_to = addField("to", "To", composerAddressText(m_message.to));
    m_cc = addField("cc", "Cc", composerAddressText(m_message.cc));
    m_bcc = addField("bcc", "Bcc", composerAddressText(m_message.bcc));
    m_subject = addField("subject", "Subject", m_message.subject);

    m_isHTML = make<Switch>();
    m_isHTML->setFrame(Rect { { 10, y }, { 51, 31 } });
    m_isHTML->setOn(m_message.isHTML);
    m_isHTML->setAccessibilityIdentifier("isHTML");
    root->addSubview(m_isHTML);
    // Starts 60 further right than the fields and is 60 narrower, so its right edge stays at 310
    // like theirs.
    auto htmlLabel = make<Label>(Rect { { 70, y }, { width - 60, 31 } });
    htmlLabel->setText("HTML");
    root->addSubview(htmlLabel);
    y += 38;

    m_body = make<TextView>(Rect { { 10, y }, { width, 120 } });
    m_body->setText(m_message.body.isNull() ? String::empty() : m_message.body);
    m_body->setAccessibilityIdentifier("body");
    root->addSubview(m_body);
    y += 126;

    StringBuilder names;
    for (const auto& attachment : m_message.attachments) {
        if (!names.isEmpty())
            names.append(u", ");
        names.append(attachment.fileName);
    }
    if (!m_message.attachments.empty()) {
        auto attachments = make<Label>(Rect { { 10, y }, { width, 30 } });
        attachments->setText(String("Attachments: ") + names.toString());
        attachments->setAccessibilityIdentifier("attachments");
        root->addSubview(attachments);
        y += 36;
    }

    // A null reason means that mail can be sent. Only otherwise does the note take up its 66
    // points and push the buttons down.
    String reason = DesktopMail::unavailableReason();
    if (!reason.isNull()) {
        auto note = make<Label>(Rect { { 10, y }, { width, 60 } });
        note->setText(reason);
        note->setAccessibilityIdentifier("sendUnavailable");
        root->addSubview(note);
        y += 66;
    }

    auto addButton = [&](const char* title, std::function<void(KPMailComposeViewController&)> action) {
        auto button = make<Button>(Rect { { 10, y }, { width, 34 } });
        button->setTitle(title);
        // The button sits in this controller's own view, so a strong reference in its action would
        // form a cycle and keep both alive.
        WeakPtr<KPMailComposeViewController> weakSelf(this);
        button->addTarget([weakSelf, action](Control&) {
            if (auto self = weakSelf.strongRef())
                action(*self);
        }, ControlEvent::TouchUpInside);
        root->addSubview(button);
        y += 40;
        return button;
    };
    m_send = addButton("Send", [](KPMailComposeViewController& composer) { composer.send(); });
    m_send->setEnabled(reason.isNull());
    addButton("Save to Outbox", [](KPMailComposeViewController& composer) { composer.saveToOutbox(); });
    addButton("Cancel", [](KPMailComposeViewController& composer) { composer.cancel(); });
}

MailMessage KPMailComposeViewController::message() const
{
    if (!isViewLoaded())
        return m_message;
    // Starting from the stored mail keeps the parts that have no editable field, such as the
    // attachments. Before the view is loaded there are no fields to read, so the stored mail is
    // the answer.
    MailMessage message = m_message;
    message.to = addressesOfText(m_to->text());
    message.cc = addressesOfText(m_cc->text());
    message.bcc = addressesOfText(m_bcc->text());
    message.subject = m_subject->text();
    message.body = m_body->text();
    message.isHTML = m_isHTML->isOn();
    return message;
}

void KPMailComposeViewController::send()
{
    if (m_finished)
        return;
    if (!canSendMail()) {
        Log::write("Mail composer: %@", { DesktopMail::unavailableReason() });
        return;
    }
    // Set while the thread works, so that a second send, a save or a cancel does nothing in the
    // meantime.
    m_finished = true;
    // Keeps the composer alive until the posted result has been handled. The capture below calls
    // message() on the calling thread, so the fields are read before the new thread starts.
    RefPtr<KPMailComposeViewController> self(this);
    // The mail program may take a moment to start; the screen stays responsive meanwhile.
    std::thread([self, message = message()] {
        String error;
        bool sent = DesktopMail::send(message, attachmentFolderForSending(), &error);
        RunLoop::main().post([self, sent, error] {
            // finish returns at once while the flag is set, which would leave the screen open and
            // the completion uncalled. Clearing it in the same main loop step leaves no gap for a
            // button press.
            self->m_finished = false;
            self->finish(sent ? KPMailComposeResult::Sent : KPMailComposeResult::Failed, error);
        });
    }).detach();
}

void KPMailComposeViewController::saveToOutbox()
{
    if (m_finished)
        return;
    String error;
    m_writtenFile = message().writeToFolder(outboxFolder(), Date::now(), &error);
    // A null path marks the failure. A failed save closes the screen too, and the completion gets
    // Failed with the error.
    finish(m_writtenFile.isNull() ? KPMailComposeResult::Failed : KPMailComposeResult::Saved, error);
}

void KPMailComposeViewController::cancel()
{
    finish(KPMailComposeResult::Cancelled, {});
}

void KPMailComposeViewController::finish(KPMailComposeResult result, String error)
{
    if (m_finished)
        return;
    m_finished = true;
    if (!error.isEmpty())
        Log::write("Mail composer: %@", { error });
    // Moved out of the member so that it can run only once. The dismissal's callback captures it
    // by value and does not need the composer any more.
    auto completion = std::exchange(m_completion, nullptr);
    dismissViewController(true, [completion, result, error] {
        if (completion)
            completion(result, error);
    });
}
