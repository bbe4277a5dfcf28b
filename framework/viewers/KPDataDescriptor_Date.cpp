/*
 * Presents a date as a single text, using a formatter that is built on the first title and reused
 * afterwards.
 */
#include "viewers/KPDataDescriptor_Date.h"

#include "runtime/ClassBuilder.h"
#include "services/KPBundleImage.h"
#include "time/DateFormatter.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_Date)

KPDataDescriptor_Date::KPDataDescriptor_Date() = default;
// Defined here, where DateFormatter is complete; the header only forward-declares it, and the
// unique_ptr needs the full type to delete it.
KPDataDescriptor_Date::~KPDataDescriptor_Date() = default;

const ClassInfo& KPDataDescriptor_Date::dataClass() const
{
    return *ClassInfo::named("NSDate");
}

String KPDataDescriptor_Date::titleForData(const Value& value)
{
    if (!m_dateFormatter) {
        m_dateFormatter = std::make_unique<DateFormatter>();
        m_dateFormatter->setDateStyle(DateFormatter::Style::Long);
        m_dateFormatter->setTimeStyle(DateFormatter::Style::Long);
    }
    return m_dateFormatter->string(value.date());
}

RefPtr<Image> KPDataDescriptor_Date::thumbnailForData(const Value&)
{
    return KPBundleImage::named("date");
}
