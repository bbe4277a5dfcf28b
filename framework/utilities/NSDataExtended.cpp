#include "utilities/NSDataExtended.h"

#include "runtime/Dictionary.h"
#include "runtime/Log.h"

using namespace Orvex;

namespace NSDataExtended {

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no truncated sequence.
bool isValidUTF8(std::string_view bytes)
{
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        char32_t cp;
        char32_t minimum;
        if (c >= 0xC2 && c <= 0xDF)
            extra = 1, cp = c & 0x1F, minimum = 0x80;
        else if ((c & 0xF0) == 0xE0)
            extra = 2, cp = c & 0x0F, minimum = 0x800;
        else if (c >= 0xF0 && c <= 0xF4)
            extra = 3, cp = c & 0x07, minimum = 0x10000;
        else
            return false;
        if (i + extra >= n)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

String asString(const Data& data)
{
    std::string_view bytes = data.asStringView();
    if (!isValidUTF8(bytes))
        return {};
    return String(bytes);
}

} // namespace NSDataExtended
