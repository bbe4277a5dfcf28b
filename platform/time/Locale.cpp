#include "time/Locale.h"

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

} // namespace Orvex::Locale
