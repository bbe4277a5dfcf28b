/*
 * Keeps a moment as seconds from the reference date, together with a picker mode and a formatter
 * style, and turns the three into text. Equality and hash read the moment alone; mode and style
 * shape only the formatter's output. The formatter lives in a mutable field and is made on first
 * need, so const calls such as description() may create and reconfigure it. Setters touch it only
 * once it exists. clone() carries moment, mode and style, while store() leaves the style out.
 */
#include "utilities/KPDate.h"

#include "runtime/ClassBuilder.h"
#include <functional>

using namespace Orvex;

// Written out rather than through ORVEX_DEFINE_CLASS: the runtime superclass is the date class, which
// has no C++ class of its own.
ClassInfo& KPDate::staticClass()
{
    static NeverDestroyed<ClassInfo> info("KPDate", &Classes::NSDate(), factoryFor<KPDate>(), [](ClassInfo& declared) {
        ClassBuilder<KPDate> b(declared);
        b.property<&KPDate::timeIntervalSinceReferenceDate, &KPDate::setTimeInterval>("timeInterval");
        b.property<&KPDate::datePickerMode, &KPDate::setDatePickerMode>("datePickerMode");
        b.property<&KPDate::formatterStyle, &KPDate::setFormatterStyle>("formatterStyle");
        b.conforms(KPSerializableProtocols::serializable);
    });
    return info;
}
ORVEX_REGISTER_CLASS(KPDate, "KPDate", &KPDate::staticClass)

namespace {

// Styles above 4 become None instead of being cast unchecked. The type is unsigned, so a negative
// number converted to it also lands above 4.
DateFormatter::Style styleFor(uint64_t style)
{
    return style <= 4 ? static_cast<DateFormatter::Style>(style) : DateFormatter::Style::None;
}

} // namespace

KPDate::KPDate() : m_timeInterval(Date::now().timeIntervalSinceReferenceDate())
{
}

KPDate::KPDate(double timeIntervalSinceReferenceDate) : m_timeInterval(timeIntervalSinceReferenceDate)
{
}

KPDate::KPDate(Date date, int64_t datePickerMode)
    : m_timeInterval(date.timeIntervalSinceReferenceDate())
    , m_datePickerMode(datePickerMode)
{
}

RefPtr<KPDate> KPDate::dateWithDate(Date date)
{
    // Goes through the one-argument constructor, so mode and style keep their defaults, 2 and 1.
    return make<KPDate>(date.timeIntervalSinceReferenceDate());
}

RefPtr<KPDate> KPDate::dateWithDate(Date date, int64_t datePickerMode)
{
    return make<KPDate>(date, datePickerMode);
}

RefPtr<KPDate> KPDate::date(int64_t datePickerMode)
{
    return make<KPDate>(Date::now(), datePickerMode);
}

void KPDate::setDatePickerMode(int64_t mode)
{
    if (mode == m_datePickerMode)
        return;
    m_datePickerMode = mode;
    if (m_dateFormatter)
        setUpFormatter();
}

void KPDate::setFormatterStyle(uint64_t style)
{
    if (style == m_formatterStyle)
        return;
    m_formatterStyle = style;
    if (m_dateFormatter)
        setUpFormatter();
}

// Needs m_dateFormatter to exist already. With mode 1 and style 1 the date part gets style 1 and
// the time part None; CountDownTimer matches neither test, so both parts become None.
void KPDate::setUpFormatter() const
{
    DateFormatter::Style style = styleFor(m_formatterStyle);
    bool showsDay = m_datePickerMode == DateOnly || m_datePickerMode == DateAndTime;
    bool showsTime = m_datePickerMode == Time || m_datePickerMode == DateAndTime;
    m_dateFormatter->setDateStyle(showsDay ? style : DateFormatter::Style::None);
    m_dateFormatter->setTimeStyle(showsTime ? style : DateFormatter::Style::None);
}

DateFormatter& KPDate::dateFormatter() const
{
    if (!m_dateFormatter)
        m_dateFormatter = std::make_unique<DateFormatter>();
    // Callers get a mutable reference, so date and time styles they changed on it are put back
    // here at the next call.
    setUpFormatter();
    return *m_dateFormatter;
}

RefPtr<Object> KPDate::clone() const
{
    // The formatter is not shared with the copy, which makes its own when first asked.
    auto copy = make<KPDate>(m_timeInterval);
    copy->m_datePickerMode = m_datePickerMode;
    copy->m_formatterStyle = m_formatterStyle;
    return copy;
}

RefPtr<Dictionary> KPDate::store(const Value&) const
{
    auto record = Dictionary::create();
    record->set("$class$", className());
    record->set("timeInterval", m_timeInterval);
    // Stored as a 32-bit number, as the record format has it.
    record->set("datePickerMode", static_cast<int32_t>(m_datePickerMode));
    return record;
}

bool KPDate::isEqual(const Object& other) const
{
    if (this == &other)
        return true;
    // The exact class check is what makes the cast below valid.
    if (!other.isMemberOf(staticClass()))
        return false;
    return m_timeInterval == static_cast<const KPDate&>(other).m_timeInterval;
}

size_t KPDate::hash() const
{
    // Hashes the same field that isEqual compares, so equal dates share a hash even when their
    // modes differ.
    return std::hash<double>()(m_timeInterval);
}

String KPDate::description() const
{
    return dateFormatter().string(toDate());
}
