// Reads arbitrary bytes as JSON. Whatever reads must write, read back to an equal value, and write
// again to the same text, compact and pretty. Reading two members of an object fails where reading the
// whole fails, with the same error where it is an object, and gives those members as the whole has them.
#include "runtime/Dictionary.h"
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
    SerializationError membersError;
    Value members = JSONReader::readMembers(input, { "a", "name" }, &membersError, options);
    if (value.isDictionary()) {
        auto* whole = value.asDictionary();
        auto* some = members.asDictionary();
        if (!some || some->count() != (whole->get("a") ? 1u : 0u) + (whole->get("name") ? 1u : 0u))
            abort();
        for (const char* key : { "a", "name" }) {
            if (whole->get(key) && !whole->get(key).isEqual(some->get(key)))
                abort();
        }
    } else if (value.isNil()) {
        // An object that fails fails the same way; a document that is no object fails as soon as that shows.
        std::string_view text = input.starts_with("\xEF\xBB\xBF") ? input.substr(3) : input;
        size_t first = text.find_first_not_of(" \t\r\n");
        bool isObject = first != std::string_view::npos && text[first] == '{';
        if (!members.isNil() || (isObject && (membersError.message != error.message || membersError.offset != error.offset)))
            abort();
    }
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
