/*
 * Finds where to cut a text by walking ICU's character boundaries and keeping the last one within
 * the limit, or by a plain surrogate check when ICU gives no iterator.
 */
#include "text/GraphemeClusters.h"

#include <unicode/ubrk.h>

namespace Orvex::GraphemeClusters {

size_t prefixLength(const String& text, size_t maxUnits)
{
    auto units = text.view();
    if (units.size() <= maxUnits)
        return units.size();
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* iterator = ubrk_open(UBRK_CHARACTER, nullptr, reinterpret_cast<const UChar*>(units.data()),
        static_cast<int32_t>(units.size()), &status);
    if (U_FAILURE(status) || !iterator) {
        // Without the break rules, at least a surrogate pair stays whole.
        size_t cut = maxUnits;
        if (cut > 0 && (units[cut - 1] & 0xFC00) == 0xD800)
            --cut;
        return cut;
    }
    size_t cut = 0;
    for (int32_t boundary = ubrk_next(iterator); boundary != UBRK_DONE; boundary = ubrk_next(iterator)) {
        if (size_t(boundary) > maxUnits) {
            // No boundary fitted, so the first cluster is kept whole: a four-unit flag emoji with
            // a limit of 2 gives 4.
            if (cut == 0)
                cut = size_t(boundary);
            break;
        }
        cut = size_t(boundary);
    }
    ubrk_close(iterator);
    return cut;
}

} // namespace Orvex::GraphemeClusters
