/*
 * Converts text to percent escapes and back, guided by bit sets of the ASCII characters that may
 * stand as they are. Each standard set is built on first use and then shared. percentEncode() and
 * percentDecode() work on plain bytes and do not check for UTF-8; the String functions wrap them,
 * refusing unpaired surrogates before encoding and invalid UTF-8 after decoding.
 */
#include "net/URLCharacterSet.h"

#include "text/UTF8.h"

namespace Orvex {

namespace {

constexpr std::string_view alphanumerics = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

URLCharacterSet standardSet(std::string_view punctuation)
{
    return URLCharacterSet(std::string(alphanumerics) + std::string(punctuation));
}

// Answers -1 for anything but a hex digit, which no valid value of 0 to 15 can be mistaken for.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool hasUnpairedSurrogate(std::u16string_view units)
{
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return true;
            // Steps over the low half of a valid pair, which would otherwise be taken for a lone
            // one on the next turn.
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

} // namespace

URLCharacterSet::URLCharacterSet(std::string_view allowed)
{
    for (char c : allowed) {
        // char may be signed, so the cast comes before the comparison; a negative value would pass
        // as below 128 and then index far outside the 128 bits.
        if (static_cast<unsigned char>(c) < 128)
            m_allowed.set(static_cast<unsigned char>(c));
    }
}

URLCharacterSet URLCharacterSet::removing(std::string_view characters) const
{
    // Changes a copy, so the shared standard sets stay as they are.
    URLCharacterSet result = *this;
    for (char c : characters) {
        if (static_cast<unsigned char>(c) < 128)
            result.m_allowed.reset(static_cast<unsigned char>(c));
    }
    return result;
}

const URLCharacterSet& URLCharacterSet::urlUserAllowed()
{
    static const URLCharacterSet set = standardSet("-._~!$&'()*+,;=");
    return set;
}

const URLCharacterSet& URLCharacterSet::urlPasswordAllowed()
{
    static const URLCharacterSet set = standardSet("-._~!$&'()*+,;=");
    return set;
}

const URLCharacterSet& URLCharacterSet::urlHostAllowed()
{
    // ":", "[" and "]" are kept for IPv6 addresses such as "[::1]".
    static const URLCharacterSet set = standardSet("-._~!$&'()*+,;=:[]");
    return set;
}

const URLCharacterSet& URLCharacterSet::urlPathAllowed()
{
    // No ";": the platform still treats it as the old parameter delimiter of a path.
    static const URLCharacterSet set = standardSet("-._~!$&'()*+,=:@/");
    return set;
}

const URLCharacterSet& URLCharacterSet::urlQueryAllowed()
{
    static const URLCharacterSet set = standardSet("-._~!$&'()*+,;=:@/?");
    return set;
}

const URLCharacterSet& URLCharacterSet::urlFragmentAllowed()
{
    static const URLCharacterSet set = standardSet("-._~!$&'()*+,;=:@/?");
    return set;
}

// Works byte by byte, so a character of several bytes gives several escapes: "é" is C3 A9 and
// becomes "%C3%A9". The standard sets leave out "%", so text that is already encoded gets encoded
// again: "%20" becomes "%2520".
std::string percentEncode(std::string_view utf8, const URLCharacterSet& allowed)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        auto byte = static_cast<unsigned char>(c);
        if (allowed.contains(byte)) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 15]);
        }
    }
    return out;
}

// On false, decoded still holds what came before the bad escape, so callers must discard it.
bool percentDecode(std::string_view text, std::string& decoded)
{
    decoded.clear();
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded.push_back(text[i]);
            continue;
        }
        // Two characters must follow the "%": in "%4" index 0 + 2 reaches the size 2, and the text
        // is refused.
        if (i + 2 >= text.size())
            return false;
        int high = hexValue(text[i + 1]);
        int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        decoded.push_back(static_cast<char>(high * 16 + low));
        // Skips the two digits, so decoded output is not scanned again: "%2541" gives "%41", not
        // "A".
        i += 2;
    }
    return true;
}

String addingPercentEncoding(const String& text, const URLCharacterSet& allowed)
{
    if (text.isNull() || hasUnpairedSurrogate(text.view()))
        return {};
    return String(percentEncode(text.utf8(), allowed));
}

String removingPercentEncoding(const String& text)
{
    if (text.isNull())
        return {};
    std::string decoded;
    if (!percentDecode(text.utf8(), decoded) || !UTF8::isValid(decoded))
        return {};
    return String(decoded);
}

} // namespace Orvex
