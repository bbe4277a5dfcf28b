#pragma once

#include "runtime/String.h"
#include <cstdint>

// Clipping text to the budgets of language models, reckoning a token as 4 code units; each "Safe" budget
// is three quarters of the full one. Every clip ends in "…" when it cuts.
namespace NSStringAITokens {
Orvex::String clippedString4kTokens(const Orvex::String&);
Orvex::String clippedString4kSafeTokens(const Orvex::String&);
Orvex::String clippedString8kTokens(const Orvex::String&);
Orvex::String clippedString8kSafeTokens(const Orvex::String&);
Orvex::String clippedString16kTokens(const Orvex::String&);
Orvex::String clippedString16kSafeTokens(const Orvex::String&);
Orvex::String clippedString32kTokens(const Orvex::String&);
Orvex::String clippedString32kSafeTokens(const Orvex::String&);
// The estimated token count: the length divided by 4, rounded down.
uint32_t tokenCount(const Orvex::String&);
} // namespace NSStringAITokens
