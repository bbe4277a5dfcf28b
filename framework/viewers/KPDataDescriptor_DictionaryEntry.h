#pragma once

#include "viewers/KPDataDescriptorProxy.h"

// A dictionary entry presented through the presenter of its value: the first value seen chooses that
// presenter for every later call.
class KPDataDescriptor_DictionaryEntry final : public KPDataDescriptorProxy {
    ORVEX_OBJECT(KPDataDescriptor_DictionaryEntry, KPDataDescriptorProxy)
public:
    KPDataDescriptor_DictionaryEntry() = default;

    Orvex::Value data(const Orvex::Value&) override;
    void obtainDataDescriptor(const Orvex::Value&) override;

    // "\"key\" = title" when the value has a subtitle, else the key.
    Orvex::String titleForData(const Orvex::Value&) override;
    // The value's subtitle, else its title.
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
};
