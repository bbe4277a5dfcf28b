// The locale list and display names, from ICU's data.

#include "time/ICUSupport.h"
#include "time/Locale.h"
#include <unicode/locid.h>
#include <unicode/ulocdata.h>
#include <unordered_set>

namespace Orvex::Locale {

namespace {

// ICU separates subtags with underscores, so the platform's "de-DE" becomes "de_DE" first. Both
// forms therefore give the same locale in the functions below.
icu::Locale icuLocaleForIdentifier(const String& identifier)
{
    std::string name = identifier.utf8();
    for (char& c : name) {
        if (c == '-')
            c = '_';
    }
    return icu::Locale::createFromName(name.c_str());
}

} // namespace

bool usesMetricSystem()
{
    std::string name = currentIdentifier().utf8();
    UErrorCode status = U_ZERO_ERROR;
    UMeasurementSystem system = ulocdata_getMeasurementSystem(name.c_str(), &status);
    // Only UMS_US counts as not metric. ICU's separate value for the United Kingdom therefore
    // gives true, and so does a failed lookup.
    return U_FAILURE(status) || system != UMS_US;
}

std::vector<String> availableIdentifiers()
{
    int32_t count = 0;
    const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
    std::vector<String> identifiers;
    std::unordered_set<std::string> seen;
    for (int32_t i = 0; i < count; ++i) {
        std::string name = locales[i].getName();
        // The insertion into the set reports whether the name is new, which keeps each identifier
        // once and in ICU's order.
        if (!name.empty() && seen.insert(name).second)
            identifiers.emplace_back(name);
    }
    return identifiers;
}

String languageCode(const String& identifier)
{
    return String(icuLocaleForIdentifier(identifier).getLanguage());
}

String displayLanguage(const String& identifier, const String& displayIdentifier)
{
    icu::UnicodeString name;
    icuLocaleForIdentifier(identifier).getDisplayLanguage(icuLocaleForIdentifier(displayIdentifier), name);
    return ICU::string(name);
}

String displayCountry(const String& identifier, const String& displayIdentifier)
{
    icu::Locale locale = icuLocaleForIdentifier(identifier);
    // An identifier such as "fr" has no country and is answered here, before the display locale is
    // built.
    if (!*locale.getCountry())
        return String::empty();
    icu::UnicodeString name;
    locale.getDisplayCountry(icuLocaleForIdentifier(displayIdentifier), name);
    return ICU::string(name);
}

} // namespace Orvex::Locale
