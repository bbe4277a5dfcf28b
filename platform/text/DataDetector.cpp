/*
 * Finds dates, addresses, links, phone numbers and flight numbers in a text. matches() runs a
 * finder for each requested type; they append to one shared list, with locations and lengths in
 * UTF-16 units of the whole text. The list is then sorted, and a match that overlaps one already
 * kept is dropped. Addresses are worked out line by line: cheap scans and word tests decide
 * whether a compiled pattern is run at all, and a match may take in the city and country lines
 * that follow.
 */
#include "text/DataDetector.h"

#include "modules/ModuleLoader.h"
#include "text/AddressScan.h"
#include "text/PhoneNumberModule.h"
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <unicode/regex.h>
#include <unicode/uchar.h>

namespace Orvex {

namespace {

bool isASCIILetter(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isASCIIDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}
bool isSchemeCharacter(char16_t c)
{
    return isASCIILetter(c) || isASCIIDigit(c) || c == '+' || c == '-' || c == '.';
}
bool isMailCharacter(char16_t c)
{
    return isASCIILetter(c) || isASCIIDigit(c) || c == '.' || c == '-' || c == '_' || c == '+' || c == '%';
}
// Printable ASCII without the characters listed below. A character outside ASCII ends a link, so
// text in another script written straight after it is not drawn in.
bool isLinkCharacter(char16_t c)
{
    if (c <= ' ' || c == 0x7f || c >= 0x80)
        return false;
    return std::u16string_view(u"<>\"{}|\\^`").find(c) == std::u16string_view::npos;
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

bool isWordStart(std::u16string_view text, size_t position)
{
    if (position == 0)
        return true;
    char16_t previous = text[position - 1];
    // An opening parenthesis and an escaped blank, "%20", are made of link characters, yet a new
    // word may start after them.
    return !isLinkCharacter(previous) || previous == '(' || (position >= 3 && text.substr(position - 3, 3) == u"%20");
}

void findLinks(const String& text, std::vector<DataDetector::Match>& out)
{
    std::u16string_view units = text.view();
    // The prefix goes into the URL only; location and length cover what stands in the text. False
    // means that no URL could be made, and the scan then goes on as if nothing had been found.
    auto add = [&](size_t start, size_t end, const char* prefix) -> bool {
        auto url = URL::create(String(prefix) + String(units.substr(start, end - start)));
        if (!url)
            return false;
        DataDetector::Match match;
        match.type = DataDetector::Link;
        match.location = start;
        match.length = end - start;
        match.url = url;
        out.push_back(std::move(match));
        return true;
    };
    // A link may not start inside the link before it; matches of other kinds in `out` are no concern here.
    size_t firstLink = out.size();
    auto overlapsLastLink = [&](size_t start) { return out.size() > firstLink && out.back().location + out.back().length > start; };
    size_t i = 0;
    while (i < units.size()) {
        if (units.substr(i, 3) == u"://" && i > 0) {
            size_t start = i;
            while (start > 0 && isSchemeCharacter(units[start - 1]))
                --start;
            while (start < i && !isASCIILetter(units[start]))
                ++start;
            size_t end = linkEnd(units, i + 3);
            bool overlaps = overlapsLastLink(start);
            if (start < i && end > i + 3 && !overlaps && add(start, end, "")) {
                i = end;
                continue;
            }
            i += 3;
            continue;
        }
        // No overlap test is needed here: the link starts at i, and i is moved to the end of each
        // link found.
        if ((units[i] == 'w' || units[i] == 'W') && (units.substr(i, 4) == u"www." || units.substr(i, 4) == u"WWW.") && isWordStart(units, i)) {
            size_t end = linkEnd(units, i);
            if (end > i + 4 && add(i, end, "http://")) {
                i = end;
                continue;
            }
        }
        if (units[i] == '@' && i > 0 && isMailCharacter(units[i - 1])) {
            size_t start = i;
            while (start > 0 && isMailCharacter(units[start - 1]) && !isWordStart(units, start))
                --start;
            size_t end = i + 1;
            while (end < units.size() && (isASCIILetter(units[end]) || isASCIIDigit(units[end]) || units[end] == '.' || units[end] == '-'))
                ++end;
            // A full stop that ends the sentence is not part of the host.
            while (end > i + 1 && units[end - 1] == '.')
                --end;
            std::u16string_view host = units.substr(i + 1, end - i - 1);
            size_t dot = host.rfind(u'.');
            bool overlaps = overlapsLastLink(start);
            // The host needs a dot that is not its first character and at least two characters
            // after the last one: "example.org" passes with 11 - 7 = 4, "b.c" fails with 3 - 1 =
            // 2.
            if (!overlaps && dot != std::u16string_view::npos && dot > 0 && host.size() - dot > 2 && add(start, end, "mailto:")) {
                i = end;
                continue;
            }
        }
        ++i;
    }
}

void findDates(const String& text, const DateDetector::Options& options, std::vector<DataDetector::Match>& out)
{
    for (const auto& found : DateDetector::matches(text.view(), options)) {
        DataDetector::Match match;
        match.type = DataDetector::Date;
        match.location = found.location;
        match.length = found.length;
        match.date = found.date;
        out.push_back(match);
    }
}

// The region whose numbers may be written without a country code: the territory of the telephone
// locale ("de_DE.UTF-8" gives "DE"), else the United States.
std::string phoneRegion()
{
    for (const char* name : { "LC_ALL", "LC_TELEPHONE", "LANG" }) {
        const char* value = std::getenv(name);
        // An empty variable counts as unset, and the next one is asked.
        if (!value || !*value)
            continue;
        std::string_view locale(value);
        size_t underscore = locale.find('_');
        // Makes sure that two characters follow the underscore before they are cut out.
        if (underscore != std::string_view::npos && underscore + 3 <= locale.size()) {
            std::string region(locale.substr(underscore + 1, 2));
            if (isASCIILetter(char16_t(region[0])) && isASCIILetter(char16_t(region[1]))) {
                for (auto& letter : region)
                    letter = char(std::toupper(static_cast<unsigned char>(letter)));
                return region;
            }
        }
        // The first variable that is set decides, even when it names no territory: LC_ALL=C gives
        // "US" whatever LANG says.
        break;
    }
    return "US";
}

void findPhoneNumbers(const String& text, std::vector<DataDetector::Match>& out)
{
    const auto* module = loadModule<PhoneNumberModule>();
    // Without the module there are simply no phone matches; canDetectPhoneNumbers() is the way to
    // learn the reason.
    if (!module)
        return;
    std::u16string_view units = text.view();
    for (const auto& span : module->findPhoneNumbers(units, phoneRegion().c_str())) {
        DataDetector::Match match;
        match.type = DataDetector::PhoneNumber;
        match.location = span.location;
        match.length = span.length;
        match.phoneNumber = String(units.substr(span.location, span.length));
        out.push_back(std::move(match));
    }
}

// A pattern that failed to compile is null here, and findIn() treats null as no match, so the
// other patterns go on working.
struct AddressPatterns {
    std::unique_ptr<icu::RegexPattern> germanStreet;
    std::unique_ptr<icu::RegexPattern> frenchStreet;
    std::unique_ptr<icu::RegexPattern> usCity;
    std::unique_ptr<icu::RegexPattern> europeanCity;
    std::unique_ptr<icu::RegexPattern> country;
    std::unique_ptr<icu::RegexPattern> transit;
};

std::unique_ptr<icu::RegexPattern> compileDetectorPattern(const char16_t* source, uint32_t flags)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError error;
    std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(icu::UnicodeString(source), flags, error, status));
    return U_SUCCESS(status) ? std::move(pattern) : nullptr;
}

const AddressPatterns& addressPatterns()
{
    // Compiled on first use and kept for the life of the process. Initialisation of a local static
    // is thread-safe in C++.
    static const AddressPatterns patterns = [] {
        AddressPatterns made;
        made.germanStreet = compileDetectorPattern(
            u"\\b\\p{L}[\\p{L}-]*?(?:stra\\u00dfe|strasse|str\\.|weg|platz|gasse|allee|ring|damm)\\s+\\d{1,4}[a-zA-Z]?\\b", UREGEX_CASE_INSENSITIVE);
        made.frenchStreet = compileDetectorPattern(
            u"\\b\\d{1,4},?\\s+(?:rue|avenue|boulevard|place|chemin|all\\u00e9e)\\s+[\\p{L}' -]+?(?=,|$)", UREGEX_CASE_INSENSITIVE);
        // The two city patterns are case-sensitive because capitals are what marks a city or a
        // state. The order of their groups differs, and cityIn() depends on it: city, state, zip
        // here; zip, city in the European one.
        made.usCity = compileDetectorPattern(u"(\\p{Lu}[\\p{L}.'-]*(?: [\\p{Lu}][\\p{L}.'-]*){0,3}),\\s*([A-Z]{2})\\s+(\\d{5}(?:-\\d{4})?)\\b", 0);
        made.europeanCity = compileDetectorPattern(u"\\b(?:[A-Z]{1,2}-)?(\\d{4,5})\\s+(\\p{Lu}[\\p{L}']*(?:[ -][\\p{Lu}][\\p{L}']*){0,2})", 0);
        made.country = compileDetectorPattern(
            u"^\\s*(USA|U\\.S\\.A\\.|United States|Germany|Deutschland|France|United Kingdom|UK|Canada|Switzerland|Schweiz|Austria|\\u00d6sterreich|Italy|Italia|Spain|Espa\\u00f1a|Netherlands|Nederland)\\s*$",
            UREGEX_CASE_INSENSITIVE);
        made.transit = compileDetectorPattern(u"\\b(?:flight|flug|vol)\\s+(?:no\\.?\\s*)?([A-Z][A-Z0-9]|[A-Z0-9][A-Z])\\s?(\\d{1,4})\\b", UREGEX_CASE_INSENSITIVE);
        return made;
    }();
    return patterns;
}

struct Found {
    size_t start { 0 };
    size_t end { 0 };
    std::vector<String> groups;
};

// The first match at or after `from`, within [from, limit).
std::optional<Found> findIn(const icu::RegexPattern* pattern, std::u16string_view text, size_t from, size_t limit)
{
    if (!pattern || from >= limit)
        return std::nullopt;
    // This constructor makes a read-only alias of the text and copies nothing. The matcher refers
    // to `input` in turn, so neither may outlive this call.
    icu::UnicodeString input(false, text.data(), int32_t(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status))
        return std::nullopt;
    matcher->region(int64_t(from), int64_t(limit), status);
    // Lets ^ and $ match at the edges of the region. The country and French patterns need this, as
    // the matcher is given the whole text and just a region of it is one line. Offsets stay those
    // of the whole text.
    matcher->useAnchoringBounds(true);
    if (!matcher->find(status) || U_FAILURE(status))
        return std::nullopt;
    Found found;
    found.start = size_t(matcher->start(status));
    found.end = size_t(matcher->end(status));
    for (int32_t group = 1; group <= matcher->groupCount(); ++group) {
        int64_t start = matcher->start64(group, status);
        int64_t end = matcher->end64(group, status);
        // A group that took no part in the match has start -1 and becomes a null string, which
        // keeps the numbering intact: groups[0] is the pattern's group 1.
        found.groups.push_back(start < 0 ? String() : String(text.substr(size_t(start), size_t(end - start))));
    }
    return found;
}

struct Line {
    size_t start;
    size_t end;
};

// Going one step past the last unit closes the final line, so a text without any break still gives
// one line. "a\r\nb" gives [0,1) and [3,4).
std::vector<Line> linesOf(std::u16string_view text)
{
    std::vector<Line> lines;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
            lines.push_back({ start, i });
            // A CR LF pair is one break. Counted as two it would put an empty line between a
            // street and its city, and the city is looked for just one line on.
            if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    return lines;
}

String trimmedPart(std::u16string_view text)
{
    size_t start = 0;
    size_t end = text.size();
    while (start < end && (u_isspace(text[start]) || text[start] == ','))
        ++start;
    while (end > start && (u_isspace(text[end - 1]) || text[end - 1] == ','))
        --end;
    return String(text.substr(start, end - start));
}

bool lineHolds(std::u16string_view lowered, std::initializer_list<std::u16string_view> words)
{
    for (auto word : words) {
        if (lowered.find(word) != std::u16string_view::npos)
            return true;
    }
    return false;
}

// The earliest street of a line. Each form is searched only in lines that hold a word it needs, which
// keeps lines without addresses cheap.
std::optional<Found> findStreet(std::u16string_view units, size_t start, size_t end)
{
    const auto& patterns = addressPatterns();
    // A lower-case copy for the word tests alone; the patterns run on the original text, so the
    // offsets they give need no conversion.
    std::u16string lowered(units.substr(start, end - start));
    bool hasDigit = false;
    for (auto& unit : lowered) {
        if (unit < 0x80)
            unit = unit >= 'A' && unit <= 'Z' ? char16_t(unit + ('a' - 'A')) : unit;
        else
            unit = char16_t(u_tolower(unit));
        hasDigit = hasDigit || (unit >= '0' && unit <= '9');
    }
    if (!hasDigit)
        return std::nullopt;
    std::optional<Found> best;
    auto consider = [&](std::optional<Found> found) {
        // With equal starts the form considered first stays, so the order of the calls below
        // matters.
        if (found && (!best || found->start < best->start))
            best = std::move(found);
    };
    if (auto street = AddressScan::firstStreet(units, start, end))
        consider(Found { street->start, street->end, {} });
    if (lineHolds(lowered, { u"stra\u00dfe", u"strasse", u"str.", u"weg", u"platz", u"gasse", u"allee", u"ring", u"damm" }))
        consider(findIn(patterns.germanStreet.get(), units, start, end));
    // The pattern starts at the candidate, which spares it the part of the line where it could not
    // match.
    if (auto french = AddressScan::firstFrenchStreetStart(units, start, end))
        consider(findIn(patterns.frenchStreet.get(), units, *french, end));
    return best;
}

// Walks the lines in order. "12 Main St", "Austin, TX 78701" and "USA" on three lines give one
// match from 0 to 31: the street ends at 10, the city on the next line extends the match to 27 and
// the country to 31.
void findAddresses(const String& text, std::vector<DataDetector::Match>& out)
{
    const auto& patterns = addressPatterns();
    std::u16string_view units = text.view();
    auto lines = linesOf(units);
    // Marks lines taken into an address that began earlier, so that a city line is not reported a
    // second time by itself.
    std::vector<bool> usedLine(lines.size(), false);
    // A city line: "City, ST 12345", or "12345 City" when it follows a street.
    auto cityIn = [&](size_t from, size_t limit, bool europeanToo, DataDetector::AddressComponents& address) -> std::optional<Found> {
        // The US form goes first and leaves `address` untouched when it fails, so the European
        // form starts from clean fields.
        if (auto us = AddressScan::mayHoldUSCity(units, from, limit) ? findIn(patterns.usCity.get(), units, from, limit) : std::nullopt) {
            address.city = us->groups[0];
            address.state = us->groups[1];
            address.zip = us->groups[2];
            return us;
        }
        if (europeanToo) {
            if (auto european = AddressScan::mayHoldEuropeanCity(units, from, limit) ? findIn(patterns.europeanCity.get(), units, from, limit) : std::nullopt) {
                address.zip = european->groups[0];
                address.city = european->groups[1];
                return european;
            }
        }
        return std::nullopt;
    };
    // Looks just at the line after the city, which must hold nothing but a country name. Otherwise
    // `end` stays as the caller set it.
    auto countryAfter = [&](size_t lineIndex, DataDetector::AddressComponents& address, size_t& end) {
        if (lineIndex + 1 >= lines.size())
            return;
        const Line& next = lines[lineIndex + 1];
        if (auto country = findIn(patterns.country.get(), units, next.start, next.end)) {
            address.country = country->groups[0];
            end = country->end;
            usedLine[lineIndex + 1] = true;
        }
    };
    for (size_t l = 0; l < lines.size(); ++l) {
        if (usedLine[l])
            continue;
        const Line& line = lines[l];
        DataDetector::Match match;
        match.type = DataDetector::Address;
        if (auto street = findStreet(units, line.start, line.end)) {
            match.location = street->start;
            match.address.street = trimmedPart(units.substr(street->start, street->end - street->start));
            size_t end = street->end;
            size_t cityLine = l;
            // The rest of the street's own line is tried first, and the next line only if no city
            // is found there.
            if (auto city = cityIn(street->end, line.end, true, match.address)) {
                end = city->end;
            } else if (l + 1 < lines.size()) {
                if (auto next = cityIn(lines[l + 1].start, lines[l + 1].end, true, match.address)) {
                    end = next->end;
                    cityLine = l + 1;
                    usedLine[l + 1] = true;
                }
            }
            // A country counts only after a city; a street alone does not reach for the next line
            // but one.
            if (!match.address.city.isNull())
                countryAfter(cityLine, match.address, end);
            match.length = end - match.location;
            out.push_back(std::move(match));
            continue;
        }
        // Without a street just the US form is accepted, since a number before a capitalised word,
        // such as "2000 People", would match the European one.
        if (auto city = cityIn(line.start, line.end, false, match.address)) {
            match.location = city->start;
            size_t end = city->end;
            countryAfter(l, match.address, end);
            match.length = end - match.location;
            out.push_back(std::move(match));
        }
    }
}

void findTransit(const String& text, std::vector<DataDetector::Match>& out)
{
    std::u16string_view units = text.view();
    size_t from = 0;
    while (auto found = findIn(addressPatterns().transit.get(), units, from, units.size())) {
        DataDetector::Match match;
        match.type = DataDetector::TransitInformation;
        match.location = found->start;
        match.length = found->end - found->start;
        out.push_back(std::move(match));
        // Goes on behind the match, and by at least one unit, so the loop is certain to end.
        from = std::max(found->end, from + 1);
    }
}

} // namespace

