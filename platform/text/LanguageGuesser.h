#pragma once

#include "runtime/String.h"

namespace Orvex {

// The language a text is most likely written in, as a BCP 47 code ("en", "de", "zh-Hant"), through
// CLD2, which is loaded at the first guess (libcld2.so.0); null when no guess can be made or the
// library is missing.
namespace LanguageGuesser {
String bestLanguage(const String& text);
// Whether guesses can be made here; the reason in `why` when not.
bool isAvailable(String* why = nullptr);
} // namespace LanguageGuesser

} // namespace Orvex
