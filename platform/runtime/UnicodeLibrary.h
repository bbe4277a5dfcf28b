#pragma once

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace Orvex {

// The calls into ICU's common library that the runtime's strings and the character sets make for text
// beyond ASCII, opened at the first such text (modules/SystemLibrary.h) rather than linked: a program that
// links the platform layer alone and handles ASCII text (the share extension) never loads ICU. Where the
// framework links ICU, the library is found loaded.
struct UnicodeLibrary {
    decltype(&::u_strToUpper) strToUpper { nullptr };
    decltype(&::u_strToLower) strToLower { nullptr };
    decltype(&::u_strCaseCompare) strCaseCompare { nullptr };
    decltype(&::u_isUWhiteSpace) isUWhiteSpace { nullptr };
    decltype(&::u_charType) charType { nullptr };

    // Loaded at the first call of the process. Without ICU no text can be handled, so a library that
    // cannot be loaded ends the process with the reason, as a missing linked library would.
    static const UnicodeLibrary& shared();
};

} // namespace Orvex