// The results are in text order and do not overlap. Overlaps are settled among the requested types
// only, so asking for fewer types can bring out a match that another one would have hidden.
std::vector<DataDetector::Match> DataDetector::matches(const String& text, uint64_t types, const DateDetector::Options& options)
{
    std::vector<Match> found;
    if (text.isEmpty())
        return found;
    if (types & Date)
        findDates(text, options, found);
    if (types & Address)
        findAddresses(text, found);
    if (types & Link)
        findLinks(text, found);
    if (types & PhoneNumber)
        findPhoneNumbers(text, found);
    if (types & TransitInformation)
        findTransit(text, found);
    // At the same start the longer match comes first and so wins below. The sort is stable, so
    // with equal lengths the order of the finders above decides.
    std::stable_sort(found.begin(), found.end(), [](const Match& a, const Match& b) {
        if (a.location != b.location)
            return a.location < b.location;
        return a.length > b.length;
    });
    std::vector<Match> kept;
    kept.reserve(found.size());
    for (auto& match : found) {
        // Compared with the last match kept, not the last one seen: of [0,10), [4,14) and [12,15)
        // the second is dropped and the third stays.
        if (!kept.empty() && match.location < kept.back().location + kept.back().length)
            continue;
        kept.push_back(std::move(match));
    }
    return kept;
}

bool DataDetector::canDetectPhoneNumbers(String* reason)
{
    // The pointer turns into true when the module could be loaded, so asking may itself load it.
    return loadModule<PhoneNumberModule>(reason);
}

} // namespace Orvex
