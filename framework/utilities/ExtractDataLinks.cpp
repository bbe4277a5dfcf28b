#include "utilities/ExtractDataLinks.h"

#include <string>
#include <string_view>

using namespace Orvex;

namespace ExtractDataLinks {

namespace {

bool isLetter(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}
bool isSchemeCharacter(char16_t c)
{
    return isLetter(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
}
bool isAddressCharacter(char16_t c)
{
    return isLetter(c) || isDigit(c) || c == '.' || c == '-' || c == '_' || c == '+' || c == '%';
}
bool isLinkCharacter(char16_t c)
{
    if (c <= ' ' || c == 0x7f)
        return false;
    for (char16_t excluded : std::u16string_view(u"<>\"{}|\\^`"))
        if (c == excluded)
            return false;
    return c < 0x80;
}
bool isTrailingPunctuation(char16_t c)
{
    return std::u16string_view(u".,;:!?'\")]").find(c) != std::u16string_view::npos;
}

size_t linkEnd(std::u16string_view text, size_t from)
{
    size_t end = from;
    while (end < text.size() && isLinkCharacter(text[end]))
        ++end;
    while (end > from && isTrailingPunctuation(text[end - 1]))
        --end;
    return end;
}

// The caller writes blanks as "%20" before asking, so an escaped blank ends a word too.
bool isWordBoundaryBefore(std::u16string_view text, size_t position)
{
    if (position == 0)
        return true;
    char16_t previous = text[position - 1];
    return !isLinkCharacter(previous) || previous == '(' || (position >= 3 && text.substr(position - 3, 3) == u"%20");
}

RefPtr<URL> parsed(std::u16string_view link, const char* prefix = "")
{
    return URL::create(String(prefix) + String(link));
}

} // namespace

RefPtr<URL> firstLink(const String& text)
{
    std::u16string_view units = text.view();
    for (size_t i = 0; i < units.size(); ++i) {
        // "scheme://": the scheme runs back from the colon to a letter after a non-scheme character.
        if (units.substr(i, 3) == u"://" && i > 0) {
            size_t start = i;
            while (start > 0 && isSchemeCharacter(units[start - 1]))
                --start;
            while (start < i && !isLetter(units[start]))
                ++start;
            size_t end = linkEnd(units, i + 3);
            if (start < i && end > i + 3) {
                if (auto url = parsed(units.substr(start, end - start)))
                    return url;
            }
            continue;
        }
        if (isWordBoundaryBefore(units, i) && (units.substr(i, 4) == u"www." || units.substr(i, 4) == u"WWW.")) {
            size_t end = linkEnd(units, i);
            if (end > i + 4) {
                if (auto url = parsed(units.substr(i, end - i), "http://"))
                    return url;
            }
            continue;
        }
        if (units[i] == '@' && i > 0 && isAddressCharacter(units[i - 1])) {
            size_t start = i;
            while (start > 0 && isAddressCharacter(units[start - 1]) && !isWordBoundaryBefore(units, start))
                --start;
            size_t end = i + 1;
            while (end < units.size()
                && (isLetter(units[end]) || isDigit(units[end]) || units[end] == '.' || units[end] == '-'))
                ++end;
            while (end > i + 1 && units[end - 1] == '.')
                --end;
            std::u16string_view host = units.substr(i + 1, end - i - 1);
            size_t dot = host.rfind(u'.');
            // Needs a name before the last dot and at least two characters after it: "a.co" gives
            // 4 - 1 = 3 and passes, "a.c" gives 2 and does not.
            if (dot != std::u16string_view::npos && dot > 0 && host.size() - dot > 2) {
                if (auto url = parsed(units.substr(start, end - start), "mailto:"))
                    return url;
            }
        }
    }
    return nullptr;
}

} // namespace ExtractDataLinks
