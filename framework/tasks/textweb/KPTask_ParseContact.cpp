/*
 * Builds a contact from free text in two passes. parseContact first has KPTask_ExtractData find
 * addresses, links and phone numbers, and collects each found value and its label in a set of
 * recognised tags. remainingLines then cuts those tags out of the text, and the lines left over
 * are searched for a company and a person's name by suffix and prefix words, or else by position.
 * The set also decides the outcome: if it is still empty at the end, there is no contact. perform
 * passes the input's text in and stores the contact in the output variable.
 */
#include "tasks/textweb/KPTask_ParseContact.h"

#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "tasks/textweb/KPTask_ExtractData.h"
#include "tasks/textweb/KPTextTaskSupport.h"
#include "text/DataDetector.h"
#include "utilities/KPAddress.h"
#include "utilities/KPContact.h"
#include "utilities/KPContactEmail.h"
#include "utilities/KPContactPhone.h"
#include "utilities/KPContactURL.h"
#include "utilities/NSStringExtended.h"
#include <algorithm>
#include <set>
#include <unicode/uchar.h>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ParseContact,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Parse Contact", .taskFunctionName = "parseContact" });
    table.hide(KPTaskRows::alwaysPrompt);
    table.redescribe(KPPropertyRecipe("defaultValue", "Default", KPEditors::note(nullptr, 2)).ofClass("NSString")))

namespace {

using RecognizedTags = std::set<String>;

// Without white space, punctuation and (when asked) decimal digits.
String contactWordCore(const String& text, bool dropDigits)
{
    std::u16string out;
    for (char16_t unit : text.view()) {
        // Punctuation here is the Unicode category, so symbols such as "+" stay. "Inc." gives
        // "Inc", and "Fax2:" gives "Fax" when digits are dropped too.
        if (u_isspace(unit) || u_ispunct(unit) || (dropDigits && u_isdigit(unit)))
            continue;
        out.push_back(unit);
    }
    return String(std::move(out));
}

std::vector<String> wordsOf(const String& line)
{
    std::vector<String> words;
    // Repeated spaces produce empty pieces; skipping them keeps the word counts used by the
    // callers right. Tabs do not separate words.
    for (const String& word : line.split(" ")) {
        if (!word.isEmpty())
            words.push_back(word);
    }
    return words;
}

void addTag(RecognizedTags& tags, const String& tag)
{
    // Missing labels and empty address parts stop here. In the set they would count as something
    // recognised and turn a null result into a contact.
    if (!NSStringExtended::isEmptyText(tag))
        tags.insert(tag);
}

String resourceSpecifier(const URL& url)
{
    // The part after the scheme, without a leading "//": "mailto:name" gives "name". parseContact
    // uses it as the e-mail value and to find links that the text writes without a scheme.
    String text = url.absoluteString();
    int32_t colon = text.find(u':');
    String rest = colon < 0 ? text : text.substring(size_t(colon) + 1);
    return rest.startsWith("//") ? rest.substring(2) : rest;
}

bool hasContent(const String& line)
{
    for (char16_t unit : line.view()) {
        if (!u_isspace(unit) && !u_ispunct(unit))
            return true;
    }
    return false;
}

std::vector<String> remainingLines(const RecognizedTags& tags, const String& text)
{
    std::vector<String> sorted(tags.begin(), tags.end());
    // Longest first, because cutting a short tag can break a longer one that contains it: removing
    // "York" before "New York" would leave "New" behind as a line of its own. Equal lengths keep
    // the set's order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const String& a, const String& b) { return a.length() > b.length(); });
    String rest = text;
    for (const String& tag : sorted)
        rest = rest.replaceAll(tag, String::empty());
    std::vector<String> lines;
    for (const String& line : rest.split("\n")) {
        // Lines reduced to blanks and punctuation, such as the comma between a removed city and
        // state, are dropped. The others are returned untrimmed, so callers trim them.
        if (hasContent(line))
            lines.push_back(line);
    }
    return lines;
}

} // namespace

const std::vector<String>& KPTask_ParseContact::companySuffixes()
{
    // Entries must be lower case without blanks or punctuation, since isCompanyName reduces the
    // last word to that form before comparing.
    static const std::vector<String> suffixes = [] {
        std::vector<String> list;
        for (const char* word : { "agency", "assn", "assoc", "associates", "association", "bank", "bv", "co", "comp", "company", "corp",
                 "corporation", "dmd", "enterprises", "gmbh", "group", "hotel", "hotels", "inc", "incorporated", "international", "intl",
                 "limited", "llc", "llp", "lp", "ltd", "manufacturing", "mfg", "pa", "pc", "pharmacy", "plc", "pllc", "restaurant", "sa",
                 "sales", "service", "services", "store", "svcs", "travel", "unlimited" })
            list.push_back(String::constant(word));
        return list;
    }();
    return suffixes;
}

