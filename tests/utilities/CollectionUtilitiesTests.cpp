/*
 * Pins down the edge cases of the array, set, dictionary and data helpers: empty input, nil
 * results, null callbacks, indexes out of range, duplicates and immutable receivers. Most tests
 * build small collections, call a static helper and compare whole values, so order and number
 * equality count as well as content. Several also check that the source is unchanged afterwards,
 * because callers may share it. Tables of cases drive the joining, moving and UTF-8 tests, and the
 * last of these runs three decoding routes over the same bytes.
 */
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Set.h"
#include "support/TestSupport.h"
#include "text/UTF8.h"
#include "utilities/NSArrayExtended.h"
#include "utilities/NSDataExtended.h"
#include "utilities/NSDictionaryExtended.h"
#include "utilities/NSMutableArrayExtended.h"
#include "utilities/NSMutableArrayStack.h"
#include "utilities/NSSetExtended.h"
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

// Mutable unless told otherwise, so tests of refused changes or of result mutability pass false.
RefPtr<Array> list(std::initializer_list<Value> items, bool isMutable = true)
{
    return Array::create(items, isMutable);
}

} // namespace

TEST(ArrayUtilities, Joining)
{
    // An empty first item disappears together with its separator when there is no surround, so "",
    // "a", "b" gives "a, b". With a surround it stays, as in "'', 'a'", and an empty last item
    // still gets its separator, as in "a-".
    struct Case {
        RefPtr<Array> items;
        String separator;
        // Used once, before the final item. When it is null the ordinary separator stands there
        // too, and a single item uses neither.
        String lastSeparator;
        // Text with commas is split, and the first and last parts go before and after each item:
        // "[,]" gives "[a]" and "<,x,>" gives "<a>", with the middle part dropped. Text without a
        // comma goes on both sides. An empty list gives empty text, with no surround.
        String surround;
        const char* expected;
    } cases[] = {
        { list({}), ", ", " and ", "[,]", "" },
        { list({ "", "a", "b" }), ", ", {}, {}, "a, b" },
        { list({ "a", "b", "c" }), ", ", " and ", {}, "a, b and c" },
        { list({ "a", "b", "c" }), ", ", " and ", "[,]", "[a], [b] and [c]" },
        { list({ "a", "b", "c" }), ", ", {}, "'", "'a', 'b', 'c'" },
        { list({ "a" }), ", ", " and ", {}, "a" },
        { list({ "a", "b" }), ", ", " or ", {}, "a or b" },
        { list({ "", "a" }), ", ", {}, "'", "'', 'a'" },
        { list({ "a", "" }), "-", {}, {}, "a-" },
        { list({ "a", "b" }), ", ", {}, "<,x,>", "<a>, <b>" },
        { list({ int32_t(1), 2.5, Value::null() }), "|", {}, {}, "1|2.5|<null>" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NSArrayExtended::componentsJoinedByString(*c.items, c.separator, c.lastSeparator, c.surround).utf8(),
            c.expected);
    }
    // The nested array appears in its multi-line description form and is not flattened into the
    // outer list.
    EXPECT_EQ(NSArrayExtended::asString(*list({ "a b", int32_t(1), list({ "x" }) })).utf8(), "a b,1,(\n    x\n)");
}

