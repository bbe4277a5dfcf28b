#pragma once

#include "engine/KPTask.h"

// Export vCard: one vCard text (version 3.0) of the contacts of its input, in their order.
class KPTask_ExportVCard final : public KPTask {
    ORVEX_OBJECT(KPTask_ExportVCard, KPTask)
public:
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::RefPtr<Orvex::Set> accessRequired() const override;
    Orvex::String descriptionMarkup() const override;

private:
    void exportContacts(KPRuntimeActionContext&);
};