const std::vector<String>& KPTask_ParseContact::namePrefixes()
{
    static const std::vector<String> prefixes = [] {
        std::vector<String> list { String(u"1st\u00a0lt") };
        for (const char* word : { "adm", "atty", "brother", "capt", "chief", "cmdr", "col", "dean", "dr", "elder", "father", "gen", "gov",
                 "hon", "lt col", "maj", "msgt", "mr", "mrs", "ms", "prince", "prof", "rabbi", "rev", "sister" })
            list.push_back(String::constant(word));
        return list;
    }();
    return prefixes;
}

bool KPTask_ParseContact::isCompanyName(const String& line)
{
    auto words = wordsOf(line);
    // A suffix word alone is not a company: "Hotel" fails, while "North Street Hotel" passes.
    if (words.size() < 2)
        return false;
    String last = contactWordCore(words.back(), false).lowercased();
    const auto& suffixes = companySuffixes();
    return std::find(suffixes.begin(), suffixes.end(), last) != suffixes.end();
}

bool KPTask_ParseContact::isPersonNamePrefix(const String& word)
{
    String core = contactWordCore(word, false).lowercased();
    const auto& prefixes = namePrefixes();
    return std::find(prefixes.begin(), prefixes.end(), core) != prefixes.end();
}

bool KPTask_ParseContact::isPersonName(const String& line)
{
    auto words = wordsOf(line);
    // Needs a prefix and at least two more words: "Dr. First Last" passes, "Dr. Last" does not.
    return words.size() >= 3 && isPersonNamePrefix(words.front());
}

void KPTask_ParseContact::assignFirstLastNames(KPContact& contact, const String& name)
{
    auto words = wordsOf(NSStringExtended::trim(name));
    // A leading prefix is skipped and stored nowhere. "Dr. First Middle Last" gives the first name
    // "First" and the last name "Middle Last"; a single word sets just the first name, and a
    // prefix alone sets nothing.
    size_t first = !words.empty() && isPersonNamePrefix(words.front()) ? 1 : 0;
    if (first < words.size())
        contact.setFirstName(words[first]);
    StringBuilder last;
    for (size_t i = first + 1; i < words.size(); ++i) {
        if (i > first + 1)
            last.append(u' ');
        last.append(words[i]);
    }
    if (first + 1 < words.size())
        contact.setLastName(last.toString());
}

String KPTask_ParseContact::labelForValue(const String& value, const String& contactData)
{
    String label;
    // Runs through all lines without stopping, so the last line holding the value decides, even if
    // it has no word before the value and so clears an earlier label.
    for (const String& line : contactData.split("\n")) {
        int32_t at = line.find(value);
        if (at < 0)
            continue;
        auto words = wordsOf(NSStringExtended::trim(line.substring(0, size_t(at))));
        String word = words.empty() ? String::empty() : NSStringExtended::trim(words.back());
        word = word.replaceAll(":", "").replaceAll("-", "");
        // "Work Fax2: 555" with the value "555" gives "Fax". "Mobile 2: 555" gives null, as the
        // last word is just a digit.
        label = contactWordCore(word, true);
    }
    return label.isEmpty() ? String() : label;
}

