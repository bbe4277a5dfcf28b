/*
 * Exercises the runtime's value layer through its public calls: values, texts, containers, class
 * lookup, weak links and text formatting. Two small classes are registered with property keys, so
 * that lookup by class name and access by key have real objects to work on. Many tests run a table
 * of cases through one loop, and several repeat a container check with few and with many entries,
 * because large dictionaries search by an index. The class registry and the table of static texts
 * are shared by the whole process, so what one test adds to them is still there for the next. The
 * bounded-count test fills the text table on purpose and has to come after the tests that need
 * room in it.
 */
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Set.h"
#include "runtime/StringTable.h"
#include "runtime/WeakPtr.h"
#include "support/TestSupport.h"
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <type_traits>

using namespace Orvex;

namespace {

// The friend is held by a counted pointer, so a person keeps its friend alive, and two persons who
// name each other would never be freed.
class TestPerson : public Object {
    ORVEX_OBJECT(TestPerson, Object)
public:
    String name() const { return m_name; }
    void setName(String name) { m_name = std::move(name); }
    int32_t age() const { return m_age; }
    void setAge(int32_t age) { m_age = age; }
    RefPtr<TestPerson> friendPerson() const { return m_friend; }
    void setFriendPerson(RefPtr<TestPerson> person) { m_friend = std::move(person); }

private:
    String m_name;
    int32_t m_age { 0 };
    RefPtr<TestPerson> m_friend;
};

// Adds one property to its base class. Name, age and friend are still reached by key on an
// employee, which the key-value test relies on when it sets "name" on one.
class TestEmployee final : public TestPerson {
    ORVEX_OBJECT(TestEmployee, TestPerson)
public:
    bool manager() const { return m_manager; }
    void setManager(bool value) { m_manager = value; }

private:
    bool m_manager { false };
};

}

// The string is the key callers use, and it need not match the accessor: friendPerson answers to
// "friend", which C++ reserves as a keyword. A renamed key breaks the lookups by text further down
// without any error from the compiler.
ORVEX_DEFINE_CLASS(TestPerson,
    b.property<&TestPerson::name, &TestPerson::setName>("name");
    b.property<&TestPerson::age, &TestPerson::setAge>("age");
    b.property<&TestPerson::friendPerson, &TestPerson::setFriendPerson>("friend"))
ORVEX_DEFINE_CLASS(TestEmployee,
    b.property<&TestEmployee::manager, &TestEmployee::setManager>("manager");
    b.conforms("TestProtocol"))

TEST(ValueModel, NumbersCompareByValueAcrossKinds)
{
    // Kinds may differ and still be equal, as long as the exact number is the same. 5.0f is
    // exactly 5, but 0.1f widened to double is about 0.100000001, so it differs from 0.1. Text
    // never equals a number here, and nil is not the null object.
    struct Case {
        Value a;
        Value b;
        bool equal;
    } cases[] = {
        { Value(true), Value(int32_t(1)), true },
        { Value(int32_t(1)), Value(1.0), true },
        { Value(int64_t(5)), Value(5.0f), true },
        { Value(0.1), Value(0.1f), false },
        { Value("1"), Value(int32_t(1)), false },
        { Value(), Value(), true },
        { Value(), Value::null(), false },
        { Value("a"), Value("a"), true },
        { Value(Date(5)), Value(Date(5)), true },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.isEqual(c.b), c.equal) << c.a.description().utf8() << " vs " << c.b.description().utf8();
        // Equal values must share a hash, or a hashed container would miss them. Unequal ones are
        // left unchecked, since two different values may collide.
        if (c.equal) {
            EXPECT_EQ(c.a.hash(), c.b.hash());
        }
    }
}

TEST(ValueModel, NumbersKeepTheirKind)
{
    // The codes are Objective-C's type encodings. A boolean reports 'c', as a signed char, so it
    // stays distinct from the integer 1 although the two compare equal.
    EXPECT_EQ(Value(true).objCType(), 'c');
    EXPECT_EQ(Value(int32_t(3)).objCType(), 'i');
    EXPECT_EQ(Value(int64_t(3)).objCType(), 'q');
    EXPECT_EQ(Value(1.5f).objCType(), 'f');
    EXPECT_EQ(Value(1.5).objCType(), 'd');
    // A float is printed with the digits a float needs. Widened to double first, it would read
    // 0.10000000149011612.
    EXPECT_EQ(Value(0.1f).description(), "0.1");
    EXPECT_EQ(Value(0.1).description(), "0.1");
    EXPECT_EQ(Value(true).description(), "1");
    EXPECT_EQ(Value(int64_t(-42)).description(), "-42");
    // Parsing takes the leading digits and stops at the first character that is not one.
    EXPECT_EQ(Value("12abc").intValue(), 12);
    EXPECT_TRUE(Value("yes").boolValue());
    EXPECT_FALSE(Value("no").boolValue());
}

