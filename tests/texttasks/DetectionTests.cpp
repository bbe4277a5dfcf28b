// Detection: the fixture texts of several languages and countries, with what each kind must find in
// text order; the tasks over them; and the link detection that link conversion of values uses.
#include "TextTaskTestSupport.h"
#include "net/URL.h"
#include "support/ScopedEnvironment.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "tasks/flow/KPTask_Case.h"
#include "tasks/flow/KPTask_Switch.h"
#include "tasks/textweb/KPTask_DataDetector.h"
#include "tasks/textweb/KPTask_DetectLanguage.h"
#include "tasks/textweb/KPTask_ExtractData.h"
#include "text/AddressScan.h"
#include "text/DataDetector.h"
#include "text/LanguageGuesser.h"
#include "utilities/KPAddress.h"
#include "utilities/NSURLExtended.h"
#include <memory>
#include <optional>
#include <unicode/regex.h>

using namespace Orvex;
using namespace OrvexTest;

namespace {

using DetectionTasks = FlowTest;

// One text with the expected finds of each kind. An empty list is a check as well: the kind must
// find nothing in that text.
struct Fixture {
    const char* text;
    // What each kind finds, in text order: links and phones as texts, addresses one-line.
    std::vector<const char*> links;
    std::vector<const char*> phones;
    std::vector<const char*> addresses;
    // Only the number of dates is compared, not their values.
    size_t dates;
};

const Fixture fixtures[] = {
    { "Call me at +1 (555) 010-0199 or 555 0100 before March 5, 2021. See https://example.com/a?b=1.",
        { "https://example.com/a?b=1" }, { "+1 (555) 010-0199", "555 0100" }, {}, 1 },
    { "Besuchen Sie uns: Hauptstraße 5, 10115 Berlin. Tel. 030 1234567, www.beispiel.de",
        { "http://www.beispiel.de" }, { "030 1234567" }, { "Hauptstraße 5, Berlin, , 10115, " }, 0 },
    { "Our office:\n1600 Pennsylvania Avenue\nWashington, DC 20500\nUSA\nMail: office@example.org",
        { "mailto:office@example.org" }, {}, { "1600 Pennsylvania Avenue, Washington, DC, 20500, USA" }, 0 },
    { "Rendez-vous au 12 rue de la Paix, 75002 Paris le 2021-06-01. Appelez le +33 1 42 68 53 00.",
        {}, { "+33 1 42 68 53 00" }, { "12 rue de la Paix, Paris, , 75002, " }, 1 },
    { "Version 3.14159 released 2021-03-05; order 12/05/2021 shipped. Build 2024.", {}, {}, {}, 2 },
};

// Turns extracted values into comparable texts: a link into its absolute address, a postal address
// into its one-line form, and other values, such as phone numbers, into their description.
std::vector<String> extractedTexts(const Array& values)
{
    std::vector<String> out;
    for (const Value& value : values) {
        if (auto* url = value.as<URL>())
            out.push_back(url->absoluteString());
        else if (auto* address = value.as<KPAddress>())
            out.push_back(address->address());
        else
            out.push_back(value.description());
    }
    return out;
}

std::vector<String> expectedTexts(const std::vector<const char*>& items)
{
    std::vector<String> out;
    for (const char* item : items)
        out.push_back(String(item));
    return out;
}

TEST(DataDetection, FixtureTextsInTextOrder)
{
    // The time zone is fixed so that reading dates does not depend on the machine that runs the
    // test.
    ScopedEnvironment zone("TZ", "UTC");
    for (const auto& fixture : fixtures) {
        String text(fixture.text);
        EXPECT_EQ(extractedTexts(*KPTask_ExtractData::extractData(text, DataDetector::Link, true)), expectedTexts(fixture.links)) << fixture.text;
        EXPECT_EQ(extractedTexts(*KPTask_ExtractData::extractData(text, DataDetector::PhoneNumber, true)), expectedTexts(fixture.phones)) << fixture.text;
        EXPECT_EQ(extractedTexts(*KPTask_ExtractData::extractData(text, DataDetector::Address, true)), expectedTexts(fixture.addresses)) << fixture.text;
        EXPECT_EQ(KPTask_ExtractData::extractData(text, DataDetector::Date, true)->count(), fixture.dates) << fixture.text;
    }
}

// The street scan stands for a case-insensitive expression that was too slow; both must find the same
// street in lines that try each of its steps.
TEST(DataDetection, StreetScanFindsWhatTheExpressionFinds)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError error;
    // The pattern takes one to six digits, an optional letter, up to four name words, a street
    // type and an optional unit. In "221B Baker Street, Apt 4-C" these are 221, B, Baker, Street
    // and ", Apt 4-C". The caller owns the compiled pattern, hence the unique_ptr.
    std::unique_ptr<icu::RegexPattern> expression(icu::RegexPattern::compile(
        icu::UnicodeString(u"\\b\\d{1,6}[A-Za-z]?\\s+(?:[\\p{L}0-9.'-]+\\s+){0,4}?(?:Street|St|Avenue|Ave|Road|Rd|Boulevard|Blvd|Lane|Ln|Drive|Dr|Way|Court|Ct|Place|Pl|Terrace|Parkway|Pkwy|Highway|Hwy|Square|Sq)\\b\\.?"
                           u"(?:\\s*,?\\s*(?:Suite|Ste|Apt|Unit|#)\\s*[\\w-]+)?"),
        UREGEX_CASE_INSENSITIVE, error, status));
    ASSERT_TRUE(U_SUCCESS(status));
    // Most lines aim at one step of the pattern. "1234567 Long Road" finds nothing: six digits are
    // followed by a seventh and not by a space, and a start at the second digit is no word start.
    // "12 Stanford Way-side" does match, up to "Way", because the hyphen ends the word.
    const char16_t* lines[] = {
        u"1600 Pennsylvania Avenue",
        u"Meet at 1600 Pennsylvania Avenue, Washington, DC 20500 on March 5, 2021",
        u"221B Baker Street, Apt 4-C and more",
        u"221b  baker   STREET",
        u"12 Rue St. Catherine",
        u"1234567 Long Road", // seven digits
        u"x12 Main Street", // no word start
        u"12 One Two Three Four Five Street", // five words of name
        u"12 One Two Three Four Street",
        u"12 Stanford Way-side",
        u"12 Main Sta",
        u"10 Downing St.",
        u"5 Elm Ln , Suite 300",
        u"5 Elm Ln #12b",
        u"5 Elm Ln Aptitude",
        u"5 Elm Ln Suite ,",
        u"5a, Main Street",
        u"No 5 Ma\u017Fn \u017Ft", // long s folds to s
        u"\u0665\u0660 Nile Road", // Arabic-Indic digits
        u"Room 5 \U0001D400bc Road", // a letter beyond the BMP
        u"7 Caf\u00e9 Crème Boulevard",
        u"The 3 Musketeers Drive",
        u"4 \"Quoted\" Street",
        u"at 99 O'Neil Court.",
        u"12 Main Street\u00a0Suite 5",
    };
    for (std::u16string_view line : lines) {
        // With false as its first argument the string refers to the characters of the line without
        // copying them and expects no terminator. The matcher in turn refers to input, so input
        // has to be declared first and outlive it.
        icu::UnicodeString input(false, line.data(), int32_t(line.size()));
        std::unique_ptr<icu::RegexMatcher> matcher(expression->matcher(input, status));
        // Empty when nothing matches, so a line that both sides reject compares as equal, and one
        // that only one side accepts fails.
        std::optional<std::pair<size_t, size_t>> expected;
        if (matcher->find(status))
            expected = std::pair { size_t(matcher->start(status)), size_t(matcher->end(status)) };
        // Both sides count in UTF-16 units, so the offsets can be compared directly, even in the
        // line whose letter beyond the BMP takes two units.
        auto found = AddressScan::firstStreet(line, 0, line.size());
        std::optional<std::pair<size_t, size_t>> scanned;
        if (found)
            scanned = std::pair { found->start, found->end };
        EXPECT_EQ(scanned, expected) << String(line).utf8();
    }
}