RefPtr<KPContact> KPTask_ParseContact::parseContact(const String& text)
{
    auto contact = make<KPContact>();
    RecognizedTags tags;

    auto addresses = Array::create();
    auto foundAddresses = KPTask_ExtractData::extractData(text, DataDetector::Address, true);
    for (const Value& value : *foundAddresses) {
        auto* address = value.as<KPAddress>();
        addresses->append(value);
        // The parts are tagged one by one as well as the whole address, so that parts spread over
        // several lines are still cut out.
        for (const String& part : { address->address(), address->city(), address->country(), address->state(), address->street(), address->zip() })
            addTag(tags, part);
    }
    auto emails = Array::create();
    auto urls = Array::create();
    auto foundLinks = KPTask_ExtractData::extractData(text, DataDetector::Link, true);
    for (const Value& value : *foundLinks) {
        auto* url = value.as<URL>();
        String specifier = resourceSpecifier(*url);
        String label = labelForValue(url->absoluteString(), text);
        // Second try without the scheme, for a link whose full form does not appear in the text or
        // has no label there.
        if (label.isNull())
            label = labelForValue(specifier, text);
        addTag(tags, label);
        addTag(tags, url->absoluteString());
        addTag(tags, specifier);
        // E-mail addresses are stored without "mailto:", other links in full.
        if (url->scheme().equalsIgnoringCase("mailto"))
            emails->append(Value(KPContactEmail::emailWithLabel(label, specifier)));
        else
            urls->append(Value(KPContactURL::urlWithLabel(label, url->absoluteString())));
    }
    auto phones = Array::create();
    auto foundPhones = KPTask_ExtractData::extractData(text, DataDetector::PhoneNumber, true);
    for (const Value& value : *foundPhones) {
        String number = value.string();
        addTag(tags, number);
        String label = labelForValue(number, text);
        addTag(tags, label);
        phones->append(Value(KPContactPhone::phoneWithLabel(label, number)));
    }
    // Lists that found nothing are not set on the contact.
    if (addresses->count())
        contact->setAddresses(addresses);
    if (emails->count())
        contact->setEmails(emails);
    if (urls->count())
        contact->setUrls(urls);
    if (phones->count())
        contact->setPhones(phones);

    // Names and organisation from what no extraction took.
    auto lines = remainingLines(tags, text);
    bool companyFound = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (isCompanyName(lines[i])) {
            contact->setOrganization(NSStringExtended::trim(lines[i]));
            addTag(tags, lines[i]);
            // The company's line is removed so that it cannot be taken for a name below. The loop
            // ends at once, as the erase shifts the indexes.
            lines.erase(lines.begin() + long(i));
            companyFound = true;
            break;
        }
    }
    auto takeOrganization = [&](size_t index) {
        contact->setOrganization(NSStringExtended::trim(lines[index]));
        addTag(tags, lines[index]);
    };
    auto takeName = [&](size_t index) {
        if (index >= lines.size())
            return;
        assignFirstLastNames(*contact, lines[index]);
        addTag(tags, lines[index]);
    };
    bool personFound = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (isPersonName(lines[i])) {
            assignFirstLastNames(*contact, lines[i]);
            addTag(tags, lines[i]);
            lines.erase(lines.begin() + long(i));
            // With the name's line gone, index 0 is the first of the other lines, which serves as
            // the organisation if no company suffix was found.
            if (!companyFound && !lines.empty())
                takeOrganization(0);
            personFound = true;
            break;
        }
    }
    // No prefix marked a name, so position decides: lines with a space between words are the
    // candidates for it.
    if (!personFound) {
        std::vector<size_t> candidates;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (NSStringExtended::trim(lines[i]).contains(" "))
                candidates.push_back(i);
        }
        if (candidates.empty()) {
            // Single words alone are not taken as a name; the first line becomes the organisation
            // unless there is one.
            if (!companyFound && !lines.empty())
                takeOrganization(0);
        } else if (candidates.size() == 1) {
            // A line above the only candidate is taken as the organisation. If the candidate is
            // itself the first line, it becomes the name and no organisation is set.
            if (candidates[0] > 0 && !companyFound)
                takeOrganization(0);
            takeName(candidates[0]);
        } else if (companyFound) {
            takeName(candidates[0]);
        } else {
            takeOrganization(0);
            takeName(candidates[0] == 0 ? candidates[1] : candidates[0]);
        }
    }
    contact->setNote(text);
    // Every line taken as a name or an organisation counts as recognised, as the values found do.
    return tags.empty() ? nullptr : contact;
}

KPTaskResult KPTask_ParseContact::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    if (!keepRunContext(context))
        return KPTaskResult::Failed;
    Value input = valueForInVariable();
    // No input counts as success and leaves the output variable as it was.
    if (!input)
        return KPTaskResult::Success;
    // The text is outside data: its "$(...)" stay as written, never reading the user's variables.
    auto contact = parseContact(KPTextTaskSupport::textForm(input));
    if (!contact) {
        if (mandatory())
            return KPTaskResult::Failed;
        // Clears the output variable, so that it does not keep an older contact.
        setValueForOutVariable(Value());
        return KPTaskResult::Success;
    }
    setValueForOutVariable(Value(contact));
    return KPTaskResult::Success;
}

RefPtr<KPVariableClass> KPTask_ParseContact::primaryVariableType() const
{
    return KPVariableClass::variableClass(&KPContact::staticClass());
}

String KPTask_ParseContact::descriptionMarkup() const
{
    return format("Parse contact's data in %@ and assign result to %@",
        { taggedVariable(Value(encodeExpression(inVariableTitle()))), taggedVariable(Value(encodeExpression(outVariableTitle()))) });
}
