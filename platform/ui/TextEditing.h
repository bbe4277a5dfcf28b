#pragma once

#include "runtime/String.h"
#include "ui/TextRange.h"
#include <optional>

namespace Orvex {

// What text fields and text views share in editing UTF-16 text: ranges never split a surrogate pair.
namespace TextEditing {

// The range clamped to the text and widened to whole surrogate pairs.
TextRange clampSelection(const String&, TextRange);
// What a backspace removes: the selection, else the character before the caret; none at the start.
std::optional<TextRange> deletionRange(const String&, TextRange selection);

} // namespace TextEditing
} // namespace Orvex
