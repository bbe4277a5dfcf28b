#pragma once

#include "engine/KPTask.h"

// Extract Data: the dates, addresses, links or phone numbers of its input's text. The extraction is a
// service of its own (`extractData`) for link conversion, mail, calls and contact parsing.
class KPTask_ExtractData final : public KPTask {
    ORVEX_OBJECT(KPTask_ExtractData, KPTask)
public:
    KPTask_ExtractData();

    // The values of the kinds in the checking-type mask in text order: dates, KPAddress values (with
    // street-only addresses completed by the city-only address after them when the mask is
    // addresses alone), URLs and phone number texts. An empty text gives an empty list.
    static Orvex::RefPtr<Orvex::Array> extractData(const Orvex::String& text, uint64_t dataType, bool extractMultipleData);

    const Orvex::String& dataType() const { return m_dataType; }
    void setDataType(Orvex::String name) { setField<&KPTask_ExtractData::m_dataType>(std::move(name)); }
    const Orvex::String& dataTypeVariable() const { return m_dataTypeVariable; }
    void setDataTypeVariable(Orvex::String name) { setField<&KPTask_ExtractData::m_dataTypeVariable>(std::move(name)); }
    bool extractMultipleData() const { return m_extractMultipleData; }
    void setExtractMultipleData(bool value) { setField<&KPTask_ExtractData::m_extractMultipleData>(value); }
    // The kind's name for this run: the variable's value (its first element for a list), else `dataType`.
    Orvex::String resolveDataType() const;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    bool isValid() const override;
    Orvex::String descriptionMarkup() const override;

private:
    Orvex::String m_dataType;
    Orvex::String m_dataTypeVariable;
    bool m_extractMultipleData { false };
};