TEST(DataDetection, PhoneNumbersOfTheLocalesTerritory)
{
    ASSERT_TRUE(DataDetector::canDetectPhoneNumbers());
    auto phones = [](const char* text) { return extractedTexts(*KPTask_ExtractData::extractData(String(text), DataDetector::PhoneNumber, true)); };
    {
        // The German locale holds for this block only. The same digits are a number here and must
        // not be one under the US locale set below.
        ScopedEnvironment locale("LC_ALL", "de_DE.UTF-8");
        EXPECT_EQ(phones("Tel. 0221 12345678 oder Straße 0221 12345678"), expectedTexts({ "0221 12345678", "0221 12345678" }));
    }
    ScopedEnvironment locale("LC_ALL", "en_US.UTF-8");
    EXPECT_EQ(phones("Tel. 0221 12345678"), expectedTexts({}));
    // Extensions belong to the number; times, dates and long digit runs are none.
    EXPECT_EQ(phones("call 555 010 0199 ext. 12 or +44 20 7946 0958."), expectedTexts({ "555 010 0199 ext. 12", "+44 20 7946 0958" }));
    // The date, the time, the slashed date and the nineteen-digit id all hold enough digits to
    // tempt a loose scan.
    EXPECT_EQ(phones("at 2012-01-02 08:00, on 12/05/2021, id 1234567890123456789"), expectedTexts({}));
    // Ranges count UTF-16 units, also after characters beyond the BMP.
    auto found = DataDetector::matches(String(u"\U0001F600 \u00e9 +1 (555) 010-0199"), DataDetector::PhoneNumber);
    ASSERT_EQ(found.size(), 1u);
    // The emoji takes two units, then come a space, the accented letter and another space, which
    // puts the number at 5. Its own 17 units are "+1", a space, "(555)", a space and "010-0199".
    EXPECT_EQ(found[0].location, 5u);
    EXPECT_EQ(found[0].length, 17u);
}

