/*
 * Derives the user's languages, format locale and region from environment variables. The first
 * variable of a list that is set and not empty decides alone; its value is cut down to a bare tag,
 * and an English default stands in when nothing remains. The region is picked out of the same
 * identifier that formats use, so the two agree as long as the environment stays the same.
 */
#include "time/Locale.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace Orvex::Locale {

namespace {

// "de_DE.UTF-8@euro" -> "de_DE"; nothing for the "C" and "POSIX" locales and malformed names.
std::string languageTag(std::string_view name)
{
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX")
        return {};
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok)
            return {};
    }
    return std::string(name);
}

// A variable set to an empty text counts as unset. The choice is made before the value is checked,
// so LC_ALL=C hides a usable LANG and leads to the default.
std::string firstSet(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return {};
}

String platformForm(std::string tag)
{
    for (char& c : tag) {
        if (c == '_')
            c = '-';
    }
    return String(tag);
}

} // namespace

std::vector<String> preferredLanguages()
{
    std::vector<String> languages;
    std::string locale = languageTag(firstSet({ "LC_ALL", "LC_MESSAGES", "LANG" }));
    // LANGUAGE only counts with a real locale, as for the C library's message catalogues.
    if (!locale.empty()) {
        std::string list = firstSet({ "LANGUAGE" });
        std::string_view rest = list;
        // Entries keep their order, and unusable ones are skipped: "de_AT::C:fr" gives "de-AT" and
        // "fr". The last entry has no colon, which empties the rest and ends the loop.
        while (!rest.empty()) {
            size_t colon = rest.find(':');
            std::string tag = languageTag(rest.substr(0, colon));
            if (!tag.empty())
                languages.push_back(platformForm(tag));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
        if (languages.empty())
            languages.push_back(platformForm(locale));
    }
    if (languages.empty())
        languages.push_back("en");
    return languages;
}

String currentIdentifier()
{
    std::string tag = languageTag(firstSet({ "LC_ALL", "LC_TIME", "LANG" }));
    return tag.empty() ? String("en_US") : String(tag);
}

String regionCode()
{
    // The region is the first subtag after the language that is two letters or three digits
    // ("zh_Hant_TW" -> "TW", "es_419" -> "419").
    std::string identifier = currentIdentifier().utf8();
    std::string_view rest = identifier;
    size_t separator = rest.find_first_of("_-");
    // The subtag is tested before the separator is looked at again, so the last one, which has no
    // separator after it, is still checked.
    while (separator != std::string_view::npos) {
        rest = rest.substr(separator + 1);
        separator = rest.find_first_of("_-");
        std::string_view subtag = rest.substr(0, separator);
        bool letters = subtag.size() == 2 && std::isalpha(static_cast<unsigned char>(subtag[0]))
            && std::isalpha(static_cast<unsigned char>(subtag[1]));
        bool digits = subtag.size() == 3
            && std::all_of(subtag.begin(), subtag.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (letters || digits) {
            std::string code(subtag);
            for (char& c : code)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return String(code);
        }
    }
    return String::empty();
}

} // namespace Orvex::Locale
