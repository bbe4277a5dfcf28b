#include "crypto/UUID.h"

#include <cerrno>
#include <random>
#include <sys/random.h>

namespace Orvex::UUID {

UUID::Bytes randomBytes()
{
    Bytes bytes;
    size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got > 0) {
            filled += static_cast<size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // No kernel entropy interface: fall back to the library's generator rather than fail.
        thread_local std::mt19937_64 generator { std::random_device {}() };
        for (; filled < bytes.size(); ++filled)
            bytes[filled] = static_cast<uint8_t>(generator());
    }
    bytes[6] = (bytes[6] & 0x0F) | 0x40; // version 4
    bytes[8] = (bytes[8] & 0x3F) | 0x80; // RFC 4122 variant
    return bytes;
}

String string(const Bytes& bytes)
{
    static const char16_t digits[] = u"0123456789ABCDEF";
    std::u16string out;
    out.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out.push_back(u'-');
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return String(std::move(out));
}

String createString()
{
    return string(randomBytes());
}

bool isUUIDShaped(const String& text)
{
    auto units = text.view();
    if (units.size() != 36)
        return false;
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t c = units[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

} // namespace Orvex::UUID