TEST(ValueModel, Descriptions)
{
    EXPECT_EQ(Value().description(), "(null)");
    EXPECT_EQ(Value::null().description(), "<null>");
    // Intervals count in seconds from the start of 2001 in UTC, so zero is that very moment.
    EXPECT_EQ(Value(Date(0)).description(), "2001-01-01 00:00:00 +0000");
    // Dates beyond the calendar's reach, or no number at all, read as their interval, the same each time.
    for (double interval : { 1e18, -1e300, std::nan("") }) {
        // The two results are compared as text, because NaN is not equal to itself and a
        // comparison of the dates' numbers would prove nothing.
        String first = Value(Date(interval)).description();
        EXPECT_EQ(first, String::number(interval));
        EXPECT_EQ(Value(Date(interval)).description(), first);
    }
    auto array = Array::create({ "a", "b c", int32_t(1) });
    // A text with a blank in it is quoted, while a plain word is not.
    EXPECT_EQ(Value(array).description(), "(\n    a,\n    \"b c\",\n    1\n)");
    auto dictionary = Dictionary::create({ { "k", "v" }, { "list", Array::create({ "x" }) } });
    // The nested list is indented one level deeper than its key, closing bracket included.
    EXPECT_EQ(Value(dictionary).description(), "{\n    k = v;\n    list = (\n        x\n    );\n}");
}

TEST(ValueModel, DictionaryKeepsInsertionOrderAndIndexesLargeOnes)
{
    auto dictionary = Dictionary::create();
    // Keys run down from "99" to "0" while values run up, so insertion order differs from sorted
    // order, and key "0" holds 99.
    for (int i = 0; i < 100; ++i)
        dictionary->set(String::number(int64_t(99 - i)), int32_t(i));
    // Replacing a value adds no entry, so the 100 keys less the removed "98" leave 99. The removal
    // closes the gap: "97" moves up to second place.
    dictionary->set("50", "replaced");
    dictionary->remove("98");
    ASSERT_EQ(dictionary->count(), 99u);
    EXPECT_EQ(dictionary->entries()[0].first, Value("99"));
    EXPECT_EQ(dictionary->entries()[1].first, Value("97"));
    EXPECT_EQ(dictionary->get("50"), Value("replaced"));
    EXPECT_EQ(dictionary->get("0"), Value(int32_t(99)));
    EXPECT_FALSE(dictionary->get("98"));
    // The copy is immutable and reports another class name, yet equals its source, so equality
    // looks at the entries and not at mutability.
    auto copy = dictionary->copy();
    EXPECT_TRUE(Value(copy).isEqual(Value(dictionary)));
    EXPECT_EQ(copy->className(), "NSDictionary");
    EXPECT_EQ(dictionary->className(), "NSMutableDictionary");

    // A key named in the code beyond ASCII keeps its characters; nil removes such a key as any other.
    dictionary->set("größe", int32_t(7));
    // The key was stored from a narrow literal and is looked up from a UTF-16 one. Both must
    // decode to the same characters.
    EXPECT_EQ(dictionary->get(String(u"größe")), Value(int32_t(7)));
    // Setting nil removes the entry: "größe" had brought the count to 100, and this takes it back
    // to 99.
    dictionary->set("50", Value());
    EXPECT_FALSE(dictionary->get("50"));
    EXPECT_EQ(dictionary->count(), 99u);
}

TEST(ValueModel, LargeDictionarySearchedFirstOnSeveralThreadsAtOnce)
{
    // The first search of a large dictionary makes its index; threads that search together share one.
    for (int round = 0; round < 20; ++round) {
        // A new dictionary is made in each round, because only the first search of one has an
        // index to build.
        std::vector<Dictionary::Entry> entries;
        for (int i = 0; i < 64; ++i)
            entries.emplace_back(String::number(int64_t(i)), int32_t(i));
        auto dictionary = Dictionary::createWithDistinctKeys(entries, false);
        // Threads add their hits here instead of asserting, so one sum at the end judges the
        // round.
        std::atomic<int> found { 0 };
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 64; ++i)
                    found += dictionary->get(String::number(int64_t(i))) == Value(int32_t(i));
                // A missing key must be reported as missing too. It adds one to the 64 hits, which
                // gives 65 for each thread.
                found += dictionary->get("absent").isNil();
            });
        }
        for (auto& thread : threads)
            thread.join();
        // The count is read after the joins, when no thread can still be adding to it.
        ASSERT_EQ(found.load(), 4 * 65);
    }
}

TEST(ValueModel, ClassRegistryAndKindTests)
{
    const ClassInfo* info = ClassInfo::named("TestEmployee");
    ASSERT_TRUE(info);
    // Makes an instance from the class name alone, with no static type but the base class.
    RefPtr<Object> made = info->make();
    ASSERT_TRUE(made);
    // A kind test accepts a subclass, while the member test wants the exact class, so an employee
    // passes the first and fails the second.
    EXPECT_TRUE(made->isKindOf(TestPerson::staticClass()));
    EXPECT_FALSE(made->isMemberOf(TestPerson::staticClass()));
    EXPECT_TRUE(made->conformsTo("TestProtocol"));
    EXPECT_FALSE(ClassInfo::named("NoSuchClass"));
    EXPECT_TRUE(Value(Array::create()).isKindOf(*ClassInfo::named("NSArray")));
    // A text value counts as an object in kind tests, although it is held as a String.
    EXPECT_TRUE(Value("x").isKindOf(Object::staticClass()));
}

