#pragma once

#include "net/URL.h"
#include "runtime/Date.h"
#include "runtime/String.h"
#include "text/DateDetector.h"
#include <cstdint>
#include <vector>

namespace Orvex {

// Finds data in free text, as the platform's data detector does, by our own rules: dates (through
// DateDetector), postal addresses (a numbered street line with a "City, ST 12345" or "12345 City"
// line after it, or either alone when it stands out), links ("scheme://", "www." hosts and e-mail
// addresses), phone numbers (through libphonenumber in the phone number module: runs of seven digits
// or more that it takes for possible numbers, read as numbers of the telephone locale's territory when
// they lack a country code) and transit information (flight numbers after "flight"). Best effort: the forms
// that count are the ones listed here.
class DataDetector final {
public:
    // The platform's checking-type bits.
    enum Type : uint64_t { Date = 8, Address = 16, Link = 32, PhoneNumber = 2048, TransitInformation = 4096 };

    struct AddressComponents {
        String street;
        String city;
        String state;
        String zip;
        String country;
    };
    struct Match {
        uint64_t type { 0 };
        size_t location { 0 };
        size_t length { 0 };
        Orvex::Date date;
        RefPtr<URL> url;
        String phoneNumber;
        AddressComponents address;
    };

    // The matches of the asked types in text order; where matches of two types overlap, the one that
    // starts first (the longer at one position) is kept.
    static std::vector<Match> matches(const String& text, uint64_t types, const DateDetector::Options& = {});

    // Whether phone numbers can be found (the phone number module is there); if not, why.
    static bool canDetectPhoneNumbers(String* reason = nullptr);
};

} // namespace Orvex
