#pragma once

#include "mail/MailMessage.h"
#include "ui/ViewController.h"
#include <functional>

namespace Orvex {
class Button;
class Label;
class Switch;
class TextField;
class TextView;
} // namespace Orvex

// How the person left the mail composer, as the platform's composer reports it.
enum class KPMailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

// The mail composer: To, Cc, Bcc, subject, body, the HTML flag and the attachments of a mail. "Send"
// hands the mail to the desktop's mail program (DesktopMail); where that is missing the screen says so
// and offers only "Save to Outbox", which writes the mail as an RFC 5322 file into the outbox folder.
// The completion runs once, on the main loop, after the screen has been dismissed.
class KPMailComposeViewController final : public Orvex::ViewController {
    ORVEX_OBJECT(KPMailComposeViewController, Orvex::ViewController)
public:
    using Completion = std::function<void(KPMailComposeResult, const Orvex::String& error)>;

    static Orvex::RefPtr<KPMailComposeViewController> create(Orvex::MailMessage);
    // The addresses of a recipients text, each with its display name when it has one of its own.
    static std::vector<Orvex::MailAddress> addressesOfText(const Orvex::String&);
    // "Outbox" in the data root.
    static Orvex::String outboxFolder();
    // Whether a mail can leave this screen at all: the desktop's mail program takes it, or the outbox
    // folder can be written.
    static bool canComposeMail();
    // Where "Send" leaves the attachments it hands over: a new folder below "Outbox/Attachments".
    static Orvex::String attachmentFolderForSending();

    void setCompletion(Completion completion) { m_completion = std::move(completion); }
    // The mail as the screen's fields hold it now.
    Orvex::MailMessage message() const;
    bool canSendMail() const;
    // The last file "Save to Outbox" wrote; null before.
    const Orvex::String& writtenFile() const { return m_writtenFile; }

    void send();
    void saveToOutbox();
    void cancel();

protected:
    void viewDidLoad() override;

private:
    void finish(KPMailComposeResult, Orvex::String error);

    Orvex::MailMessage m_message;
    Completion m_completion;
    Orvex::String m_writtenFile;
    bool m_finished { false };
    Orvex::RefPtr<Orvex::TextField> m_to;
    Orvex::RefPtr<Orvex::TextField> m_cc;
    Orvex::RefPtr<Orvex::TextField> m_bcc;
    Orvex::RefPtr<Orvex::TextField> m_subject;
    Orvex::RefPtr<Orvex::TextView> m_body;
    Orvex::RefPtr<Orvex::Switch> m_isHTML;
    Orvex::RefPtr<Orvex::Button> m_send;
};
