/*
 * Classifies single code points, answering for ASCII by plain comparison where a Unicode category
 * is needed and asking the shared UnicodeLibrary for the rest.
 */
#include "text/CharacterSets.h"

#include "runtime/UnicodeLibrary.h"

namespace Orvex::CharacterSets {

bool isWhitespace(char32_t c)
{
    // Tab needs naming because its category is control, not space separator. The no-break space
    // U+00A0 does count, through the category below.
    if (c < 0x80)
        return c == ' ' || c == '\t';
    return UnicodeLibrary::shared().charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isNewline(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhitespaceOrNewline(char32_t c)
{
    return isWhitespace(c) || isNewline(c);
}

bool isControl(char32_t c)
{
    if (c < 0x20 || c == 0x7F)
        return true;
    if (c < 0x80)
        return false;
    auto type = UnicodeLibrary::shared().charType(static_cast<UChar32>(c));
    // Format characters are invisible ones such as the zero-width joiner U+200D.
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

bool isDecimalDigit(char32_t c)
{
    if (c < 0x80)
        return c >= '0' && c <= '9';
    return UnicodeLibrary::shared().charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
}

bool isAlphanumeric(char32_t c)
{
    if (c < 0x80)
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    constexpr uint32_t letters = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;
    // U_MASK turns the category number into one bit, so a single AND tests all the letter, mark
    // and number categories. A combining accent such as U+0301 therefore counts.
    return (U_MASK(UnicodeLibrary::shared().charType(static_cast<UChar32>(c))) & letters) != 0;
}

} // namespace Orvex::CharacterSets