// The index compares a looked-up name with a registered one unit by unit, ending at the registered
// name's terminator: a name that only begins or extends a registered one names no class.
TEST(ValueModel, ClassNamesMatchWholeAndExactly)
{
    // The name is a std::u16string so that it can carry a zero unit. "TestEmployee" has 12
    // letters, and the explicit length of 13 keeps the zero after them, where a plain pointer
    // would end the text.
    struct Case {
        std::u16string name;
        const ClassInfo* expected;
    } cases[] = {
        { u"TestEmployee", &TestEmployee::staticClass() },
        { u"TestPerson", &TestPerson::staticClass() },
        { u"TestEmploye", nullptr },
        { u"TestEmployees", nullptr },
        { std::u16string(u"TestEmployee\0", 13), nullptr },
        { u"", nullptr },
    };
    for (const Case& entry : cases)
        EXPECT_EQ(ClassInfo::named(String(entry.name)), entry.expected) << String(entry.name).utf8();
}

TEST(ValueModel, KeyValueCodingOnObjectsAndContainers)
{
    auto person = make<TestEmployee>();
    // The value refers to the same object as person, so changes made through keys show up in the
    // typed getters.
    Value target(person);
    target.setValueForKey("Ada", "name");
    target.setValueForKey(int32_t(36), "age");
    target.setValueForKey(true, "manager");
    EXPECT_EQ(person->name(), "Ada");
    EXPECT_EQ(target.valueForKey("age"), Value(int32_t(36)));
    // The boolean keeps its kind on the way through the setter and back, and is not widened to an
    // integer.
    EXPECT_EQ(target.valueForKey("manager").objCType(), 'c');

    auto other = make<TestPerson>();
    other->setName("Bob");
    person->setFriendPerson(other);
    // The path is walked one key at a time: "friend" gives the other person, then "name" is read
    // from it. Setting works alike, with the last key assigned on the object reached, so other
    // itself is renamed.
    EXPECT_EQ(target.valueForKeyPath("friend.name"), Value("Bob"));
    target.setValueForKeyPath("Rob", "friend.name");
    EXPECT_EQ(other->name(), "Rob");

    EXPECT_THROW(target.valueForKey("missing"), Exception);
    EXPECT_THROW(target.setValueForKey(Value(), "age"), Exception); // nil into a scalar raises
    // A text is not parsed to fit an integer property: the setter raises instead.
    EXPECT_THROW(target.setValueForKey("text", "age"), Exception);

    // The key is chosen to clash with the container's own count. On a dictionary, keys name
    // entries, so the entry is what comes back.
    auto dictionary = Dictionary::create({ { "count", "entry" } });
    EXPECT_EQ(Value(dictionary).valueForKey("count"), Value("entry"));
    Value(dictionary).setValueForKey("v", "k");
    EXPECT_EQ(dictionary->get("k"), Value("v"));

    // An array passes the key on to its elements and gathers the answers in order, so index 1
    // holds the name of other, which was changed to "Rob" above.
    auto people = Array::create({ Value(person), Value(other) });
    auto names = Value(people).valueForKey("name");
    ASSERT_TRUE(names.isArray());
    EXPECT_EQ(names.asArray()->at(1), Value("Rob"));
}

TEST(ValueModel, WeakReferencesClearWhenTheObjectDies)
{
    // Declared outside the inner block so that it outlives the object it points to.
    WeakPtr<TestPerson> weak;
    {
        auto person = make<TestPerson>();
        weak = person;
        EXPECT_EQ(weak.strongRef().get(), person.get());
    }
    EXPECT_FALSE(weak.strongRef());

    // Racing the last release against weak lookups never hands out a dying object.
    for (int round = 0; round < 200; ++round) {
        auto person = make<TestPerson>();
        WeakPtr<TestPerson> racing(person);
        std::thread reader([&] {
            for (int i = 0; i < 100; ++i) {
                // A successful lookup takes a count of its own, which keeps the object alive for
                // the body even if the main thread lets go meanwhile.
                if (auto strong = racing.strongRef()) {
                    EXPECT_GT(strong->refCount(), 0u);
                }
            }
        });
        // Gives up the main thread's count while the reader is running. If the reader holds a
        // strong reference at that moment, the object dies on the reader's thread instead. Either
        // way nothing holds it after the join, so the lookup that follows must come back empty.
        person = nullptr;
        reader.join();
        EXPECT_FALSE(racing.strongRef());
    }
}

// A back reference taken while the object is being destroyed must not outlive it as a live link.
class SelfObserver final : public Object {
public:
    // Keeps a reference to the caller's weak pointer and writes to it on destruction, so that
    // pointer must outlive the object.
    explicit SelfObserver(WeakPtr<Object>& observer)
        : m_observer(observer)
    {
    }
    // Runs when the last count has gone, so a link made here must not count as one to a live
    // object.
    ~SelfObserver() override { m_observer = static_cast<const Object*>(this); }

private:
    WeakPtr<Object>& m_observer;
};

TEST(ValueModel, WeakReferenceTakenDuringDestructionIsCleared)
{
    WeakPtr<Object> observer;
    // The returned reference is a temporary that ends with this statement, so the destructor has
    // already written to observer before the next line.
    make<SelfObserver>(observer);
    // Objects made next may take the freed memory: the link must not hand one of them out.
    WeakPtr<Object> unused;
    // These are kept alive up to the check, so that a reused address would belong to a live
    // object. They report to a separate weak pointer, since reporting to observer would overwrite
    // the link under test. Being declared after that pointer, they are destroyed before it.
    std::vector<RefPtr<SelfObserver>> successors;
    for (int i = 0; i < 8; ++i)
        successors.push_back(make<SelfObserver>(unused));
    EXPECT_FALSE(observer.strongRef());
}

