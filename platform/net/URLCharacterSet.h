#pragma once

#include "runtime/String.h"
#include <bitset>
#include <string_view>

namespace Orvex {

// The ASCII characters that percent-encoding leaves alone ("NSCharacterSet" as the URL methods use it).
// Every other character, and every non-ASCII one, is written as %XX escapes of its UTF-8 bytes.
class URLCharacterSet {
public:
    explicit URLCharacterSet(std::string_view allowed = {});

    // The platform's standard sets.
    static const URLCharacterSet& urlUserAllowed();
    static const URLCharacterSet& urlPasswordAllowed();
    static const URLCharacterSet& urlHostAllowed();
    static const URLCharacterSet& urlPathAllowed();
    static const URLCharacterSet& urlQueryAllowed();
    static const URLCharacterSet& urlFragmentAllowed();

    bool contains(char32_t character) const { return character < 128 && m_allowed.test(character); }
    URLCharacterSet removing(std::string_view characters) const;

private:
    std::bitset<128> m_allowed;
};

// The text with every character outside the set percent-encoded (upper-case hex digits); the null
// String for the null String or a text holding an unpaired surrogate, which has no UTF-8 form.
String addingPercentEncoding(const String& text, const URLCharacterSet& allowed);
// The text with its %XX escapes decoded as UTF-8; the null String when an escape is malformed or the
// bytes are not UTF-8. "+" stays "+".
String removingPercentEncoding(const String& text);

// The same two on UTF-8 bytes, for the URL parser: decoding answers false on malformed input.
std::string percentEncode(std::string_view utf8, const URLCharacterSet& allowed);
bool percentDecode(std::string_view text, std::string& decoded);

} // namespace Orvex