TEST(ArrayUtilities, PickingFilteringAndTransforming)
{
    EXPECT_TRUE(NSArrayExtended::anyObject(*list({})).isNil());
    EXPECT_EQ(NSArrayExtended::anyObject(*list({ "only" })), Value("only"));
    auto many = list({ "a", "b", "c" });
    // Records which elements the random pick has returned. With an even pick, the chance that one
    // of the three is still unseen after 200 draws is about 3 × (2/3)^200, far below 10^-30, so
    // this does not fail by bad luck.
    bool seen[3] = {};
    for (int i = 0; i < 200; ++i) {
        int index = many->indexOf(NSArrayExtended::anyObject(*many));
        // A pick from outside the array would give a negative index, so the test has to stop
        // before writing to seen.
        ASSERT_GE(index, 0);
        seen[index] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);

    // Immutable on purpose: the filtered result below must be mutable all the same.
    auto numbers = list({ int32_t(1), int32_t(2), int32_t(3), int32_t(4) }, false);
    auto even = NSArrayExtended::filteredArray(*numbers, [](const Value& v) { return v.intValue() % 2 == 0; });
    EXPECT_EQ(Value(even), Value(list({ int32_t(2), int32_t(4) })));
    EXPECT_TRUE(even->isMutable());
    // Null as the second argument keeps all four elements, unlike a null transform, which gives an
    // empty array further down.
    EXPECT_EQ(NSArrayExtended::arrayWithArray(*numbers, nullptr)->count(), 4u);

    // A nil result drops the element: 1 and 3 vanish, while 2 and 4 become 1 and 2, so the result
    // can be shorter than the source.
    auto halves = NSArrayExtended::transformedArray(
        *numbers, [](const Value& v) -> Value { return v.intValue() % 2 ? Value() : Value(v.intValue() / 2); });
    EXPECT_EQ(Value(halves), Value(list({ int32_t(1), int32_t(2) })));
    // The remainders are 1, 0, 1, 0, and the set keeps one of each.
    auto parity = NSArrayExtended::transformedSet(*numbers, [](const Value& v) { return Value(v.intValue() % 2); });
    EXPECT_EQ(parity->count(), 2u);
    // Equal keys: the later element wins.
    auto byParity = NSArrayExtended::transformedDictionary(*numbers,
        [](const Value& v) -> Value { return v.intValue() == 3 ? Value() : Value(v.intValue() % 2 ? "odd" : "even"); });
    EXPECT_EQ(byParity->count(), 2u);
    // 3 gets a nil key and is left out. Otherwise it would have replaced 1 as the later odd
    // element, just as 4 replaces 2 under "even".
    EXPECT_EQ(byParity->get("odd"), Value(int32_t(1)));
    EXPECT_EQ(byParity->get("even"), Value(int32_t(4)));
    EXPECT_EQ(NSArrayExtended::transformedArray(*numbers, nullptr)->count(), 0u);

    std::vector<int> visited;
    // The callback returns true to go on. 2 is visited before its false result stops the walk, so
    // 3 and 4 are not seen.
    NSArrayExtended::forSome(*numbers, [&](const Value& v) {
        visited.push_back(v.intValue());
        return v.intValue() < 2;
    });
    EXPECT_EQ(visited, (std::vector<int> { 1, 2 }));
    // A null callback makes both walks do nothing.
    NSArrayExtended::forEach(*numbers, nullptr);
    NSArrayExtended::forSome(*numbers, nullptr);
    int sum = 0;
    NSArrayExtended::forEach(*numbers, [&](const Value& v) { sum += v.intValue(); });
    EXPECT_EQ(sum, 10);

    // Compares pointers: when the limit is at or above the count, trim hands back the same array
    // and not a copy, so changing the result would change the source.
    EXPECT_EQ(NSArrayExtended::trim(*many, 5).get(), many.get());
    EXPECT_EQ(NSArrayExtended::trim(*many, 3).get(), many.get());
    EXPECT_EQ(Value(NSArrayExtended::trim(*many, 2)), Value(list({ "a", "b" })));
    EXPECT_EQ(NSArrayExtended::trim(*many, 0)->count(), 0u);
    EXPECT_EQ(Value(NSArrayExtended::reverseArray(*many)), Value(list({ "c", "b", "a" })));
    // Neither trimming nor reversing may have altered the source.
    EXPECT_EQ(Value(many), Value(list({ "a", "b", "c" })));
}

