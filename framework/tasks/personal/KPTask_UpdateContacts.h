#pragma once

#include "engine/KPTask.h"

// Update Contacts: writes the contacts of its input back to the store (a stored contact is changed in
// place, a new one added) and gives their holders.
class KPTask_UpdateContacts final : public KPTask {
    ORVEX_OBJECT(KPTask_UpdateContacts, KPTask)
public:
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::RefPtr<Orvex::Set> accessRequired() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String descriptionMarkup() const override;

private:
    void updateContacts(KPRuntimeActionContext&, const Orvex::Array& values);
};
