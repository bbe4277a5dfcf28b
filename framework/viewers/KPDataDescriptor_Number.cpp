/*
 * Reads typed text as a number and reports it as created or edited data. Opening the editor and
 * storing the index are inherited from the text descriptor; this class changes how the text is
 * understood and how the value looks. numberForText finds where the number ends and converts just
 * that stretch, to a 64-bit integer where possible and to a double otherwise.
 */
#include "viewers/KPDataDescriptor_Number.h"

#include "viewers/KPTextViewController.h"
#include "runtime/ClassBuilder.h"
#include "runtime/NumberText.h"
#include "services/KPBundleImage.h"
#include <cctype>
#include <charconv>
#include <string>
#include <string_view>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_Number)

Value KPDataDescriptor_Number::numberForText(const String& text)
{
    // The decimal number the text starts with, after white space: a sign, digits with a point, an
    // exponent. Words ("nan", "inf") and "0x" prefixes are no number.
    std::string utf8 = text.utf8();
    size_t start = utf8.find_first_not_of(" \t\n\r");
    if (start == std::string::npos)
        return Value(int64_t(0));
    size_t end = start;
    auto digitsFrom = [&](size_t at) {
        // The cast matters because bytes of non-ASCII text can be negative as char, which
        // std::isdigit does not accept.
        while (at < utf8.size() && std::isdigit(static_cast<unsigned char>(utf8[at])))
            ++at;
        return at;
    };
    if (end < utf8.size() && (utf8[end] == '+' || utf8[end] == '-'))
        ++end;
    size_t integerEnd = digitsFrom(end);
    size_t numberEnd = integerEnd;
    bool whole = integerEnd > end;
    if (numberEnd < utf8.size() && utf8[numberEnd] == '.') {
        size_t fractionEnd = digitsFrom(numberEnd + 1);
        // A point needs a digit on at least one side: "5." and ".5" count, a lone "." does not. A
        // point that counts makes the result a double, even for "5.".
        if (whole || fractionEnd > numberEnd + 1) {
            numberEnd = fractionEnd;
            whole = false;
        }
    }
    if (numberEnd == integerEnd && integerEnd == end)
        return Value(int64_t(0));
    if (numberEnd < utf8.size() && (utf8[numberEnd] == 'e' || utf8[numberEnd] == 'E')) {
        size_t exponent = numberEnd + 1;
        if (exponent < utf8.size() && (utf8[exponent] == '+' || utf8[exponent] == '-'))
            ++exponent;
        // An exponent without digits is left out, so "12e+" is read as the integer 12, while
        // "12e3" becomes the double 12000.
        if (size_t exponentEnd = digitsFrom(exponent); exponentEnd > exponent) {
            numberEnd = exponentEnd;
            whole = false;
        }
    }
    std::string_view number(utf8.data() + start, numberEnd - start);
    if (whole) {
        // Whole numbers exactly, as 64-bit integers, while they fit.
        int64_t integer = 0;
        // std::from_chars accepts a minus sign but no plus sign. Its range error leads on to the
        // double below, as for 9223372036854775808, one more than the largest 64-bit integer.
        const char* first = number.data() + (number.front() == '+' ? 1 : 0);
        if (auto [last, error] = std::from_chars(first, number.data() + number.size(), integer); error == std::errc())
            return Value(integer);
    }
    return Value(NumberText::parseDouble(number));
}

void KPDataDescriptor_Number::initWithDataType(int64_t type)
{
    // Goes past the text descriptor's own version, which would set the name "Text".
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

void KPDataDescriptor_Number::textViewControllerFinished(KPTextViewController& screen, bool saved)
{
    if (!saved)
        return;
    // Text without a leading number is still reported, as 0.
    Value number = numberForText(screen.text());
    if (screen.isNew())
        reportCreated(number);
    else
        reportEdited(number, m_dataIndex, true);
}
