#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"
#include <cstdint>
#include <functional>

namespace Orvex {
class Array;
class Set;
class Value;
} // namespace Orvex

// The kinds of access that tasks declare they need and that the user grants per action: the numbers
// 0 ("Location") to 13 ("Camera"), and custom account ids (texts) for the accounts users build.
class KPActionAccess final {
public:
    KPActionAccess() = delete;

    enum Kind : int64_t {
        Location = 0,
        Photos = 1,
        Contacts = 2,
        Calendar = 3,
        Reminders = 4,
        Web = 5,
        Dropbox = 6,
        Evernote = 7,
        Microphone = 8,
        LocalFiles = 9,
        FTP = 10,
        GoogleDrive = 11,
        MicrosoftOneDrive = 12,
        Camera = 13,
    };

    // The numbers 0 to 13 in order.
    static Orvex::RefPtr<Orvex::Array> accessAll();
    // The display name of a kind; null for a number outside the table.
    static Orvex::String accessName(int64_t kind);
    // Names of numbers and texts of other values, sorted by plain text comparison; numbers outside the
    // table have no name and are left out.
    static Orvex::RefPtr<Orvex::Array> accessNames(const Orvex::Array&);
    // A number's name (null outside the table); any other value is a custom account id, named by the
    // account's display name, else by the id itself, else "<UNKNOWN>" when the id is empty.
    static Orvex::String accessNameForObject(const Orvex::Value&);

    // Appends to missing every required value that granted does not hold; YES when nothing is missing.
    static bool checkAccessGranted(const Orvex::Set* required, const Orvex::Array* granted, Orvex::Array& missing);

    // The custom accounts live in a layer above this one, which installs how to name one by id here when
    // it loads (a null answer when no account has the id). Without a provider ids are shown as they are.
    using AccountNameProvider = std::function<Orvex::String(const Orvex::String& accountID)>;
    static void setCustomAccountNameProvider(AccountNameProvider);
};
