// Reads arbitrary bytes as JSON. Whatever reads must write, read back to an equal value, and write
// again to the same text, compact and pretty.
#include "serialization/JSONReader.h"
#include "serialization/JSONWriter.h"
#include <cstdint>
#include <cstdlib>

using namespace Orvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    SerializationError error;
    JSONReadOptions options;
    options.requireContainer = size && data[0] & 1;
    Value value = JSONReader::read(input, &error, options);
    if (value.isNil()) {
        if (error.message.isEmpty() || error.offset > size)
            abort();
        return 0;
    }
    for (bool prettyPrint : { false, true }) {
        auto text = JSONWriter::write(value, prettyPrint, &error);
        if (!text)
            abort();
        Value back = JSONReader::read(*text);
        if (back.isNil() || !back.isEqual(value))
            abort();
        auto again = JSONWriter::write(back, prettyPrint);
        if (!again || *again != *text)
            abort();
    }
    return 0;
}