TEST(ArrayUtilities, QueueAndStackRemoveOnlyTheHead)
{
    // The two equal texts matter: removing by equality instead of by position would take out both
    // and leave only "b".
    auto queue = list({ "a", "b", "a" });
    EXPECT_EQ(NSMutableArrayStack::peek(*queue), Value("a"));
    EXPECT_EQ(NSMutableArrayStack::poll(*queue), Value("a"));
    EXPECT_EQ(Value(queue), Value(list({ "b", "a" })));
    // 1 and 1.0 compare equal, so this again needs removal by position; exactly two elements must
    // remain.
    auto stack = list({ int32_t(1), 1.0, true });
    EXPECT_EQ(NSMutableArrayStack::pop(*stack), Value(int32_t(1)));
    EXPECT_EQ(stack->count(), 2u);
    NSMutableArrayStack::push(*stack, "top");
    // Pushing nil is ignored, so the count goes from 2 to 3 and not to 4.
    NSMutableArrayStack::push(*stack, Value());
    EXPECT_EQ(NSMutableArrayStack::peek(*stack), Value("top"));
    EXPECT_EQ(stack->count(), 3u);

    auto empty = list({});
    EXPECT_TRUE(NSMutableArrayStack::peek(*empty).isNil());
    EXPECT_TRUE(NSMutableArrayStack::poll(*empty).isNil());
    EXPECT_TRUE(NSMutableArrayStack::pop(*empty).isNil());
    EXPECT_TRUE(empty->isEmpty());

    // On an immutable array poll gives nil and push has no effect; neither throws, so callers get
    // no sign that the change was refused.
    auto fixed = list({ "a" }, false);
    EXPECT_TRUE(NSMutableArrayStack::poll(*fixed).isNil());
    NSMutableArrayStack::push(*fixed, "b");
    EXPECT_EQ(Value(fixed), Value(list({ "a" })));
}

TEST(ArrayUtilities, MovingAnElement)
{
    // The target index counts positions after the element has been taken out. For 0 to 2, removing
    // "a" leaves "b,c", and inserting at 2 gives "b,c,a". With three elements an index of 3 is out
    // of range on either side and leaves the order alone.
    struct Case {
        uint64_t from;
        uint64_t to;
        const char* expected;
    } cases[] = {
        { 0, 2, "b,c,a" },
        { 2, 0, "c,a,b" },
        { 1, 1, "a,b,c" },
        { 0, 1, "b,a,c" },
        { 3, 0, "a,b,c" },
        { 0, 3, "a,b,c" },
        { UINT64_MAX, 0, "a,b,c" },
    };
    for (const auto& c : cases) {
        // The move works in place, so each case needs its own list.
        auto items = list({ "a", "b", "c" });
        NSMutableArrayExtended::moveObjectFromIndex(*items, c.from, c.to);
        EXPECT_EQ(NSArrayExtended::asString(*items).utf8(), c.expected) << c.from << " -> " << c.to;
    }
}

TEST(SetUtilities, ContainsAnyOfTheObjects)
{
    // One match is enough, despite what the name may suggest, and an empty list matches nothing.
    // The double 1.0 finds the integer 1, since numbers are compared by value across their types.
    auto set = Set::create({ "a", int32_t(1) });
    EXPECT_FALSE(NSSetExtended::containsObjects(*set, *list({})));
    EXPECT_FALSE(NSSetExtended::containsObjects(*set, *list({ "b", int32_t(2) })));
    EXPECT_TRUE(NSSetExtended::containsObjects(*set, *list({ "b", 1.0 })));
    EXPECT_FALSE(NSSetExtended::containsObjects(*Set::create(), *list({ "a" })));
}

