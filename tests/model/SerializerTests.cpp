/*
 * Checks that object graphs can be written as JSON text and read back, and that input which does
 * not fit is refused, skipped or kept as it was. A local record class notes which entries reached
 * its fallback and whether loading finished, so the tests can tell how each entry was treated. On
 * reading, strings such as NSDate(5) become values, a dictionary that names a known record class
 * becomes that object, and its entries go to properties or to the fallback. The scalar tests call
 * the static conversions directly, without JSON in between. Tests that look for logged errors
 * create the log capture before the call that logs.
 */
#include "fs/Paths.h"
#include "model/KPJSONSerializer.h"
#include "model/KPOpaqueRecord.h"
#include "model/KPSerializable.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include <cmath>
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

// Covers the kinds of property a loader has to tell apart: text, number, nested record, array and
// an untyped value. The two public members are not properties; they are written by the loading
// callbacks and read by the tests.
class TestRecord final : public Object, public KPSerializable {
    ORVEX_OBJECT(TestRecord, Object)
public:
    String name() const { return m_name; }
    void setName(String name) { m_name = std::move(name); }
    int32_t count() const { return m_count; }
    void setCount(int32_t count) { m_count = count; }
    RefPtr<TestRecord> child() const { return m_child; }
    void setChild(RefPtr<TestRecord> child) { m_child = std::move(child); }
    RefPtr<Array> items() const { return m_items; }
    void setItems(RefPtr<Array> items) { m_items = std::move(items); }
    Value anything() const { return m_anything; }
    void setAnything(Value value) { m_anything = std::move(value); }

    // Keys handed to loadValue, in the order they came. A key that was assigned through a property
    // does not show up here, so an empty list means that the properties took the whole record.
    std::vector<String> fallbackKeys;
    bool completed { false };

    // The order of the set calls is the order of the entries in the written text. The load and
    // store test compares whole strings, so moving a line here breaks it.
    RefPtr<Dictionary> store(const Value& context) const override
    {
        KPSerializer serializer;
        auto record = Dictionary::create();
        record->set("$class$", className());
        record->set("name", ValueTraits<String>::toValue(m_name));
        record->set("count", m_count);
        // An empty child leaves no entry in the written text, as the expected JSON in
        // UnknownClassesSurviveALoadStoreCycle shows: it goes from "count" straight to "items".
        record->set("child", serializer.serialize(m_child, context));
        record->set("items", serializer.serialize(m_items, context));
        record->set("anything", serializer.serialize(m_anything, context));
        return record;
    }
    RefPtr<Object> clone() const override { return make<TestRecord>(); }
    // Notes the key, drops the value and reports success. A refused value therefore leaves its
    // property at the default, for example a count of 0 or a null name.
    bool loadValue(const Value&, const String& key) override
    {
        fallbackKeys.push_back(key);
        return true;
    }
    void loadCompleted() override { completed = true; }

private:
    String m_name;
    int32_t m_count { 0 };
    RefPtr<TestRecord> m_child;
    RefPtr<Array> m_items;
    Value m_anything;
};

} // namespace

// The property names must equal the keys that store() writes. If one differs, its entry lands in
// fallbackKeys on loading and the field stays at its default.
ORVEX_DEFINE_CLASS(TestRecord, b.property<&TestRecord::name, &TestRecord::setName>("name");
                   b.property<&TestRecord::count, &TestRecord::setCount>("count");
                   b.property<&TestRecord::child, &TestRecord::setChild>("child");
                   b.property<&TestRecord::items, &TestRecord::setItems>("items");
                   b.property<&TestRecord::anything, &TestRecord::setAnything>("anything");
                   b.conforms(KPSerializableProtocols::serializable))

static Value readJSON(const char* json)
{
    return KPJSONSerializer().deSerializeFromString(json);
}

