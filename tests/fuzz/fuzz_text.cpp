// Text from anywhere reaches the text services: each must give a defined answer for any input, and the
// search ranges must lie inside the text.

#include "crypto/Base64.h"
#include "text/DateDetector.h"
#include "text/MathExpression.h"
#include "text/TextSearch.h"
#include "text/UTF8.h"
#include "text/Wildcard.h"
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace Orvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    UTF8::decodeStrict(bytes);
    Base64::decode(bytes, Base64::Decoding::Strict);
    Base64::decode(bytes, Base64::Decoding::IgnoreUnknownCharacters);

    // The bytes as UTF-16 units (unpaired surrogates included); a zero unit separates text and needle.
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i + 1 < size; i += 2)
        units[i / 2] = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    std::u16string_view all(units);
    size_t zero = all.find(u'\0');
    std::u16string_view text = all.substr(0, zero);
    std::u16string_view needle = zero == std::u16string_view::npos ? std::u16string_view() : all.substr(zero + 1);

    MathExpression::evaluate(all);
    Wildcard::matches(text, needle);

    TextSearch search(text, needle);
    size_t previousEnd = 0;
    while (auto range = search.next()) {
        if (range->location < previousEnd || range->end() > text.size() || range->length == 0)
            std::abort();
        previousEnd = range->end();
    }
    if (auto last = TextSearch::last(text, needle); last && last->end() > text.size())
        std::abort();
    TextSearch::hasPrefix(text, needle);

    if (text.size() <= 256) {
        DateDetector::Options options;
        options.locale = "en_US";
        options.timeZone = "UTC";
        options.now = Date(0);
        if (auto match = DateDetector::firstMatch(text, options); match && match->location + match->length > text.size())
            std::abort();
    }
    return 0;
}
