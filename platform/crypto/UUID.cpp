#include "crypto/UUID.h"

#include "core/CurrentProcess.h"
#include <array>
#include <cerrno>
#include <cstring>
#include <random>
#include <sys/random.h>

namespace Orvex::UUID {

namespace {

void fillFromKernel(uint8_t* data, size_t size)
{
    size_t filled = 0;
    while (filled < size) {
        ssize_t got = getrandom(data + filled, size - filled, 0);
        if (got > 0) {
            filled += static_cast<size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // No kernel entropy interface: fall back to the library's source rather than fail. It is made
        // here, not kept per thread: a generator's state in thread-local storage is set up by every
        // thread the process starts.
        std::random_device device;
        for (; filled < size; ++filled)
            data[filled] = static_cast<uint8_t>(device());
    }
}

// Loading a store makes a uid for every task it reads; one kernel call per uid was a tenth of the load.
// The pool is per thread and refilled after fork(), so parent and child never hand out the same bytes.
struct RandomPool {
    std::array<uint8_t, 512> bytes {};
    size_t used { bytes.size() };
    pid_t owner { 0 };
};

} // namespace

UUID::Bytes randomBytes()
{
    thread_local RandomPool pool;
    Bytes bytes;
    pid_t current = CurrentProcess::id();
    if (pool.owner != current || pool.used + bytes.size() > pool.bytes.size()) {
        fillFromKernel(pool.bytes.data(), pool.bytes.size());
        pool.used = 0;
        pool.owner = current;
    }
    std::memcpy(bytes.data(), pool.bytes.data() + pool.used, bytes.size());
    // Handed-out bytes are not kept in memory longer than needed.
    std::memset(pool.bytes.data() + pool.used, 0, bytes.size());
    pool.used += bytes.size();
    bytes[6] = (bytes[6] & 0x0F) | 0x40; // version 4
    bytes[8] = (bytes[8] & 0x3F) | 0x80; // RFC 4122 variant
    return bytes;
}

String string(const Bytes& bytes)
{
    // Written straight into the text's own buffer: every task a store reads or a run copies gets one.
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    char16_t* out = nullptr;
    String text = String::createUninitialized(36, out);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *out++ = u'-';
        *out++ = digits[bytes[i] >> 4];
        *out++ = digits[bytes[i] & 15];
    }
    return text;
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