TEST(DictionaryUtilities, JoiningSwappingAndMerging)
{
    // Entries are joined in insertion order. The integer key is written as text and the null
    // object as "<null>", so it is not skipped.
    auto query = Dictionary::create({ { "b", "x y" }, { "a", int32_t(1) }, { int32_t(3), Value::null() } });
    EXPECT_EQ(NSDictionaryExtended::join(*query, "=", "&").utf8(), "b=x y&a=1&3=<null>");
    EXPECT_EQ(NSDictionaryExtended::join(*Dictionary::create(), "=", "&").utf8(), "");

    // Two keys share the value "same". After the swap only one entry can hold it, and the later
    // key "c" wins, which leaves two of the three entries.
    auto shared = Dictionary::create({ { "a", "same" }, { "b", "other" }, { "c", "same" } });
    auto swapped = NSDictionaryExtended::dictionaryBySwappingKeysAndValues(*shared);
    EXPECT_EQ(swapped->count(), 2u);
    EXPECT_EQ(swapped->get("same"), Value("c"));
    EXPECT_EQ(swapped->get("other"), Value("b"));

    // On a clash the added dictionary wins: "a" is replaced and "d" is new, so 3 + 1 entries
    // remain.
    auto added = NSDictionaryExtended::dictionaryByAddingDictionary(
        *shared, *Dictionary::create({ { "a", "new" }, { "d", "4" } }));
    EXPECT_EQ(added->get("a"), Value("new"));
    EXPECT_EQ(added->count(), 4u);
    EXPECT_EQ(shared->get("a"), Value("same"));

    // Each entry turns into a small dictionary with "key" first and then "value", in the order of
    // the source.
    auto entries = NSDictionaryExtended::asArray(*Dictionary::create({ { "k1", "v1" }, { "k2", int32_t(2) } }));
    ASSERT_EQ(entries->count(), 2u);
    EXPECT_EQ(
        Value(entries->at(1).asDictionary()), Value(Dictionary::create({ { "key", "k2" }, { "value", int32_t(2) } })));
    EXPECT_EQ(entries->at(0).asDictionary()->allKeys()->first(), Value("key"));

    auto transformed
        = NSDictionaryExtended::transformedDictionary(*shared, [](const Value& key, const Value& value) -> Value {
              // A nil result removes the entry, so "b" is missing below.
              return key == Value("b") ? Value() : Value(key.string() + value.string());
          });
    EXPECT_EQ(Value(transformed), Value(Dictionary::create({ { "a", "asame" }, { "c", "csame" } })));
    EXPECT_EQ(NSDictionaryExtended::transformedDictionary(*shared, nullptr)->count(), 0u);
}

TEST(DictionaryUtilities, RecursiveMerge)
{
    // Covers the merge rules together: dictionaries under the same key are merged entry by entry,
    // so "x" survives and "y" becomes 3, while the array under "b" is replaced and not appended
    // to.
    auto base = Dictionary::create({ { "a", Dictionary::create({ { "x", int32_t(1) }, { "y", int32_t(2) } }) },
        { "b", list({ int32_t(1) }) }, { "keep", "k" } });
    auto extension = Dictionary::create(
        { { "a", Dictionary::create({ { "y", int32_t(3) } }) }, { "b", list({ int32_t(2) }) }, { "c", int32_t(4) } });
    auto merged = NSDictionaryExtended::dictionaryByExtending(*base, *extension);
    auto expected = Dictionary::create({ { "a", Dictionary::create({ { "x", int32_t(1) }, { "y", int32_t(3) } }) },
        { "b", list({ int32_t(2) }) }, { "keep", "k" }, { "c", int32_t(4) } });
    EXPECT_EQ(Value(merged), Value(expected));
    EXPECT_TRUE(merged->isMutable());
    // The base is left as it was.
    EXPECT_EQ(base->get("a").asDictionary()->get("y"), Value(int32_t(2)));
    // A dictionary over a non-dictionary replaces it, and the other way round.
    auto replaced = NSDictionaryExtended::dictionaryByExtending(*Dictionary::create({ { "a", "text" } }),
        *Dictionary::create({ { "a", Dictionary::create({ { "z", int32_t(1) } }) } }));
    EXPECT_TRUE(replaced->get("a").isDictionary());

    // Dictionaries that hold themselves end at a bounded depth instead of overflowing the stack.
    auto loopA = Dictionary::create();
    // The dictionary now holds a reference to itself, a cycle that reference counting alone cannot
    // release.
    loopA->set("self", loopA);
    auto loopB = Dictionary::create();
    loopB->set("self", loopB);
    auto loopMerged = NSDictionaryExtended::dictionaryByExtending(*loopA, *loopB);
    EXPECT_TRUE(loopMerged->get("self").isDictionary());
    // Clearing both dictionaries breaks the cycles so that their memory can be freed.
    loopA->removeAll();
    loopB->removeAll();
}