TEST(DataDetection, ARepeatedPhoneNumberIsFoundAtEachPlaceWithWhatFollowsIt)
{
    ScopedEnvironment locale("LC_ALL", "en_US.UTF-8");
    // The same digits, followed by a word and by an extension, in turn: each place is read with what
    // follows it there.
    std::u16string number = u"+1 (555) 010-0199";
    // The number stands here six times: plain, extended, plain, extended, plain, and plain again
    // at the very end of the text. A result remembered by its digits alone would give some of
    // these places the wrong ending.
    std::u16string text = number + u" or else\n" + u"again " + number + u" ext. 12\n" + number + u" or else\n" + number
        + u" ext. 12\n" + u"at " + number + u". Then\n" + number;
    auto found = DataDetector::matches(String(text), DataDetector::PhoneNumber);
    std::vector<std::pair<size_t, std::u16string>> places;
    for (const auto& match : found)
        places.emplace_back(match.location, std::u16string(match.phoneNumber.view()));
    std::vector<std::pair<size_t, std::u16string>> expected;
    // Works out the expected places from the text itself. The extension " ext. 12" is eight
    // characters long. At the last place the comparison starts exactly at the end of the text,
    // which compare allows, and finds no extension.
    for (size_t at = text.find(number); at != std::u16string::npos; at = text.find(number, at + 1)) {
        bool extended = text.compare(at + number.size(), 8, u" ext. 12") == 0;
        expected.emplace_back(at, extended ? number + u" ext. 12" : number);
    }
    // Checks the test's own search first, so that two equally short lists cannot pass.
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_EQ(places, expected);
}

TEST(DataDetection, MixedKindsComeInTextOrderWithoutOverlap)
{
    String text("Ring 555 0100 on 2021-03-05 or visit https://a.example/x");
    // The kinds are bits joined into one mask, and each match carries the single bit of its own
    // kind.
    auto found = DataDetector::matches(text, DataDetector::Date | DataDetector::PhoneNumber | DataDetector::Link);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].type, uint64_t(DataDetector::PhoneNumber));
    EXPECT_EQ(found[1].type, uint64_t(DataDetector::Date));
    EXPECT_EQ(found[2].type, uint64_t(DataDetector::Link));
    // The first match may touch the second but not run into it. The phone number covers 5 to 13
    // and the date starts at 17, so 13 is compared with 18.
    EXPECT_LT(found[0].location + found[0].length, found[1].location + 1);
}

