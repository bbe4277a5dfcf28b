#pragma once

#include <string>

namespace Orvex {
class Window;
}

namespace OrvexTest {

// Compares the window, rendered at scale 2, with the PNG "<folder>/<name>.png" of the source tree
// (folder relative to it, such as "tests/ui/golden"). Rendering is deterministic (DejaVu fonts, no
// hinting), so the tolerance only absorbs anti-aliasing differences between cairo and pango versions.
// ORVEX_UPDATE_GOLDEN=1 (scripts/update-golden) writes the image instead.
void expectMatchesGolden(Orvex::Window&, const std::string& folder, const std::string& name);

} // namespace OrvexTest
