#pragma once

#include "engine/KPTask.h"

// Load Events: event value holders from calendar-item identifiers (a text or a list of texts), without
// reading the store. Load Reminders makes reminder holders.
class KPTask_LoadEvents : public KPTask {
    ORVEX_OBJECT(KPTask_LoadEvents, KPTask)
public:
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::RefPtr<Orvex::Set> accessRequired() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String descriptionMarkup() const override;

    virtual int32_t calendarEntityTypeAccess() const { return 3; }
    virtual Orvex::String entityWord() const { return "events"; }
    virtual Orvex::Value createValueHolder(const Orvex::String& identifier) const;
    virtual const Orvex::ClassInfo& itemClass() const;
};