TEST(DataDetection, LinksAheadOfOtherKindsAreKept)
{
    // Kinds are found one after the other; a link must not be taken for overlapping a date or an
    // address that stands later in the text.
    struct Case {
        const char* text;
        uint64_t kinds;
        // Links are listed by their address, the other kinds only by a label.
        std::vector<const char*> expected;
    };
    const Case cases[] = {
        { "See https://example.com/a or write to team@example.org before March 5, 2021.", DataDetector::Date | DataDetector::Link,
            { "https://example.com/a", "mailto:team@example.org", "date" } },
        { "Map: www.example.org/map\n1600 Pennsylvania Avenue\nWashington, DC 20500", DataDetector::Address | DataDetector::Link,
            { "http://www.example.org/map", "address" } },
    };
    for (const auto& item : cases) {
        std::vector<String> kinds;
        for (const auto& match : DataDetector::matches(String(item.text), item.kinds)) {
            // Neither case asks for anything but links and one other kind, so what is no link and
            // no date has to be an address.
            if (match.type == DataDetector::Link)
                kinds.push_back(match.url->absoluteString());
            else
                kinds.push_back(match.type == DataDetector::Date ? String("date") : String("address"));
        }
        EXPECT_EQ(kinds, expectedTexts(item.expected)) << item.text;
    }
}

TEST(DataDetection, StreetOnlyAddressMergesWithTheCityAfterIt)
{
    // The street and the city line are separated by other words, so each is found as an address of
    // its own. Asked for addresses alone, the extraction joins them into one.
    String text("Ship to 221 Baker Street\n\nthen on to\nSpringfield, IL 62701");
    auto addresses = KPTask_ExtractData::extractData(text, DataDetector::Address, true);
    // The count is checked before the first element is read.
    ASSERT_EQ(addresses->count(), 1u);
    auto* address = (*addresses)[0].as<KPAddress>();
    EXPECT_EQ(address->street(), String("221 Baker Street"));
    EXPECT_EQ(address->city(), String("Springfield"));
    EXPECT_EQ(address->zip(), String("62701"));
    // Merging is for addresses alone: asked with another kind, the parts stay apart.
    EXPECT_EQ(KPTask_ExtractData::extractData(text, DataDetector::Address | DataDetector::Link, true)->count(), 2u);
}

TEST(DataDetection, LinkConversionOfValuesFindsTheFirstLink)
{
    // The link is picked out of the sentence instead of the whole text being taken as an address.
    // In the mail case below, the full stop that ends the sentence must not become part of the
    // link.
    auto url = NSURLExtended::urlForValue(Value(String("see www.example.com/a")));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), String("http://www.example.com/a"));
    auto mail = NSURLExtended::urlForValue(Value(String("write to me@example.org.")));
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->absoluteString(), String("mailto:me@example.org"));
}

TEST(LanguageDetection, LongTextsByTheirFirstHundredCharacters)
{
    ASSERT_TRUE(LanguageGuesser::isAvailable());
    const std::pair<const char*, const char*> texts[] = {
        { "The quick brown fox jumps over the lazy dog while the farmer watches from the old wooden porch.", "en" },
        { "Der schnelle braune Fuchs springt über den faulen Hund, während der Bauer von der Veranda zusieht.", "de" },
        { "Le renard brun rapide saute par-dessus le chien paresseux pendant que le fermier regarde depuis le porche.", "fr" },
        { "El rápido zorro marrón salta sobre el perro perezoso mientras el granjero mira desde el viejo porche.", "es" },
        { "Быстрая коричневая лиса прыгает через ленивую собаку, пока фермер смотрит со старого деревянного крыльца.", "ru" },
    };
    // Expects a two-letter language code for each text, across Latin and Cyrillic script.
    for (const auto& [text, code] : texts)
        EXPECT_EQ(KPTask_DetectLanguage::detectLanguage(String(text)), String(code)) << text;
    // Only the first 100 characters count: English first, then a long German tail.
    String mixed = String(texts[0].first) + String(" ") + String(std::string(20, ' ')) + String(texts[1].first) + String(texts[1].first) + String(texts[1].first);
    // The English sentence has 95 characters, and 21 spaces follow it, so the German starts after
    // 116 characters, beyond the 100 that count. The German part is by far the longer, so a guess
    // from the whole text would lean to "de".
    EXPECT_EQ(KPTask_DetectLanguage::detectLanguage(mixed), String("en"));
    // Empty text gives a null string, not a default language.
    EXPECT_TRUE(KPTask_DetectLanguage::detectLanguage(String::empty()).isNull());
}