TEST(ValueModel, PointersOtherThanObjectsDoNotBecomeBooleans)
{
    // C++ converts a pointer to bool implicitly, so without a guard an int* or a function pointer
    // would quietly become the value true. Pointers to const objects are refused for the same
    // reason.
    static_assert(std::is_constructible_v<Value, Array*>);
    static_assert(std::is_constructible_v<Value, Object*>);
    static_assert(std::is_constructible_v<Value, const char*>);
    static_assert(!std::is_constructible_v<Value, const Array*>);
    static_assert(!std::is_constructible_v<Value, const Object*>);
    static_assert(!std::is_constructible_v<Value, const char16_t*>);
    static_assert(!std::is_constructible_v<Value, int*>);
    static_assert(!std::is_constructible_v<Value, void (*)()>);
    // A C string has to pick the text constructor, not the boolean one.
    Value text(static_cast<const char*>("YES"));
    EXPECT_TRUE(text.isString());
}

TEST(ValueModel, IntegersAndDoublesAgreeOnEqualityAndHashBeyondDoublePrecision)
{
    // Up to 2^53 a double holds each integer exactly. 2^53 + 1 rounds back to 2^53, so a
    // comparison that turned the integer into a double would wrongly call the two equal.
    constexpr int64_t twoTo53 = int64_t(1) << 53;
    // The limits work the same way: the double nearest INT64_MAX is 2^63, one more than the
    // integer, so they differ, while INT64_MIN is exactly -2^63 and matches. 16777217 is 2^24 + 1,
    // the first integer a float cannot hold.
    struct Case {
        Value integer;
        Value real;
        bool equal;
    } cases[] = {
        { Value(twoTo53), Value(double(twoTo53)), true },
        { Value(twoTo53 + 1), Value(double(twoTo53)), false },
        { Value(int64_t(9100000000000000000)), Value(9.1e18), true },
        { Value(INT64_MAX), Value(9.2233720368547758e18), false },
        { Value(INT64_MIN), Value(-9.2233720368547758e18), true },
        { Value(int32_t(16777217)), Value(16777216.0f), false },
        { Value(int32_t(3)), Value(3.5), false },
        { Value(true), Value(1.0), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.integer.description().utf8() + " / " + c.real.description().utf8());
        // Both directions are tried, since the integer may be on either side of the comparison.
        EXPECT_EQ(c.integer.isEqual(c.real), c.equal);
        EXPECT_EQ(c.real.isEqual(c.integer), c.equal);
        if (c.equal) {
            EXPECT_EQ(c.integer.hash(), c.real.hash());
        }

        // Lookups in hashed containers follow equality, however many entries there are.
        auto dictionary = Dictionary::create();
        // The filler keys 1000 to 1019 equal none of the cases, so a hit can come only from the
        // entry set after them.
        for (int32_t i = 0; i < 20; ++i)
            dictionary->set(Value(i + 1000), "filler");
        dictionary->set(c.integer, "found");
        EXPECT_EQ(dictionary->get(c.real).isNil(), !c.equal);
        auto set = Set::create({ c.integer });
        EXPECT_EQ(set->contains(c.real), c.equal);
    }
}

TEST(ValueModel, UnsignedBeyondSignedRangeStaysPositive)
{
    // An unsigned number that fits is stored as a signed 64-bit one.
    EXPECT_EQ(Value(uint64_t(42)).type(), Value::Type::Int64);
    EXPECT_EQ(Value(uint64_t(INT64_MAX)).longLongValue(), INT64_MAX);
    // This one does not fit and becomes a double rather than wrapping to -1. Both it and the
    // literal below round to 2^64, so the exact comparison holds.
    Value largest(UINT64_MAX);
    EXPECT_TRUE(largest.isFloatingPoint());
    EXPECT_EQ(largest.doubleValue(), 18446744073709551615.0);
}

TEST(String, NullOrdersBeforeEmpty)
{
    // A null text and an empty one both have no characters but are different values, and the
    // ordering has to agree with equality. Otherwise the ordered set below would merge them into
    // one.
    String null;
    String empty = String::empty();
    EXPECT_NE(null, empty);
    EXPECT_LT(null, empty);
    EXPECT_LT(empty, String("a"));
    EXPECT_EQ(null <=> String(), std::strong_ordering::equal);
    std::set<String> both { null, empty };
    EXPECT_EQ(both.size(), 2u);
}

TEST(String, ConstantsAreStaticAndSharedWithTheTable)
{
    String key = String::constant("uid");
    ASSERT_TRUE(key.impl()->isStatic());
    // The addresses are compared, not the characters: asking twice must give the very same text,
    // and so must the table.
    EXPECT_EQ(key.impl(), String::constant("uid").impl());
    EXPECT_EQ(key.impl(), StringTable::latin1("uid", StringTable::Use::Key).impl());
    EXPECT_TRUE(String::empty().impl()->isStatic());
    // Too long for the table, or not ASCII: still static, and the same text as an ordinary String. Kept
    // for the process's life, as every constant is (nothing frees a static text).
    static constexpr const char* texts[] = { "a constant text too long for the table of short ones", "caf\xC3\xA9 \xE2\x80\xA6" };
    static const String constants[] = { String::constant(texts[0]), String::constant(texts[1]) };
    for (size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_TRUE(constants[i].impl()->isStatic());
        EXPECT_EQ(constants[i], String(texts[i]));
        // The hashes must match as well, or a constant used as a key would not be found under an
        // ordinary text.
        EXPECT_EQ(constants[i].hash(), String(texts[i]).hash());
    }
}

