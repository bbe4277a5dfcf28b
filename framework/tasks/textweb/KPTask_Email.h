#pragma once

#include "tasks/textweb/KPTask_Messaging.h"

enum class KPMailComposeResult;

// Email: composes a mail in the mail composer, filled from the task and its input (recipients, copies,
// subject, body, HTML flag, attachments), and waits until the person sends, saves or cancels it.
class KPTask_Email final : public KPTask_Messaging {
    ORVEX_OBJECT(KPTask_Email, KPTask_Messaging)
public:
    // The e-mail addresses of a value: a list's first element's (all, joined by ",", unless single), a
    // contact's first e-mail, a group's recipients, else the "mailto" links found in its text.
    static Orvex::String emailForValue(const Orvex::Value&, bool singleEmail);
    // Sends one mail outside any workflow: a throw-away action of one E-mail task, queued on the
    // performer with the parent; the completion gets the run's result.
    static void sendEmailTo(const Orvex::String& to, const Orvex::String& subject, const Orvex::String& body, bool isHtml,
        const Orvex::RefPtr<Orvex::Object>& parent, std::function<void(int64_t result)> completion);
    // The task's result for the composer's outcome: only a sent mail succeeds.
    static KPTaskResult resultForComposeResult(KPMailComposeResult);

    const Orvex::String& cc() const { return m_cc; }
    void setCc(Orvex::String text) { setField<&KPTask_Email::m_cc>(std::move(text)); }
    const Orvex::String& bcc() const { return m_bcc; }
    void setBcc(Orvex::String text) { setField<&KPTask_Email::m_bcc>(std::move(text)); }
    const Orvex::String& subject() const { return m_subject; }
    void setSubject(Orvex::String text) { setField<&KPTask_Email::m_subject>(std::move(text)); }
    bool isHTML() const { return m_isHTML; }
    void setIsHTML(bool value) { setField<&KPTask_Email::m_isHTML>(value); }

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    void cleanupAfterPerform() override;
    Orvex::String shortDisplayTitle() const override { return "Send email"; }
    Orvex::String decorationAppUID() const override { return "apple-mail"; }
    Orvex::String dslStatementWithIndentLevel(size_t indentLevel) const override;

private:
    Orvex::String m_cc;
    Orvex::String m_bcc;
    Orvex::String m_subject;
    bool m_isHTML { false };
    size_t m_attachmentCount { 0 };
};