TEST_F(DetectionTasks, DetectDataFirstKindOrAll)
{
    auto detect = KPTask::newTask<KPTask_DataDetector>(1);
    // A new task asks for the switch by default; the next test depends on that without setting it.
    EXPECT_TRUE(detect->needAddSwitchToHandleResult());
    String text("Meet on March 5, 2021 and call 555 0100");
    // With one kind asked for, the result is the kind that comes first in the text, here the date
    // before the phone number.
    EXPECT_EQ(runTextTask(detect, Value(text)).value.description(), String("date"));
    detect->setDetectMultipleTypes(true);
    EXPECT_EQ(textsOf(runTextTask(detect, Value(text)).value), (std::vector<String> { "date", "phone" }));
    auto empty = runTextTask(detect, Value(String::empty()));
    // Empty input is no failure: nothing is written and the task still ends with 0.
    EXPECT_FALSE(empty.written);
    EXPECT_EQ(empty.result, 0);
}

TEST_F(DetectionTasks, DetectDataKeepsAnAutomaticSwitch)
{
    auto detect = KPTask::newTask<KPTask_DataDetector>(1);
    detect->setLocalOutVariable("kind");
    // The task has to belong to an action, since the switch is added to that action's task list,
    // right behind it.
    auto action = FlowTest::makeAction({ detect });
    EXPECT_TRUE(detect->updateOrCreateRelatedTasks());
    auto made = action->runtimeTasks()->tasks()->at(1).asRef<KPTask_Switch>();
    ASSERT_TRUE(made);
    // The switch reads the variable that the detection writes, which is why the out variable is
    // set before the update.
    EXPECT_EQ(made->localInVariable(), String("kind"));
    std::vector<String> names;
    for (const auto& member : made->cases())
        names.push_back(member->expression());
    // The case names are the same words that the detection writes as its result, so a change to
    // one side has to be made on the other as well.
    EXPECT_EQ(names, (std::vector<String> { "date", "address", "link", "phone" }));

    detect->setNeedAddSwitchToHandleResult(false);
    // With the flag off the call reports that it had nothing to do.
    EXPECT_FALSE(detect->updateOrCreateRelatedTasks());
}

TEST_F(DetectionTasks, ExtractDataKinds)
{
    auto extract = KPTask::newTask<KPTask_ExtractData>(1);
    extract->setDataType("link");
    String text("a https://one.example b https://two.example");
    // Only the first link is returned until multiple extraction is switched on; the same text then
    // gives both.
    EXPECT_EQ(runTextTask(extract, Value(text)).value.description(), String("https://one.example"));
    extract->setExtractMultipleData(true);
    EXPECT_EQ(runTextTask(extract, Value(text)).value.asArray()->count(), 2u);

    // The variable's first element names the kind.
    extract->setDataType("phone");
    extract->setDataTypeVariable("kind");
    // The variable wins over the "phone" set on the task. The text holds two links but no date and
    // no phone number, so a count of 2 shows that "link", the first element, was used.
    auto kinds = Dictionary::create({ { Value(String("kind")), Value(Array::create({ Value(String("link")), Value(String("date")) })) } });
    EXPECT_EQ(runTextTask(extract, Value(text), kinds).value.asArray()->count(), 2u);

    // Removed so that the type set on the task counts again.
    extract->setDataTypeVariable({});
    extract->setDataType("transit");
    // With mandatory off, finding nothing leaves the variable unwritten. It stays off for the
    // "email" case below, so result 1 there comes from the unknown kind and not from an empty
    // find.
    extract->setMandatory(false);
    EXPECT_FALSE(runTextTask(extract, Value(String("flight UA 123 tomorrow"))).written);

    extract->setDataType("email");
    auto unknown = runTextTask(extract, Value(text));
    EXPECT_EQ(unknown.result, 1);
}

TEST_F(DetectionTasks, DetectLanguageTask)
{
    auto detect = KPTask::newTask<KPTask_DetectLanguage>(1);
    EXPECT_EQ(runTextTask(detect, Value(String("Dies ist ein ganz normaler deutscher Satz über das Wetter in Berlin."))).value.description(), String("de"));
    detect->setMandatory(true);
    // Digits alone give no language to detect, and since the task is now mandatory, the missing
    // result ends it with 1.
    EXPECT_EQ(runTextTask(detect, Value(String("12345 67890"))).result, 1);
}

} // namespace
