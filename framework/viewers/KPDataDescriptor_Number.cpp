#include "viewers/KPDataDescriptor_Number.h"

#include "viewers/KPTextViewController.h"
#include "runtime/ClassBuilder.h"
#include "runtime/NumberText.h"
#include "services/KPBundleImage.h"
#include "utilities/NSStringExtended.h"
#include <charconv>
#include <cmath>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_Number)

Value KPDataDescriptor_Number::numberForText(const String& text)
{
    std::string utf8 = NSStringExtended::trim(text).utf8();
    if (utf8.empty())
        return {};
    const char* begin = utf8.data();
    const char* end = begin + utf8.size();
    int64_t integer = 0;
    if (auto [last, error] = std::from_chars(begin, end, integer); error == std::errc() && last == end)
        return Value(integer);
    // Decimal digits only: no hexadecimal, "inf" or "nan" texts.
    for (char c : utf8) {
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return {};
    }
    size_t consumed = 0;
    double number = NumberText::parseDouble(utf8, &consumed);
    if (consumed != utf8.size() || !std::isfinite(number))
        return {};
    return Value(number);
}

void KPDataDescriptor_Number::initWithDataType(int64_t type)
{
    KPDataDescriptor::initWithDataType(type);
    setDataDescriptorTypeName("Number");
}

const ClassInfo& KPDataDescriptor_Number::dataClass() const
{
    return *ClassInfo::named("NSNumber");
}

String KPDataDescriptor_Number::titleForData(const Value& value)
{
    return value.description();
}

RefPtr<Image> KPDataDescriptor_Number::thumbnailForData(const Value&)
{
    return KPBundleImage::named("calculator");
}

String KPDataDescriptor_Number::textViewControllerCheckText(KPTextViewController&, const String& text)
{
    if (NSStringExtended::trim(text).isEmpty())
        return "Number must be specified";
    if (!numberForText(text))
        return "Number is invalid";
    return {};
}

void KPDataDescriptor_Number::textViewControllerFinished(KPTextViewController& screen, bool saved)
{
    if (!saved)
        return;
    // A text that is no number was refused by the check; one that slipped past it reports nothing.
    Value number = numberForText(screen.text());
    if (!number)
        return;
    if (screen.isNew())
        reportCreated(number);
    else
        reportEdited(number, m_dataIndex, true);
}
