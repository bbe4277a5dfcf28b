/*
 * Turns token budgets into lengths in code units and leaves the cutting to
 * NSStringExtended::clippedString.
 */
#include "utilities/NSStringAITokens.h"

#include "utilities/NSStringExtended.h"

using Orvex::String;

namespace NSStringAITokens {

static constexpr uint32_t unitsPerToken = 4;

// For 4096 tokens the full limit is 16384 units and the safe one 12288.
static String clipToTokens(const String& text, uint32_t tokens, bool safe)
{
    uint32_t units = tokens * unitsPerToken;
    // Dividing first is exact, because units is always a multiple of 4, and keeps the intermediate
    // small.
    return NSStringExtended::clippedString(text, safe ? units / 4 * 3 : units);
}

String clippedString4kTokens(const String& text)
{
    return clipToTokens(text, 4096, false);
}
String clippedString4kSafeTokens(const String& text)
{
    return clipToTokens(text, 4096, true);
}
String clippedString8kTokens(const String& text)
{
    return clipToTokens(text, 8192, false);
}
String clippedString8kSafeTokens(const String& text)
{
    return clipToTokens(text, 8192, true);
}
String clippedString16kTokens(const String& text)
{
    return clipToTokens(text, 16384, false);
}
String clippedString16kSafeTokens(const String& text)
{
    return clipToTokens(text, 16384, true);
}
String clippedString32kTokens(const String& text)
{
    return clipToTokens(text, 32768, false);
}
String clippedString32kSafeTokens(const String& text)
{
    return clipToTokens(text, 32768, true);
}

// Seven units count as 1 token, three as 0.
uint32_t tokenCount(const String& text)
{
    return static_cast<uint32_t>(text.length() / unitsPerToken);
}

} // namespace NSStringAITokens
