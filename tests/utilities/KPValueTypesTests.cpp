/*
 * Covers the small value types for dates, named values, dictionary entries and named URLs: their
 * text, equality, cloning and stored form. Most go through the JSON serializer and back, which
 * shows what survives storage and what falls back to a default. The date tests set the time zone,
 * locale and current time before formatting anything, since the expected texts depend on all
 * three. Equality differs from type to type, so each test states which parts count.
 */
#include "DateTestSupport.h"
#include "model/KPJSONSerializer.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "support/TestSupport.h"
#include "utilities/KPDate.h"
#include "utilities/KPDictionaryEntry.h"
#include "utilities/KPNamedValue.h"
#include "utilities/KPURL.h"
#include "utilities/NSDateExtended.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace DateTestSupport;

namespace {

// Keeps the iteration order of the record, so comparing the result also checks the order in which
// keys were stored.
std::vector<String> keysOf(const Dictionary& record)
{
    std::vector<String> keys;
    for (const auto& [key, value] : record)
        keys.push_back(key.string());
    return keys;
}

// A value written to JSON text by the serializer and read back.
Value throughJSON(const Value& value)
{
    // The check below cannot be a fatal assertion, because those work only in functions that
    // return void.
    KPJSONSerializer serializer;
    String text = serializer.serializeToString(value, false);
    EXPECT_FALSE(text.isNull());
    return serializer.deSerializeFromString(text);
}

} // namespace

TEST(KPDate, TextFollowsModeAndStyle)
{
    auto environment = berlinInEnglish();
    // 08:04:03 UTC is 9:04:03 in Berlin, which is one hour ahead in early March.
    FixedNow now(utc(2021, 3, 5, 8, 4, 3));
    // The argument is the picker mode: 1 shows the date, 0 the time and 2 both, while 3 gives
    // empty text. The time texts have a narrow no-break space (U+202F) before AM, so an ordinary
    // space would not match.
    EXPECT_EQ(KPDate::date(1)->description(), "3/5/21");
    EXPECT_EQ(KPDate::date(0)->description(), String(u"9:04\u202fAM"));
    EXPECT_EQ(KPDate::date(2)->description(), String(u"3/5/21, 9:04\u202fAM"));
    EXPECT_EQ(KPDate::date(3)->description(), String::empty());

    auto date = KPDate::dateWithDate(Date::now());
    // With no mode given, a date gets mode 2 and style 1.
    EXPECT_EQ(date->datePickerMode(), 2);
    EXPECT_EQ(date->formatterStyle(), 1u);
    date->setFormatterStyle(4);
    EXPECT_EQ(date->description(), String(u"Friday, March 5, 2021 at 9:04:03\u202fAM Central European Standard Time"));
    date->setDatePickerMode(1);
    EXPECT_EQ(date->description(), "Friday, March 5, 2021");
    // An unknown style gives empty text instead of falling back to a default.
    date->setFormatterStyle(99);
    EXPECT_EQ(date->description(), String::empty());

    // The formatter follows the user's locale of formats, not the preferred language.
    ScopedEnvironment german({ { "LC_ALL", "de_DE.UTF-8" }, { "LANGUAGE", "fr" } });
    EXPECT_EQ(KPDate::date(2)->description(), "05.03.21, 09:04");
}

TEST(KPDate, StoredAndLoaded)
{
    auto date = KPDate::dateWithDate(Date(12345.678901), 0);
    // The style is not part of the record: the loaded date is back at 1, while the clone below
    // keeps 3.
    date->setFormatterStyle(3);
    auto record = date->store(Value());
    EXPECT_EQ(keysOf(*record), (std::vector<String> { "$class$", "timeInterval", "datePickerMode" }));
    EXPECT_EQ(record->get("$class$"), Value("KPDate"));
    // The type codes stand for double and int; the interval has to stay a double to keep its
    // fraction.
    EXPECT_EQ(record->get("timeInterval").objCType(), 'd');
    EXPECT_EQ(record->get("datePickerMode").objCType(), 'i');

    Value loaded = throughJSON(Value(date));
    auto* back = loaded.as<KPDate>();
    ASSERT_TRUE(back);
    // An exact comparison, so the JSON text must carry enough digits to restore the same double.
    EXPECT_EQ(back->timeIntervalSinceReferenceDate(), 12345.678901);
    EXPECT_EQ(back->datePickerMode(), 0);
    EXPECT_EQ(back->formatterStyle(), 1u);
    // The two have different styles by now and are still equal, so the style does not count.
    EXPECT_TRUE(loaded.isEqual(Value(date)));
    EXPECT_TRUE(back->conformsTo("KPSerializable"));

    auto copy = Value(date->clone()).asRef<KPDate>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->datePickerMode(), 0);
    EXPECT_EQ(copy->formatterStyle(), 3u);
    EXPECT_TRUE(copy->isEqual(*date));
    EXPECT_EQ(copy->hash(), date->hash());
    EXPECT_FALSE(copy->isEqual(*KPDate::dateWithDate(Date(12345.0))));
    // The mode is a plain integer and cannot hold nil, so setting nil throws.
    EXPECT_THROW(Value(copy).setValueForKey(Value(), "datePickerMode"), Exception);
}

