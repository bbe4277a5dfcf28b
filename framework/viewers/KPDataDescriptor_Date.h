#pragma once

#include "viewers/KPDataDescriptor.h"

namespace Orvex {
class DateFormatter;
}

// Dates (type 21): shown only, in the long date and time styles of the current locale.
class KPDataDescriptor_Date final : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptor_Date, KPDataDescriptor)
public:
    KPDataDescriptor_Date();
    ~KPDataDescriptor_Date() override;

    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;

private:
    std::unique_ptr<Orvex::DateFormatter> m_dateFormatter;
};