// Texts that differ in one byte, at any length and position, are different texts of the table.
TEST(StringTable, TellsApartTextsThatDifferInOneByte)
{
    // Covers the longest length the table takes, so an error in reading the last bytes of a text
    // would show.
    for (size_t length = 1; length <= StringTable::maximumLength; ++length) {
        std::string base(length, 'k');
        String text = StringTable::latin1(base, StringTable::Use::Key);
        ASSERT_EQ(text, String(base));
        for (size_t at = 0; at < length; ++at) {
            std::string other = base;
            // The byte lies outside ASCII, so it also checks that single bytes are read as Latin-1
            // and not as UTF-8, where it would be invalid on its own.
            other[at] = static_cast<char>(0xE9);
            String different = StringTable::latin1(other, StringTable::Use::Key);
            ASSERT_EQ(different, String::fromLatin1(other)) << length << " " << at;
            // Adding a near twin must leave the first text where it was.
            EXPECT_EQ(StringTable::latin1(base, StringTable::Use::Key).impl(), text.impl());
        }
    }
    EXPECT_NE(StringTable::latin1("ab", StringTable::Use::Key), StringTable::latin1("abc", StringTable::Use::Key));
}

// Decoded texts meet the same static texts as bytes do: one static text for each text, beyond Latin-1 too.
TEST(StringTable, GivesOneStaticTextWhateverTheForm)
{
    EXPECT_EQ(StringTable::units(u"caf\u00e9", StringTable::Use::Key).impl(),
        StringTable::latin1("caf\xE9", StringTable::Use::Key).impl());
    String wide = StringTable::units(u"\u65e5\u672c", StringTable::Use::Key);
    ASSERT_EQ(wide, String("\xE6\x97\xA5\xE6\x9C\xAC"));
    EXPECT_TRUE(wide.impl()->isStatic());
    // The use given does not split the table: a text added as a key is found again when asked for
    // as a value.
    EXPECT_EQ(StringTable::units(u"\u65e5\u672c", StringTable::Use::Value).impl(), wide.impl());
    EXPECT_NE(StringTable::units(u"\u65e5\u672d", StringTable::Use::Key), wide);
    // One unit over the limit is refused with a null text, which callers have to expect.
    EXPECT_TRUE(StringTable::units(std::u16string(StringTable::maximumLength + 1, u'\u65e5'), StringTable::Use::Key).isNull());
}

// However many texts came before, each is one static text, found again in either form.
TEST(StringTable, FindsEveryTextItAddedAgain)
{
    // Needs room for 1000 keys, so it stands before the test that fills the table. A full table
    // would answer null for new texts.
    std::vector<String> added;
    for (size_t i = 0; i < 1000; ++i) {
        added.push_back(StringTable::latin1("again " + std::to_string(i), StringTable::Use::Key));
        ASSERT_TRUE(added.back().impl() && added.back().impl()->isStatic()) << i;
    }
    // Searches again only after the whole batch is in, so texts added early must have stayed in
    // reach.
    for (size_t i = 0; i < added.size(); ++i) {
        std::string text = "again " + std::to_string(i);
        EXPECT_EQ(StringTable::latin1(text, StringTable::Use::Key).impl(), added[i].impl()) << i;
        // The texts are plain ASCII, so widening each character gives the same text in UTF-16.
        std::u16string units(text.begin(), text.end());
        EXPECT_EQ(StringTable::units(units, StringTable::Use::Value).impl(), added[i].impl()) << i;
    }
}

// Outside data picks the texts a reader offers the table; it must stop taking them at its bound.
TEST(StringTable, TakesABoundedNumberOfTexts)
{
    // Counts the texts that were accepted, as a refused one comes back null. Earlier tests may
    // have used some of the room, so the result is checked against a range and not an exact
    // number.
    size_t values = 0;
    for (size_t i = 0; i < StringTable::maximumCount; ++i)
        values += !StringTable::latin1("value " + std::to_string(i), StringTable::Use::Value).isNull();
    EXPECT_LE(values, StringTable::maximumValueCount);
    EXPECT_GT(values, StringTable::maximumValueCount / 2);
    // An early text is still found once the room for values has run out: the bound stops
    // additions, not searches.
    EXPECT_TRUE(StringTable::latin1("value 1", StringTable::Use::Value).impl()->isStatic());

    // Values stop at a lower bound of their own, so keys must still find room afterwards. The two
    // together stay within the bound for the whole table.
    size_t keys = 0;
    for (size_t i = 0; i < StringTable::maximumCount; ++i)
        keys += !StringTable::latin1("key " + std::to_string(i), StringTable::Use::Key).isNull();
    EXPECT_LE(values + keys, StringTable::maximumCount);
    EXPECT_GT(keys, 0u);
    EXPECT_TRUE(StringTable::latin1(std::string(StringTable::maximumLength + 1, 'x'), StringTable::Use::Key).isNull());
    // A full table still gives every constant a static text.
    EXPECT_TRUE(String::constant("late constant").impl()->isStatic());
}

