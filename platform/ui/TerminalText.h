#pragma once

#include "runtime/String.h"
#include <string>

namespace Orvex::TerminalText {

enum class LineBreaks : uint8_t { Kept, Shown };

// The text as UTF-8 for a terminal, its control characters made visible: texts on screens may come
// from outside (a caller's name, a page's title), and escape sequences in them could clear the screen
// or fake the choices. C0 controls and DEL are shown in caret notation ("^[", "^?"), the others (C1,
// direction overrides and other format characters) as "<U+009B>". Tabs stay, line breaks stay where
// the text may span lines, and the joiners that emoji and scripts need stay.
std::string visible(const String&, LineBreaks);

} // namespace Orvex::TerminalText
