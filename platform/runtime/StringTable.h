#pragma once

#include "runtime/String.h"
#include <string_view>

namespace Orvex {

// The process's table of static texts. Record keys, class names and other short texts repeat in every
// record of every document; made once and shared by all readers without reference counting, they cost
// neither an allocation nor a count per use. Outside data chooses what is added, so the table takes a
// fixed number of texts and no more, and only part of that for texts other than keys; lookups never
// take a lock.
class StringTable {
public:
    static constexpr size_t maximumLength = 32;
    static constexpr size_t maximumCount = 8192;
    static constexpr size_t maximumValueCount = maximumCount / 2;

    enum class Use : uint8_t { Key, Value };

    // The static text of these Latin-1 bytes (at most `maximumLength`), added on first sight while the
    // table has room for this use; a null String otherwise.
    static String latin1(std::string_view bytes, Use);
    // The same for UTF-16 text (at most `maximumLength` units), which may reach beyond Latin-1.
    static String units(std::u16string_view, Use);
};

} // namespace Orvex
