// The number format reader: any format text with numbers of every kind gives a bounded text, never a crash.
#include "utilities/NSNumberExtended.h"
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace Orvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 9)
        return 0;
    uint64_t bits;
    std::memcpy(&bits, data + 1, sizeof bits);
    Value number;
    switch (data[0] % 5) {
    case 0:
        number = Value(static_cast<bool>(bits & 1));
        break;
    case 1:
        number = Value(static_cast<int32_t>(bits));
        break;
    case 2:
        number = Value(static_cast<int64_t>(bits));
        break;
    case 3: {
        float value;
        std::memcpy(&value, &bits, sizeof value);
        number = Value(value);
        break;
    }
    default: {
        double value;
        std::memcpy(&value, &bits, sizeof value);
        number = Value(value);
        break;
    }
    }
    String format(std::string_view(reinterpret_cast<const char*>(data + 9), size - 9));
    String text = NSNumberExtended::descriptionWithFormat(number, format);
    // The literal text, a capped conversion (4096 wide, 1024 decimals after up to 309 digits), nothing more.
    if (text.length() > format.length() + 4096 + 1400)
        std::abort();
    return 0;
}