// The child sets only a name and the outer record sets a name, a count, a child and a mixed array,
// so nesting, numbers, text and dates are covered by one graph.
TEST(Serializer, RecordsRoundTripThroughJSON)
{
    auto child = make<TestRecord>();
    child->setName("inner");
    auto record = make<TestRecord>();
    record->setName("outer");
    record->setCount(7);
    record->setChild(child);
    record->setItems(Array::create({ "a", Value(Date(12.5)), int32_t(3) }));

    KPJSONSerializer serializer;
    // Both layouts must load to the same graph, so the checks run once for compact and once for
    // indented text.
    for (bool pretty : { false, true }) {
        String text = serializer.serializeToString(record, pretty);
        ASSERT_FALSE(text.isNull());
        Value back = serializer.deSerializeFromString(text);
        auto* loaded = back.as<TestRecord>();
        // Assertions stop the test here because the lines below dereference the pointer; a plain
        // expectation would go on and crash on null.
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(loaded->completed);
        EXPECT_EQ(loaded->name(), "outer");
        EXPECT_EQ(loaded->count(), 7);
        ASSERT_TRUE(loaded->child());
        EXPECT_EQ(loaded->child()->name(), "inner");
        EXPECT_TRUE(loaded->child()->completed);
        ASSERT_TRUE(loaded->items());
        // The date sits inside an untyped array, so no declared property type can help the reader.
        // It comes back as a date only because its text form is recognised.
        EXPECT_EQ(loaded->items()->at(1), Value(Date(12.5)));
        // Writing the loaded graph again gives the same text.
        EXPECT_EQ(serializer.serializeToString(back, pretty), text);
    }
}

TEST(Serializer, ScalarTextForms)
{
    // The meaning of a and b depends on kind: seconds for a date (b unused), x and y for a point,
    // red and green for a color. The other kinds ignore both numbers.
    struct Case {
        const char* text;
        const char* kind; // "date", "point", "url", "color", "text", "nil"
        double a;
        double b;
    } cases[] = {
        { "NSDate(0)", "date", 0, 0 },
        { "NSDate(abc)", "date", 0, 0 },
        { "NSDate (5) trailing", "date", 5, 0 },
        { "\tNSDate\t(-1.5e2)", "date", -150, 0 },
        { "CGPoint(1, 2)", "point", 1, 2 },
        { "CGPoint(1)", "text", 0, 0 },
        { "CGPoint(1, 2, 3)", "text", 0, 0 },
        { "nsdate(1)", "text", 0, 0 },
        { "Date(1)", "text", 0, 0 },
        { "NSDate", "text", 0, 0 },
        { "NSDate)1(", "text", 0, 0 },
        { "UIColor(1.00000000, 0.50000000, 0.00000000, 1.00000000)", "color", 1, 0.5 },
        { "NSURL(http://example.com/a)", "url", 0, 0 },
        { "NSURL(not a url)", "nil", 0, 0 },
    };
    // The table fixes how lenient the parser is. Blanks around the name and text after the closing
    // parenthesis are accepted, and NSDate(abc) reads as 0. A wrong case, a wrong number of point
    // parts or reversed parentheses leave the string as plain text, while a recognised URL form
    // with bad content gives nil.
    for (const auto& c : cases) {
        Value value = KPSerializer::valueForString(c.text);
        std::string kind = c.kind;
        SCOPED_TRACE(c.text);
        if (kind == "date") {
            ASSERT_TRUE(value.isDate());
            EXPECT_DOUBLE_EQ(value.date().timeIntervalSinceReferenceDate(), c.a);
        } else if (kind == "point") {
            auto* point = value.as<GeometryValue>();
            ASSERT_TRUE(point);
            EXPECT_EQ(point->point().x, c.a);
            EXPECT_EQ(point->point().y, c.b);
        } else if (kind == "color") {
            auto* color = value.as<Color>();
            ASSERT_TRUE(color);
            EXPECT_DOUBLE_EQ(color->red(), c.a);
            EXPECT_NEAR(color->green(), c.b, 1e-7);
        } else if (kind == "url") {
            ASSERT_TRUE(value.as<URL>());
        } else if (kind == "nil") {
            EXPECT_TRUE(value.isNil());
        } else {
            // Text that matches no form must come back unchanged, not trimmed or turned into nil.
            EXPECT_EQ(value, Value(c.text));
        }
    }
}