TEST(ValueModel, ContainersGrowAndShrinkPastTheirFirstBlock)
{
    // Read containers start with room for exactly their elements.
    auto array = Array::create({ "b", "c" });
    // Inserting at the front makes the array outgrow its first block and shifts both elements.
    array->insert("a", 0);
    for (int32_t i = 0; i < 40; ++i)
        array->append(Value(i));
    // The inserted value comes from the array itself. Index 5 holds 2 (a, b, c, 0, 1, 2), which
    // must arrive intact although the insertion moves elements. That makes 44 entries.
    array->insert(array->at(5), 1);
    // Appends the array to itself. The length has to be fixed at 44 before copying starts, giving
    // 88, with the second "a" at index 44.
    array->appendAll(*array);
    ASSERT_EQ(array->count(), 88u);
    EXPECT_EQ(array->at(0), Value("a"));
    EXPECT_EQ(array->at(1), Value(int32_t(2)));
    EXPECT_EQ(array->at(2), Value("b"));
    EXPECT_EQ(array->at(44), Value("a"));
    // Both copies of "b" go, one from each half, which leaves 86, and removing the first element
    // leaves 85.
    array->removeValue(Value("b"));
    array->remove(0);
    EXPECT_EQ(array->count(), 85u);
    EXPECT_EQ(array->at(0), Value(int32_t(2)));
    auto copy = array->copy();
    EXPECT_FALSE(copy->isMutable());
    EXPECT_TRUE(copy->isEqual(*array));

    auto dictionary = Dictionary::create({ { "x", Value(int32_t(1)) } });
    for (int32_t i = 0; i < 30; ++i)
        dictionary->set(String::number(int64_t(i)), Value(i));
    // Removes the oldest entry, so the ones behind it move up and "0" becomes the first.
    dictionary->remove("x");
    ASSERT_EQ(dictionary->count(), 30u);
    EXPECT_EQ(dictionary->entries().front().first, Value("0"));
    EXPECT_EQ(dictionary->get("29"), Value(int32_t(29)));
    auto mutableCopy = dictionary->mutableCopy();
    // The copy is independent: the new entry raises its count to 31 and leaves the source at 30.
    mutableCopy->set("late", "entry");
    EXPECT_EQ(mutableCopy->get("17"), Value(int32_t(17)));
    EXPECT_EQ(mutableCopy->count(), 31u);
    EXPECT_EQ(dictionary->count(), 30u);
}

