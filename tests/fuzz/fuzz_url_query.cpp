// The URL and query readers and the query builder: any text must give a defined result, packed values
// must come back unchanged, and a value added to a query must read back as it was given.

#include "runtime/Dictionary.h"
#include "utilities/NSURLExtended.h"
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace Orvex;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The documents folder of the local-file checks, away from the user's own.
    setenv("ORVEX_HOME", ORVEX_FUZZ_DATA_FOLDER, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    size_t split = bytes.find('\n');
    String text(bytes.substr(0, split));
    String value
        = String::empty() + String(split == std::string_view::npos ? std::string_view() : bytes.substr(split + 1));
    // Texts that survive a trip through UTF-8 unchanged: the ones a link can carry.
    bool clean = String(value.utf8()) == value;

    NSURLExtended::queryDictionary(text, true);
    NSURLExtended::decodeValue(text);
    NSURLExtended::urlForValue(Value(text));

    String packed = NSURLExtended::encodeValue(value);
    if (clean && NSURLExtended::decodeValue(packed) != value)
        __builtin_trap();

    RefPtr<URL> url = URL::create(text);
    if (!url)
        return 0;
    NSURLExtended::decodedQueryDictionary(*url);
    NSURLExtended::fragmentDictionary(*url);
    NSURLExtended::isXCallbackURL(*url);
    NSURLExtended::emailAddress(*url);
    NSURLExtended::isLocalFileURL(*url);
    NSURLExtended::localFileRelativeURL(*url);
    if (auto absolute = NSURLExtended::localFileAbsoluteURL(*url)) {
        if (!NSURLExtended::isLocalFileURL(*absolute))
            __builtin_trap();
    }

    auto added = Dictionary::create({ { "k", value }, { "packed", packed } });
    if (auto reply = NSURLExtended::urlByAddingQuery(*url, *added)) {
        auto query = NSURLExtended::decodedQueryDictionary(*reply);
        if (!query)
            __builtin_trap();
        // Read back with unpacking, so a value that is itself packed comes back unpacked.
        if (clean
            && (query->get("k") != Value(NSURLExtended::decodeValue(value)) || query->get("packed") != Value(value)))
            __builtin_trap();
    }
    return 0;
}
