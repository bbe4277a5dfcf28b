#pragma once

#include "modules/ModuleLoader.h"
#include <cstddef>
#include <string_view>
#include <vector>

namespace Orvex {

// What the phone number module (libphonenumber) offers; see modules/ModuleLoader.h.
struct PhoneNumberModule {
    static constexpr ModuleLoader::Description description { "liborvex-phone.so", "orvexPhoneNumberModule", 1, "Phone numbers" };

    struct Span {
        size_t location { 0 };
        size_t length { 0 };
    };

    int version { 0 };
    // The numbers libphonenumber accepts as possible in `text` (UTF-16), in text order, numbers without a
    // country code read as numbers of `region` (two letters).
    std::vector<Span> (*findPhoneNumbers)(std::u16string_view text, const char* region) { nullptr };
};

} // namespace Orvex
