#pragma once

#include "core/RefPtr.h"
#include <cstddef>
#include <string>

namespace Orvex {
class Image;
class Window;
}

namespace OrvexTest {

// How a rendering differs from its golden image. Rendering is deterministic (DejaVu fonts, no hinting),
// so only anti-aliasing may vary between cairo and pango versions: a pixel on an edge (of either image)
// whose channels moved by no more than half their range, as a changed coverage moves them. Any other
// difference (a glyph, a star, a word, a colour of a surface) does not match.
struct GoldenDifference {
    // Pixels whose channels moved perceptibly (by more than 24) within what anti-aliasing varies.
    size_t antiAliased { 0 };
    // Pixels that moved perceptibly in any other way.
    size_t changed { 0 };
    size_t total { 0 };
    bool matches() const { return changed == 0 && antiAliased <= total / 2000; }
};
GoldenDifference compareWithGolden(const Orvex::Image& rendered, const Orvex::Image& golden);

// The window rendered at scale 2, as the golden images are.
Orvex::RefPtr<Orvex::Image> renderForGolden(Orvex::Window&);
// The PNG "<folder>/<name>.png" of the source tree (folder relative to it, such as "tests/ui/golden");
// null when there is none.
Orvex::RefPtr<Orvex::Image> storedGolden(const std::string& folder, const std::string& name);

// Compares the window, rendered at scale 2, with its stored golden image.
// ORVEX_UPDATE_GOLDEN=1 (scripts/update-golden) writes the image instead.
void expectMatchesGolden(Orvex::Window&, const std::string& folder, const std::string& name);
// The same for an image drawn elsewhere (a program's PNG, drawn at scale 2).
void expectImageMatchesGolden(const Orvex::Image&, const std::string& folder, const std::string& name);

} // namespace OrvexTest
