#pragma once

#include "engine/KPTask.h"

// Parse XML: the XML document of its input as nested dictionaries (KPXMLDictionary's form).
class KPTask_ParseXML final : public KPTask {
    ORVEX_OBJECT(KPTask_ParseXML, KPTask)
public:
    KPTask_ParseXML() = default;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
};
