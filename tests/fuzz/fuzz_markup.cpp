// Tagged markup carries user values unescaped: any text must render without fault, with runs that
// cover the result exactly and a result no longer than the input.

#include "text/MarkupRenderer.h"
#include <cstdint>
#include <cstdlib>

using namespace Orvex;

// Renders the fuzzer's bytes as markup against one fixed style book, then checks the length of the
// result and walks its runs in order. A broken rule calls abort, which the fuzzer records as a
// crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, so the book is built on the first input only and later inputs share it.
    static const StyleBook book {
        { "body",
            [] {
                TextAttributes style;
                style.font = Font::named("HelveticaNeue", 16);
                return style;
            }() },
        { "b",
            [] {
                TextAttributes style;
                style.font = Font::named("HelveticaNeue-Bold", 16);
                return style;
            }() },
        { "var",
            [] {
                TextAttributes style;
                style.foregroundColor = Color::create(0, 0, 0.5, 1);
                return style;
            }() },
        { "-",
            [] {
                TextAttributes style;
                style.strikethrough = TextAttributes::Strikethrough::Single;
                return style;
            }() },
    };
    String markup(std::string_view(reinterpret_cast<const char*>(data), size));
    auto styled = MarkupRenderer::render(markup, book);
    if (styled->length() > markup.length())
        std::abort();
    size_t covered = 0;
    for (const auto& run : styled->runs()) {
        // A gap, an overlap or an empty run aborts: after runs (0, 3) and (3, 2), the next must
        // start at 5.
        if (run.location != covered || !run.length)
            std::abort();
        covered += run.length;
    }
    // The loop can't see runs that stop short of the end or pass it; an empty result with no runs
    // passes as 0 equals 0.
    if (covered != styled->length())
        std::abort();
    return 0;
}