TEST(Serializer, ScalarsKeepTheirPrecision)
{
    // The text form has six decimals and so has this number, which makes 1e-6 a fair tolerance. A
    // form with fewer digits would fail here.
    Date date(123456789.123456);
    Value text = KPSerializer::objectForDateValue(date);
    EXPECT_NEAR(
        KPSerializer::valueForString(text.string()).date().timeIntervalSinceReferenceDate(), 123456789.123456, 1e-6);
    EXPECT_EQ(KPSerializer::objectForDateValue(Date()), Value("NSDate(0.000000)"));
    EXPECT_EQ(KPSerializer::objectForPointValue(Point { 10, 20 }), Value("CGPoint(10.000000, 20.000000)"));
    auto point = KPSerializer::valueForString("CGPoint(0.1, 2)").asRef<GeometryValue>();
    ASSERT_TRUE(point);
    // Coordinates pass through single precision. 0.1f widened to double is about 0.1000000015, so
    // comparing with the double 0.1 would fail.
    EXPECT_EQ(point->point().x, static_cast<double>(0.1f));
}

TEST(Serializer, URLsHoldingParenthesesAndLocalFiles)
{
    // The address itself ends in a parenthesis, so the stored text ends in two. A reader that
    // stopped at the first closing one would cut the address short.
    auto url = URL::create("http://example.com/wiki/Thing_(disambiguation)");
    ASSERT_TRUE(url);
    Value stored = KPSerializer::objectForURLValue(url.get());
    Value back = KPSerializer::valueForString(stored.string());
    ASSERT_TRUE(back.as<URL>());
    EXPECT_EQ(back.as<URL>()->absoluteString(), url->absoluteString());

    OrvexTest::TemporaryDirectory root;
    // The variable has to be set before the documents folder is asked for below. The directory is
    // declared first, so it is destroyed last and outlives the setting that points to it.
    OrvexTest::ScopedEnvironment environment("ORVEX_HOME", root.path().c_str());
    String documents = Paths::documentsFolder();
    auto local = URL::fileURLWithPath(Paths::join(Paths::join(documents, "Actions"), "a.png"));
    // The documents folder is cut from the stored path, leaving /Actions/a.png. Reading puts the
    // current folder back in front, so the link does not depend on where that folder lies.
    EXPECT_EQ(KPSerializer::objectForURLValue(local.get()), Value("LocalNSURL(file:///Actions/a.png)"));
    auto readBack = KPSerializer::valueForString("LocalNSURL(file:///Actions/a.png)").asRef<URL>();
    ASSERT_TRUE(readBack);
    EXPECT_EQ(readBack->path(), local->path());

    // A sibling folder that merely starts with the same letters is not inside the documents folder.
    auto sibling = URL::fileURLWithPath(documents + "2/x.png");
    // The folder name plus "2" passes a bare prefix comparison, so the check must respect the path
    // separator. Such a file is stored with its full path under the ordinary form.
    EXPECT_TRUE(KPSerializer::objectForURLValue(sibling.get()).string().startsWith("NSURL("));
    // A stored link may not climb out of the documents folder.
    OrvexTest::LogCapture log;
    EXPECT_TRUE(KPSerializer::valueForString("LocalNSURL(file:///../../etc/passwd)").isNil());
    // This path first goes down one level and then up two, ending one level above the documents
    // folder. Looking only at the first path part would miss it.
    EXPECT_TRUE(KPSerializer::valueForString("LocalNSURL(file:///Actions/../../x)").isNil());
}

