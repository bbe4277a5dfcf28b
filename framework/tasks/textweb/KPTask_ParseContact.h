#pragma once

#include "engine/KPTask.h"

class KPContact;

// Parse Contact: a contact from free text such as a mail signature: addresses, links, e-mail addresses
// and phone numbers by extraction, each labelled by the word before it, then a company line and a
// person's name from what is left. The whole text becomes the contact's note.
class KPTask_ParseContact final : public KPTask {
    ORVEX_OBJECT(KPTask_ParseContact, KPTask)
public:
    // A new contact, or null when nothing was recognised.
    static Orvex::RefPtr<KPContact> parseContact(const Orvex::String& text);
    static const std::vector<Orvex::String>& companySuffixes();
    static const std::vector<Orvex::String>& namePrefixes();
    static bool isCompanyName(const Orvex::String& line);
    static bool isPersonName(const Orvex::String& line);
    static bool isPersonNamePrefix(const Orvex::String& word);
    static void assignFirstLastNames(KPContact&, const Orvex::String& name);
    // The last word before the value on the last line holding it, without punctuation, blanks and
    // digits; null when that leaves nothing.
    static Orvex::String labelForValue(const Orvex::String& value, const Orvex::String& contactData);

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String descriptionMarkup() const override;
};
