#pragma once

#include "engine/KPTask.h"

inline constexpr const char* TASK_PROP_IMPORT_VCARD_STORE_CONTACTS = "storeContacts";

// Import vCard: the contacts of a vCard text (the "vCard" setting, else the input), stored as new
// contacts once the person agrees, or handed on as contact values.
class KPTask_ImportVCard final : public KPTask {
    ORVEX_OBJECT(KPTask_ImportVCard, KPTask)
public:
    bool storeContacts() const { return m_storeContacts; }
    void setStoreContacts(bool value) { setField<&KPTask_ImportVCard::m_storeContacts>(value); }

    // The text, without blanks and line ends around it, starts with "BEGIN:VCARD" and ends with
    // "END:VCARD".
    static bool isVCard(const Orvex::String&);

    void initializeNewTask(int64_t tasksType) override;
    void loadStarted() override { m_storeContacts = true; }
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::RefPtr<Orvex::Set> accessRequired() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String mandatoryMessage() const override { return "Input is not a valid vCard"; }
    Orvex::String descriptionMarkup() const override;

private:
    Orvex::String sourceText(KPRuntimeActionContext&);
    void importContacts(KPRuntimeActionContext&, const Orvex::String& text);

    bool m_storeContacts { true };
};