TEST(CollectionUtilities, ExpressionsReachTheCollectionsOwnProperties)
{
    // A leading "@" asks for a property of the collection itself; without it the key goes to its
    // contents.
    Value items(list({ "a", "b", "c" }));
    EXPECT_EQ(Value(items.valueForKey("@reverseArray").asArray()), Value(list({ "c", "b", "a" })));
    EXPECT_EQ(items.valueForKey("@asString"), Value("a,b,c"));
    EXPECT_EQ(items.valueForKey("@count"), Value(int32_t(3)));
    EXPECT_EQ(items.valueForKey("@firstObject"), Value("a"));
    EXPECT_EQ(items.valueForKey("@lastObject"), Value("c"));
    EXPECT_GE(items.asArray()->indexOf(items.valueForKey("@anyObject")), 0);
    // Each step of a path works on the result of the step before, so this is the first element of
    // the reversed array.
    EXPECT_EQ(items.valueForKeyPath("@reverseArray.@firstObject"), Value("c"));
    EXPECT_TRUE(Value(list({}, false)).valueForKey("@firstObject").isNil());
    // A plain key goes to the elements.
    Value maps(list({ Dictionary::create({ { "count", int32_t(7) } }) }));
    EXPECT_EQ(Value(maps.valueForKey("count").asArray()), Value(list({ int32_t(7) })));
    EXPECT_EQ(maps.valueForKey("@count"), Value(int32_t(1)));

    // The entry named "count" would clash with the property of that name; the "@" keeps the two
    // apart.
    Value map(Dictionary::create({ { "count", "entry" }, { "k", "v" } }));
    EXPECT_EQ(map.valueForKey("count"), Value("entry"));
    EXPECT_EQ(map.valueForKey("@count"), Value(int32_t(2)));
    EXPECT_EQ(Value(map.valueForKey("@allKeys").asArray()), Value(list({ "count", "k" })));
}

TEST(DataUtilities, TextOnlyFromValidUTF8)
{
    struct Case {
        // A std::string with an explicit length, because a plain C string would end at the
        // embedded NUL: "nul", the NUL and "inside" make 10 bytes.
        std::string bytes;
        // The invalid rows include well-formed bit patterns with forbidden values: ED A0 80 would
        // decode to U+D800, and F4 90 80 80 to U+110000, one past the last code point.
        bool valid;
    } cases[] = {
        { "", true },
        { "plain", true },
        { "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true },
        { std::string("nul\0inside", 10), true },
        { "\xC0\x80", false }, // overlong NUL
        { "\xE0\x80\xAF", false }, // overlong "/"
        { "\xED\xA0\x80", false }, // a surrogate
        { "\xF4\x90\x80\x80", false }, // above U+10FFFF
        { "\xE2\x82", false }, // truncated at the end
        { "\x80", false }, // a lone continuation byte
        { "ok\xFF", false },
        { "\xC3\x28", false },
    };
    for (const auto& c : cases) {
        // Invalid bytes give a null string, while empty data gives an empty one that is not null,
        // so callers can tell the two apart.
        String text = NSDataExtended::asString(*Data::create(c.bytes));
        EXPECT_EQ(!text.isNull(), c.valid) << c.bytes;
        // The check and the strict decoder must accept exactly the same bytes as asString.
        EXPECT_EQ(UTF8::isValid(c.bytes), c.valid) << c.bytes;
        EXPECT_EQ(UTF8::decodeStrict(c.bytes).has_value(), c.valid) << c.bytes;
        if (c.valid) {
            EXPECT_EQ(text.utf8(), c.bytes);
        }
    }
}