TEST(Serializer, PlainDictionariesNullsAndUnsupportedValues)
{
    // Null entries vanish in both containers: key "b" is not stored at all, and the three-element
    // array comes back with two elements, so positions after a null shift down by one.
    Value plain = readJSON(R"json({"a": "NSDate(5)", "b": null, "c": [1, null, "x"]})json");
    auto* dictionary = plain.asDictionary();
    ASSERT_TRUE(dictionary);
    EXPECT_TRUE(dictionary->isMutable());
    EXPECT_TRUE(dictionary->get("a").isDate());
    EXPECT_FALSE(dictionary->contains("b"));
    EXPECT_EQ(dictionary->get("c").asArray()->count(), 2u);

    OrvexTest::LogCapture log;
    // Of three elements only "kept" is written. The raw data has no text form and is logged, the
    // null is dropped, and neither stops the rest of the array.
    auto graph = Array::create({ Value(Data::create(std::string_view("raw"))), Value::null(), "kept" });
    Value written = KPSerializer().serialize(graph, {});
    ASSERT_TRUE(written.asArray());
    EXPECT_EQ(written.asArray()->count(), 1u);
    EXPECT_TRUE(log.contains("Error: serialization is unsupported for object:"));
}

TEST(Serializer, MalformedJSONRaises)
{
    KPJSONSerializer serializer;
    // The quoted text and 42 are complete JSON values, yet they raise too, since the outermost
    // value must be an object or an array. The last entry has a valid object followed by stray
    // text.
    for (const char* bad : { "", "{", "[1,]", "\"just text\"", "42", "{\"a\":1} x" }) {
        try {
            serializer.deSerializeFromString(bad);
            // This line is reached only when nothing was thrown. It records the failure without
            // leaving the loop, so the remaining inputs are still tried.
            ADD_FAILURE() << "no exception for " << bad;
        } catch (const Exception& exception) {
            EXPECT_EQ(exception.name(), "Unable to deserialize JSON.");
            EXPECT_TRUE(exception.userInfo().isDictionary());
        }
    }
    // Empty and absent input differ: data of zero length raises, while a null pointer or a null
    // string simply gives nil.
    EXPECT_THROW(serializer.deSerializeFromNSData(Data::create(std::string_view("")).get(), true), Exception);
    EXPECT_TRUE(serializer.deSerializeFromNSData(nullptr).isNil());
    EXPECT_TRUE(serializer.deSerializeFromString(String()).isNil());
}

TEST(Serializer, RecordsFromOutsideAreGuarded)
{
    OrvexTest::LogCapture log;
    // Unknown keys and values of the wrong type are logged and skipped; the rest loads.
    Value loaded = readJSON(
        R"json({"$class$": "TestRecord", "name": 5, "count": 3, "bogus": "x", "child": {"$class$": "NSMutableArray"}})json");
    auto* record = loaded.as<TestRecord>();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->count(), 3);
    EXPECT_TRUE(record->name().isNull());
    EXPECT_FALSE(record->child());
    // The list follows the order of the entries in the JSON. "count" is missing from it because 3
    // was assigned, and "bogus" is there because no property has that name.
    EXPECT_EQ(record->fallbackKeys, (std::vector<String> { "name", "bogus", "child" }));
    EXPECT_TRUE(log.contains("Exception occurred:"));

    // Classes that are not stored objects are never made from a record.
    Value notSerializable = readJSON(R"json([{"$class$": "NSMutableDictionary", "x": 1}])json");
    ASSERT_EQ(notSerializable.asArray()->count(), 1u);
    // The class exists but is not serializable, so the entry is kept as an opaque record and the
    // array still has one element.
    EXPECT_TRUE(notSerializable.asArray()->at(0).as<KPOpaqueRecord>());
}