TEST(Format, ConversionsAndObjects)
{
    // Arguments carry their own kind, but the conversion decides the width: %d keeps the low 32
    // bits, so 5000000000 - 4294967296 prints 705032704, while %lld prints it whole. An unknown
    // conversion or a lone % at the end is copied as it stands, and * takes the width from the
    // arguments.
    struct Case {
        const char* format;
        std::vector<Value> arguments;
        const char* expected;
    } cases[] = {
        { "Exception occurred: %@, %@", { "boom", Value() }, "Exception occurred: boom, (null)" },
        { "%d items", { int64_t(3) }, "3 items" },
        { "%05.2f|%-4d|%x", { 3.14159, int32_t(7), int32_t(255) }, "03.14|7   |ff" },
        { "%2$@ %1$@", { "world", "hello" }, "hello world" },
        { "%0.8f", { 0.5 }, "0.50000000" },
        { "100%%", {}, "100%" },
        { "%s and %c", { "text", int32_t('A') }, "text and A" },
        { "%lld", { int64_t(5000000000) }, "5000000000" },
        { "%d", { int64_t(5000000000) }, "705032704" },
        { "%@", { Value(int32_t(1)) }, "1" },
        { "tail %", {}, "tail %" },
        { "%y", {}, "%y" },
        { "%*d", { int32_t(4), int32_t(7) }, "   7" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(format(c.format, c.arguments).utf8(), c.expected) << c.format;
    // Absurd widths are capped rather than allocated.
    EXPECT_LE(format("%999999999d", { int32_t(1) }).length(), 5000u);
}

TEST(String, UTF16SemanticsAndConversions)
{
    // Lengths and positions count UTF-16 units. The emoji takes two, so the length is 4 and "b" is
    // at 3.
    String text("a😀b");
    EXPECT_EQ(text.length(), 4u);
    EXPECT_EQ(text.find("b"), 3);
    EXPECT_EQ(text.find("z"), -1);
    EXPECT_EQ(text.utf8(), "a😀b");
    // Invalid UTF-8 becomes replacement characters; an unpaired surrogate becomes one in UTF-8.
    EXPECT_EQ(String(std::string_view("\xff" "a\xe2\x82", 4)).view(), u"\xFFFD" u"a\xFFFD");
    EXPECT_EQ(String(std::u16string(u"x\xD800")).utf8(), "x\xEF\xBF\xBD");
    EXPECT_TRUE(String().isNull());
    EXPECT_FALSE(String::empty().isNull());
    EXPECT_NE(String(), String::empty());
    // Case mapping can lengthen a text: one ß becomes two letters.
    EXPECT_EQ(String("Straße").uppercased(), "STRASSE");
    EXPECT_TRUE(String("ÉCOLE").equalsIgnoringCase("école"));
    EXPECT_EQ(String("  x \n").trimmed(), "x");
    // Latin-1 bytes: one code unit each, the same text as UTF-8 makes for ASCII.
    EXPECT_EQ(String::fromLatin1("Caf\xe9").view(), u"Caf\u00e9");
    EXPECT_EQ(String::fromLatin1("plain"), String("plain"));
    EXPECT_EQ(String::fromLatin1("plain").hash(), String("plain").hash());
    // An empty input gives the empty text, not the null one.
    EXPECT_FALSE(String::fromLatin1("").isNull());
}

// Long ASCII runs are converted in blocks: a character outside ASCII at any place of a text longer
// than a block must still be found, whatever its bytes (U+0100 has no byte above 0x7F in UTF-16).
TEST(String, ConversionsFindOtherCharactersAnywhereInLongTexts)
{
    // These take two, two, three and four bytes in UTF-8, and the last needs a surrogate pair in
    // UTF-16, so output lengths differ from input lengths in both directions.
    const char* const others[] = { "\u00e9", "\u0100", "\u4e2d", "\U0001d11e" };
    for (const char* other : others) {
        std::u16string otherUnits = Unicode::utf8ToUTF16(other);
        // The lengths lie around multiples of 8, so the character falls inside a block, at its
        // edge and in the remainder after it.
        for (size_t length : { 7u, 8u, 15u, 16u, 17u, 33u }) {
            for (size_t place = 0; place <= length; ++place) {
                // The filler after the character is 0x7F, the highest ASCII value, which must
                // still be taken as ASCII. At the last place no filler follows, and the character
                // ends the text.
                std::string utf8 = std::string(place, 'a') + other + std::string(length - place, '\x7f');
                std::u16string units = std::u16string(place, u'a') + otherUnits + std::u16string(length - place, u'\x7f');
                String text(utf8);
                EXPECT_EQ(text.view(), units) << other << " at " << place << " of " << length;
                EXPECT_EQ(String(std::u16string_view(units)).utf8(), utf8) << other << " at " << place << " of " << length;
            }
            // Without a foreign character the whole text may take the fast way, and must come out
            // the same.
            std::string ascii(length, 'z');
            EXPECT_EQ(String(ascii).utf8(), ascii);
            EXPECT_EQ(String(ascii).view(), std::u16string(length, u'z'));
        }
    }
}

// ASCII text is compared, mapped and trimmed without ICU; text beyond it by ICU's full rules, where a
// character beyond ASCII may fold onto ASCII.
TEST(String, CaseAndBlanksOnEitherSideOfASCII)
{
    struct Comparison {
        const char16_t* a;
        const char16_t* b;
        bool equal;
    };
    // '[' and '{' differ by 0x20, just as a letter's two cases do, so a fold that flips this bit
    // without checking for letters would wrongly match them.
    const Comparison comparisons[] = {
        { u"Description.TXT", u"description.txt", true },
        { u"abc", u"abcd", false },
        { u"a[", u"A{", false },
        { u"de\u017Fcription.txt", u"DESCRIPTION.txt", true }, // long s folds to s
        { u"\u212A", u"k", true }, // Kelvin sign
        { u"stra\u00DFe", u"STRASSE", true },
        { u"\u00E9", u"", false },
        { u"", u"", true },
    };
    for (const auto& comparison : comparisons) {
        SCOPED_TRACE(String(comparison.a).utf8() + " / " + String(comparison.b).utf8());
        EXPECT_EQ(String(comparison.a).equalsIgnoringCase(String(comparison.b)), comparison.equal);
        // Swapped, because one side may be plain ASCII while the other is not, and the order must
        // not decide which rules apply.
        EXPECT_EQ(String(comparison.b).equalsIgnoringCase(String(comparison.a)), comparison.equal);
    }
    EXPECT_EQ(String(u"\u00C0B\u0130").lowercased(), String(u"\u00E0bi\u0307"));
    EXPECT_EQ(String(u"\uFB03x").uppercased(), "FFIX");
    // Blanks beyond ASCII are trimmed as well, while the one between the letters stays.
    EXPECT_EQ(String(u"\u3000\u0085\t a b\u00A0\r\n").trimmed(), "a b");
    // U+001F does not count as a blank, so it stays and shields the space behind it.
    EXPECT_EQ(String(u"\x1F x").trimmed(), String(u"\x1F x"));
}

TEST(ValueModel, DictionaryFromEntriesActsLikeSettingThemInOrder)
{
    // One small and one large dictionary, so that both ways of searching are covered.
    for (int count : { 4, 40 }) {
        SCOPED_TRACE(count);
        std::vector<Dictionary::Entry> entries;
        for (int i = 0; i < count; ++i)
            entries.emplace_back(String::number(int64_t(i)), int32_t(i));
        // Three entries that add nothing to the count: a repeated key whose later value wins, a
        // nil key that is dropped, and a nil value that stores nothing.
        entries.emplace_back("1", "again");
        entries.emplace_back(Value(), "no key");
        entries.emplace_back("nothing", Value());
        auto dictionary = Dictionary::create(entries);
        auto expected = Dictionary::create();
        for (const auto& [key, value] : entries)
            expected->set(key, value);
        ASSERT_EQ(dictionary->count(), size_t(count));
        EXPECT_EQ(dictionary->entries(), expected->entries());
        EXPECT_EQ(dictionary->get("1"), Value("again"));
        EXPECT_EQ(dictionary->get(String::number(int64_t(count - 1))), Value(int32_t(count - 1)));
        // A key added after the bulk creation must be found too, so an index already made has to
        // take it in.
        dictionary->set("new", true);
        EXPECT_EQ(dictionary->get("new"), Value(true));

        // Entries already known to be distinct make the same dictionary, index included.
        auto distinct = Dictionary::createWithDistinctKeys(expected->entries(), false);
        EXPECT_FALSE(distinct->isMutable());
        EXPECT_EQ(distinct->entries(), expected->entries());
        for (const auto& [key, value] : expected->entries())
            EXPECT_EQ(distinct->get(key), value);
        EXPECT_TRUE(distinct->get("absent").isNil());
    }
}

TEST(ValueModel, SmallDictionaryTellsTextKeysFromOtherKeys)
{
    // Five keys that are easily confused: the number 1, the text "1", an empty text, a date with
    // interval 1 and a static text.
    auto dictionary = Dictionary::create();
    dictionary->set(int32_t(1), "number");
    dictionary->set("1", "text");
    dictionary->set("", "empty");
    dictionary->set(Date(1), "date");
    dictionary->set(String::constant("shared"), "static");
    // A null expected text stands for a key that must not be found.
    struct Case {
        Value key;
        const char* expected;
    } cases[] = {
        { "1", "text" },
        { String(std::u16string(u"1")), "text" },
        { int64_t(1), "number" },
        { true, "number" },
        { "", "empty" },
        { String::empty(), "empty" },
        { Date(1), "date" },
        { "shared", "static" },
        { String::constant("shared"), "static" },
        { "10", nullptr },
        { int32_t(2), nullptr },
        { Value::null(), nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.description().utf8());
        // Numeric keys match across kinds, so int64_t(1) and true both find the entry under the
        // number 1, while the text "1" and the date keep theirs.
        EXPECT_EQ(dictionary->get(c.key), c.expected ? Value(c.expected) : Value());
    }
    // Text built from UTF-16 replaces the entry of the equal narrow text, so the count stays at 5
    // and the number's entry is untouched.
    dictionary->set(String(std::u16string(u"1")), "replaced");
    EXPECT_EQ(dictionary->count(), 5u);
    EXPECT_EQ(dictionary->get(int32_t(1)), Value("number"));
    EXPECT_EQ(dictionary->get("1"), Value("replaced"));
}

TEST(ValueModel, TextHandedOverWithoutCopies)
{
    String text("abc");
    // A bare pointer that adds no count. It stays valid only because the value takes over the
    // text's count.
    const StringImpl* buffer = text.impl();
    // The move leaves the source null and the count at 1, which shows that the buffer changed
    // hands without being copied or counted again.
    Value value(std::move(text));
    EXPECT_TRUE(text.isNull());
    EXPECT_EQ(buffer->refCount(), 1u);
    EXPECT_EQ(value.string().impl(), buffer);
    EXPECT_EQ(value.stringView(), std::u16string_view(u"abc"));
    // A value that holds no text gives an empty view instead of failing.
    EXPECT_TRUE(Value(int32_t(1)).stringView().empty());
}

// Values hold a count on counted texts and on objects, and none on static texts, whichever way they are
// copied, moved and assigned over one another.
TEST(ValueModel, CountsFollowCopiesMovesAndAssignments)
{
    String counted("a counted text");
    String constant = String::constant("a constant text");
    RefPtr<Array> object = Array::create();
    ASSERT_FALSE(counted.impl()->isStatic());
    // Reads the text's count first and the object's second. The constant is left out, as static
    // texts are not counted.
    auto counts = [&] { return std::pair(counted.impl()->refCount(), object->refCount()); };
    using Counts = std::pair<uint32_t, uint32_t>;
    {
        // The named originals hold one count and these values one more, hence 2 and 2.
        Value text(counted), array(object.get()), fixed(constant);
        EXPECT_EQ(counts(), Counts(2, 2));
        Value textCopy = text, arrayCopy = array, fixedCopy = fixed;
        EXPECT_EQ(counts(), Counts(3, 3));
        // A move hands the count over and leaves the source nil, so the totals do not change.
        Value moved = std::move(textCopy);
        EXPECT_TRUE(textCopy.isNil());
        EXPECT_EQ(counts(), Counts(3, 3));
        moved = array; // a text replaced by a copy of an object
        EXPECT_EQ(counts(), Counts(2, 4));
        arrayCopy = std::move(text); // an object replaced by a moved text
        EXPECT_EQ(counts(), Counts(2, 3));
        fixedCopy = arrayCopy; // a static text replaced by a counted one
        EXPECT_EQ(counts(), Counts(3, 3));
        arrayCopy = fixed; // and back
        EXPECT_EQ(counts(), Counts(2, 3));
        // Assigning a value to itself must change nothing. If the old content were released
        // without care, the count would fall or the text could be freed while still in use.
        fixedCopy = static_cast<const Value&>(fixedCopy);
        moved = std::move(moved);
        EXPECT_EQ(counts(), Counts(2, 3));
        // After the exchanges above, each of the two holds the kind of text the other one started
        // or passed on, and the contents must have followed the counts.
        EXPECT_EQ(fixedCopy.string(), counted);
        EXPECT_EQ(arrayCopy.string(), constant);
    }
    // With the values gone only the originals remain. A higher number would mean a leaked count, a
    // lower one a release too many.
    EXPECT_EQ(counts(), Counts(1, 1));
    EXPECT_TRUE(constant.impl()->isStatic());
}
