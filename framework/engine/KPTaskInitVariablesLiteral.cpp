#include "engine/KPTaskInitVariablesLiteral.h"

#include "model/KPJSONSerializer.h"
#include "runtime/NumberText.h"
#include "utilities/NSStringExtended.h"
#include <cfloat>
#include <cerrno>
#include <cmath>
#include <cstdlib>

using namespace Orvex;

namespace KPTaskInitVariablesLiteral {

// The number when the text is exactly the form a plain number formatter writes for it: an optional
// minus, digits without leading zeros, and an optional fraction without trailing zeros.
static Value plainNumber(const String& text)
{
    if (text.isEmpty() || text.length() > 40 || !text.isASCII())
        return {};
    std::string digits = text.utf8();
    size_t i = digits[0] == '-' ? 1 : 0;
    size_t integerStart = i;
    while (i < digits.size() && std::isdigit(static_cast<unsigned char>(digits[i])))
        ++i;
    size_t integerLength = i - integerStart;
    if (!integerLength || (integerLength > 1 && digits[integerStart] == '0'))
        return {};
    bool hasFraction = i < digits.size();
    if (hasFraction) {
        if (digits[i] != '.' || i + 1 == digits.size() || digits.back() == '0')
            return {};
        for (size_t j = i + 1; j < digits.size(); ++j) {
            if (!std::isdigit(static_cast<unsigned char>(digits[j])))
                return {};
        }
    }
    errno = 0;
    if (!hasFraction) {
        long long number = std::strtoll(digits.c_str(), nullptr, 10);
        if (errno || (number == 0 && digits[0] == '-'))
            return {};
        if (number >= INT32_MIN && number <= INT32_MAX)
            return Value(static_cast<int32_t>(number));
        return Value(static_cast<int64_t>(number));
    }
    double number = NumberText::parseDouble(digits);
    // Too many digits after the point read as zero or a subnormal, which the literal does not mean.
    if (!std::isfinite(number) || (number == 0 && digits.find_first_of("123456789") != std::string::npos)
        || (number != 0 && std::fabs(number) < DBL_MIN))
        return {};
    return Value(number);
}

Value objectForValue(const String& text, const Value& defaultValue)
{
    String literal = NSStringExtended::trim(text);
    if (literal.startsWith("\"")) {
        String inner = literal.substring(1);
        if (inner.endsWith("\""))
            inner = inner.substring(0, inner.length() - 1);
        return inner;
    }
    if ((literal.startsWith("[") && literal.endsWith("]")) || (literal.startsWith("{") && literal.endsWith("}")))
        // Plain data: written values never rebuild stored objects ("$class$" records stay dictionaries).
        return KPJSONSerializer().deSerializeFromUTF8(literal.utf8(), true);
    if (Value number = plainNumber(literal))
        return number;
    return defaultValue;
}

} // namespace KPTaskInitVariablesLiteral
