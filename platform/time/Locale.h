#pragma once

#include "runtime/String.h"
#include <vector>

namespace Orvex {

// The user's language and region settings, read from the environment at each call so that a change is
// seen at once: LANGUAGE (a ":"-separated list), then LC_ALL, LC_MESSAGES and LANG.
namespace Locale {

// The user's preferred languages in the platform's form ("de-DE", "en"), first preferred first; never
// empty ("en" when nothing usable is set, as for the "C" and "POSIX" locales).
std::vector<String> preferredLanguages();
// The identifier of the user's locale for formats ("de_DE"), from LC_ALL, LC_TIME or LANG; "en_US" by default.
String currentIdentifier();
// The region of the user's locale ("DE" for "de_DE"), upper-cased; empty when the locale names none.
String regionCode();

// Whether the user's locale measures in metric units (the platform's "uses metric system"): NO only
// for the regions that measure distances in miles and feet by CLDR's data (the United States,
// Liberia, Myanmar).
bool usesMetricSystem();

// Every locale the platform has data for, as identifiers ("de_DE", "fr", "zh_Hant_TW"), each once, in no
// particular order.
std::vector<String> availableIdentifiers();
// The language code of an identifier ("de" for "de_DE" or "de-DE").
String languageCode(const String& identifier);
// The names of an identifier's language and country, written in the language of `displayIdentifier`;
// empty when the identifier has none.
String displayLanguage(const String& identifier, const String& displayIdentifier);
String displayCountry(const String& identifier, const String& displayIdentifier);

} // namespace Locale
} // namespace Orvex