TEST(KPNamedValue, StoreCloneAndIdentity)
{
    auto pair = KPNamedValue::valueWithName("city", "Zürich");
    auto record = pair->store(Value());
    EXPECT_EQ(keysOf(*record), (std::vector<String> { "$class$", "name", "value" }));
    // The pair sits inside an array to show that nested objects also regain their class on
    // reading.
    Value loaded = throughJSON(Value(Array::create({ Value(pair) })));
    ASSERT_TRUE(loaded.isArray());
    auto* back = loaded.asArray()->first().as<KPNamedValue>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name(), "city");
    EXPECT_EQ(back->value(), "Zürich");

    // A null value leaves its key out of the record altogether.
    auto noValue = KPNamedValue::valueWithName("empty", String());
    EXPECT_EQ(keysOf(*noValue->store(Value())), (std::vector<String> { "$class$", "name" }));

    auto copy = Value(pair->clone()).asRef<KPNamedValue>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name(), pair->name());
    EXPECT_EQ(copy->value(), pair->value());
    // Pairs are equal only as the same object.
    EXPECT_FALSE(Value(copy).isEqual(Value(pair)));
    EXPECT_TRUE(Value(pair).isEqual(Value(pair)));
    EXPECT_TRUE(pair->conformsTo("KPCloneable"));
}

TEST(KPDictionaryEntry, EntriesSortedByKeyTextAndEqualByKey)
{
    auto dictionary = Dictionary::create({ { "b", int32_t(1) }, { "a", int32_t(2) }, { "B", int32_t(3) },
        { int32_t(10), "ten" }, { int32_t(9), "nine" } });
    auto entries = KPDictionaryEntry::entries(*dictionary);
    std::vector<String> order;
    for (const auto& entry : *entries)
        order.push_back(entry.as<KPDictionaryEntry>()->key().description());
    // Keys are sorted by their text and not as numbers, so "10" comes before "9". Digits precede
    // capitals and capitals precede small letters.
    EXPECT_EQ(order, (std::vector<String> { "10", "9", "B", "a", "b" }));
    EXPECT_EQ(entries->at(2).description(), "{B: 3}");

    // Only the key decides equality, so entries with different values are equal and must also have
    // equal hashes. The case of the key and the class of the object still count.
    auto one = KPDictionaryEntry::entryWithKey("k", int32_t(1));
    auto other = KPDictionaryEntry::entryWithKey("k", "different");
    EXPECT_TRUE(Value(one).isEqual(Value(other)));
    EXPECT_EQ(Value(one).hash(), Value(other).hash());
    EXPECT_FALSE(Value(one).isEqual(Value(KPDictionaryEntry::entryWithKey("K", int32_t(1)))));
    EXPECT_FALSE(Value(one).isEqual(Value(KPNamedValue::valueWithName("k", "1"))));

    Value entry(one);
    entry.setValueForKey("changed", "value");
    EXPECT_EQ(one->value(), Value("changed"));
    EXPECT_EQ(one->description(), "{k: changed}");
    // The key is read-only, which keeps an entry's equality from changing while a collection holds
    // it.
    EXPECT_THROW(entry.setValueForKey("other", "key"), Exception);
}

TEST(KPURL, NamedURLIsAPlainURLOtherwise)
{
    auto page = KPURL::create("https://example.org/a%20b?q=1#top");
    ASSERT_TRUE(page);
    // Text that is not a URL gives null and does not throw.
    EXPECT_FALSE(KPURL::create("not a url"));
    page->setName("Example page");
    Value value(page);
    EXPECT_TRUE(value.isKindOf(*ClassInfo::named("NSURL")));
    EXPECT_EQ(value.className(), "KPURL");
    EXPECT_EQ(value.valueForKey("name"), Value("Example page"));
    EXPECT_EQ(value.valueForKey("host"), Value("example.org"));
    // The path is percent-decoded, while the description keeps the escaped form.
    EXPECT_EQ(value.valueForKey("path"), Value("/a b"));
    EXPECT_EQ(value.description(), "https://example.org/a%20b?q=1#top");

    // Its stored form is the URL text, which reads back as a plain URL without the name.
    Value stored = throughJSON(Value(Dictionary::create({ { "page", value } })));
    ASSERT_TRUE(stored.isDictionary());
    auto plain = stored.asDictionary()->get("page").asRef<URL>();
    ASSERT_TRUE(plain);
    // Equality is checked in both directions, and the hashes must match too, since a plain URL and
    // a named one can meet in the same collection. The name takes no part in it.
    EXPECT_TRUE(Value(plain).isEqual(value));
    EXPECT_TRUE(value.isEqual(Value(plain)));
    EXPECT_EQ(Value(plain).hash(), value.hash());
    EXPECT_EQ(Value(plain).className(), "NSURL");
    EXPECT_FALSE(Value(plain).isEqual(Value(KPURL::create("https://example.org/"))));

    // Building from a relative URL keeps its base, so both the resolved and the relative text
    // remain available.
    auto relative = KPURL::create(*URL::create("b/c?x", URL::create("https://example.org/a/")));
    EXPECT_EQ(relative->absoluteString(), "https://example.org/a/b/c?x");
    EXPECT_EQ(relative->relativeString(), "b/c?x");
}
