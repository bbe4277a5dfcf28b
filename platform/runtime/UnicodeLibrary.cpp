/*
 * Fills one process-wide set of ICU function pointers by looking up versioned symbol names in the
 * libicuuc whose version matches the headers.
 */
#include "runtime/UnicodeLibrary.h"

#include "modules/SystemLibrary.h"
#include <unistd.h>
#include <unicode/uvernum.h>

namespace Orvex {

namespace {

// ICU's names carry its version ("u_charType_72"), as its headers rename them.
#define ORVEX_ICU_TEXT(text) #text
// The extra macro level lets ICU's own renaming expand first, so the text becomes "u_charType_72"
// rather than the bare name.
#define ORVEX_ICU_NAME(name) ORVEX_ICU_TEXT(name)

} // namespace

const UnicodeLibrary& UnicodeLibrary::shared()
{
    // A function-local static, so threads that arrive together wait for one load.
    static const LoadedLibrary<UnicodeLibrary> loaded = loadLibrary<UnicodeLibrary>(
        "libicuuc.so." U_ICU_VERSION_SHORT, "Texts", [](SystemLibrary& library, UnicodeLibrary& calls) {
            library.bind(ORVEX_ICU_NAME(u_strToUpper), calls.strToUpper);
            library.bind(ORVEX_ICU_NAME(u_strToLower), calls.strToLower);
            library.bind(ORVEX_ICU_NAME(u_strCaseCompare), calls.strCaseCompare);
            library.bind(ORVEX_ICU_NAME(u_isUWhiteSpace), calls.isUWhiteSpace);
            library.bind(ORVEX_ICU_NAME(u_charType), calls.charType);
        });
    if (!loaded.failure.isNull())
        _exit(127);
    return loaded.calls;
}

} // namespace Orvex
