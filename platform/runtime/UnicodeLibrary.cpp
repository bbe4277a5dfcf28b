#include "runtime/UnicodeLibrary.h"

#include "modules/SystemLibrary.h"
#include <unistd.h>
#include <unicode/uvernum.h>

namespace Orvex {

namespace {

// ICU's names carry its version ("u_charType_72"), as its headers rename them.
#define ORVEX_ICU_TEXT(text) #text
#define ORVEX_ICU_NAME(name) ORVEX_ICU_TEXT(name)

} // namespace

const UnicodeLibrary& UnicodeLibrary::shared()
{
    static const UnicodeLibrary calls = [] {
        UnicodeLibrary result;
        SystemLibrary library("libicuuc.so." U_ICU_VERSION_SHORT, "Texts");
        library.bind(ORVEX_ICU_NAME(u_strToUpper), result.strToUpper);
        library.bind(ORVEX_ICU_NAME(u_strToLower), result.strToLower);
        library.bind(ORVEX_ICU_NAME(u_strCaseCompare), result.strCaseCompare);
        library.bind(ORVEX_ICU_NAME(u_isUWhiteSpace), result.isUWhiteSpace);
        library.bind(ORVEX_ICU_NAME(u_charType), result.charType);
        if (!library.finish().isNull())
            _exit(127);
        return result;
    }();
    return calls;
}

} // namespace Orvex
