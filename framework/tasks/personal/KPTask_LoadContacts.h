#pragma once

#include "engine/KPTask.h"

// Load Contacts: contact value holders from contact identifiers (a text or a list of texts), without
// reading the store.
class KPTask_LoadContacts final : public KPTask {
    ORVEX_OBJECT(KPTask_LoadContacts, KPTask)
public:
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::RefPtr<Orvex::Set> accessRequired() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String descriptionMarkup() const override;

    static Orvex::Value createValueHolder(const Orvex::String& identifier);
};
