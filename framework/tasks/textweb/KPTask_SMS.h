#pragma once

#include "tasks/textweb/KPTask_Messaging.h"

// SMS: sends a text message to the recipients by a link: the messaging link ("sms:") of the desktop
// (there is no telephony here, so the platform's message composer cannot send), WhatsApp after the
// number is looked up in the address book, or GV Connect.
class KPTask_SMS final : public KPTask_Messaging {
    ORVEX_OBJECT(KPTask_SMS, KPTask_Messaging)
public:
    static size_t smsTypeCount();
    // The template of the kind, with "%@" for the number and then the text; null for 0 and unknown kinds.
    static Orvex::String smsTypeUrl(int64_t smsType);
    // "iPhone / iMessages" for 0, else the app directory's name of the template's app; null when the
    // directory does not know it.
    static Orvex::String smsTypeName(int64_t smsType);
    // Without " ", "(", ")", "-", ",", "_", "." and no-break spaces.
    static Orvex::String cleanPhoneNumber(const Orvex::String&);
    // The address-book record number (decimal text) of the person with that cleaned number, through a
    // cache kept for the life of the process; null when nobody has it.
    static Orvex::String recordIdentifierForPhoneNumber(const Orvex::String& cleanedNumber);
    static void clearRecordIdentifierCache();
    // The message composer of the platform can send text messages; never here.
    static bool canSendText() { return false; }

    int64_t smsType() const { return m_smsType; }
    void setSmsType(int64_t type) { setField<&KPTask_SMS::m_smsType>(type); }
    const Orvex::String& smsTypeVariable() const { return m_smsTypeVariable; }
    void setSmsTypeVariable(Orvex::String name) { setField<&KPTask_SMS::m_smsTypeVariable>(std::move(name)); }
    // The kind for this run: the variable's whole number when it is 0 to 2, else the stored kind.
    int64_t smartSMSType() const;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String displayTitle() const override;
    Orvex::String shortDisplayTitle() const override { return "SMS"; }
    Orvex::String messagingTypeName() const override;
    Orvex::String decorationAppUID() const override;

private:
    KPTaskResult performMessageLink(KPRuntimeActionContext&);
    KPTaskResult performGVConnect(KPRuntimeActionContext&);
    KPTaskResult performWhatsApp(KPRuntimeActionContext&);
    // The numbers and message the input gives when the task leaves them empty.
    void fillFromInput(Orvex::String& number, Orvex::String& message, bool cleaned);

    int64_t m_smsType { 0 };
    Orvex::String m_smsTypeVariable;
};