TEST(Serializer, EntriesAreCheckedAgainstTheDeclaredType)
{
    OrvexTest::LogCapture log;
    // Each entry is the single extra member of a record; assigned tells whether a property must
    // take it or the fallback must see it.
    struct Case {
        const char* entry;
        bool assigned;
    } cases[] = {
        { R"e("count": 3)e", true },
        { R"e("count": true)e", true },
        { R"e("count": 2.5)e", true },
        { R"e("count": "3")e", false },
        { R"e("count": [3])e", false },
        { R"e("name": "n")e", true },
        { R"e("name": "NSDate(5)")e", false },
        { R"e("name": 5)e", false },
        { R"e("name": {"a": 1})e", false },
        { R"e("items": [1])e", true },
        { R"e("items": "x")e", false },
        { R"e("child": {"$class$": "TestRecord"})e", true },
        { R"e("child": "x")e", false },
        { R"e("anything": "NSDate(5)")e", true },
    };
    // Number properties take booleans and fractions but not numeric text. "NSDate(5)" is refused
    // for the name because it has already become a date by then, while the untyped property
    // accepts that same date.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        std::string json = std::string(R"({"$class$": "TestRecord", )") + c.entry + "}";
        auto* record = readJSON(json.c_str()).as<TestRecord>();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->fallbackKeys.empty(), c.assigned);
    }
}

TEST(Serializer, ARecordNamesItsClassAtAnyPlace)
{
    OrvexTest::LogCapture log;
    // The class entry last, in a record of more entries than a small dictionary holds; a near miss of
    // the class key is an entry like any other.
    Value loaded = readJSON(
        R"json([{"name": "n", "count": 2, "b1": 1, "b2": 2, "b3": 3, "$class": "x", "items": ["NSDate(5)"],
        "anything": {"$class ": "TestRecord"}, "child": {"count": 7, "$class$": "TestRecord"}, "$class$": "TestRecord"}])json");
    auto* list = loaded.asArray();
    ASSERT_TRUE(list);
    auto* record = list->at(0).as<TestRecord>();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->name(), "n");
    EXPECT_EQ(record->count(), 2);
    // "$class" lacks the final dollar sign, so it is passed on as an ordinary unknown key. The
    // real class entry, though last, is used for the class and never reaches the fallback.
    EXPECT_EQ(record->fallbackKeys, (std::vector<String> { "b1", "b2", "b3", "$class" }));
    ASSERT_TRUE(record->items());
    EXPECT_TRUE(record->items()->at(0).isDate());
    // The key here ends in a blank instead of a dollar sign, so no class is named and the value
    // stays a plain dictionary with that key intact.
    auto* plain = record->anything().asDictionary();
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->get("$class "), Value("TestRecord"));
    ASSERT_TRUE(record->child());
    EXPECT_EQ(record->child()->count(), 7);
    EXPECT_TRUE(record->child()->fallbackKeys.empty());
    EXPECT_TRUE(record->completed);
}

TEST(Serializer, UnknownClassesSurviveALoadStoreCycle)
{
    // The unknown class is logged once per process, so no other test of this executable may name it.
    OrvexTest::LogCapture log;
    // The text must be exactly what the serializer writes: compact, keys in the order of store(),
    // and the date with six decimals. A shorter NSDate(5) would load equally well but fail the
    // final comparison.
    const char* json
        = R"json({"$class$":"TestRecord","name":"owner","count":1,"items":[{"$class$":"KPTask_OfALaterVersion","speed":9,"when":"NSDate(5.000000)","nested":{"$class$":"AlsoUnknown","k":[1,2]}},"plain"],"anything":{"$class$":"Mystery","v":true}})json";
    KPJSONSerializer serializer;
    Value loaded = serializer.deSerializeFromString(json);
    auto* record = loaded.as<TestRecord>();
    ASSERT_TRUE(record);
    ASSERT_EQ(record->items()->count(), 2u);
    auto* opaque = record->items()->at(0).as<KPOpaqueRecord>();
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->recordClassName(), "KPTask_OfALaterVersion");
    EXPECT_TRUE(log.contains("KPTask_OfALaterVersion"));
    // One comparison covers the unknown class inside the array, the one nested in it and the one
    // in the untyped property, including names, entries and their order.
    EXPECT_EQ(serializer.serializeToString(loaded, false), String(json));
}
