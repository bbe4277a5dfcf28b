/*
 * Exercises a choice, a name paired with a value, and the small timestamp record used beside it.
 * choiceWithName splits a bracketed icon off the front of the name, whereas setName and loading
 * leave the text whole; display texts, equality and order are then worked out from name and value.
 * Storing keeps fewer fields than cloning does, and the tests compare both against the same
 * original. Most rules are given as tables whose rows are run through one loop.
 */
#include "ValueTestSupport.h"
#include "model/KPCustomActionIcon.h"
#include "runtime/Array.h"
#include "runtime/Set.h"
#include "support/TestSupport.h"
#include "utilities/KPChoice.h"
#include "utilities/KPChoiceTimestamp.h"
#include "utilities/KPDate.h"
#include <gtest/gtest.h>

using namespace Orvex;
using ValueTest::keysOf;
using ValueTest::roundTrip;

// The text must start with "[" and contain a "]" for an icon to be taken. The first "]" ends the
// icon name, so "[a]b]c" gives the icon "a" and the name "b]c". Spaces and tabs around the
// remaining name are trimmed, but a line break at its end stays.
TEST(Choice, IconPrefixOfTheName)
{
    struct Case {
        const char* text;
        const char* name;
        const char* glyph; // null: no icon
    } cases[] = {
        { "[769-male.png] \tJohn ", "John", "769-male.png" },
        { "[769-male.png]", "", "769-male.png" },
        { "[no closing bracket", "[no closing bracket", nullptr },
        { "Title [x.png] later", "Title [x.png] later", nullptr },
        { "[a]b]c", "b]c", "a" },
        { "[x.png] line\n", "line\n", "x.png" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto choice = KPChoice::choiceWithName(c.text, "v");
        EXPECT_EQ(choice->name(), c.name);
        if (!c.glyph) {
            EXPECT_FALSE(choice->actionIcon());
        } else {
            // Wrapped in a Value to reach the concrete icon class. The raw pointer relies on
            // choice staying alive.
            auto* icon = Value(choice->actionIcon()).as<KPCustomActionIcon>();
            ASSERT_TRUE(icon);
            EXPECT_EQ(icon->fileName(), c.glyph);
            EXPECT_EQ(icon->type(), KPActionIconTypeGlyph);
            EXPECT_FALSE(icon->foregroundColor());
        }
    }
    // setName keeps the text whole.
    auto choice = make<KPChoice>();
    choice->setName("[x.png] y");
    EXPECT_EQ(choice->name(), "[x.png] y");
}

TEST(Choice, DisplayTexts)
{
    // An empty name falls back to the text of the value, so 42 shows as "42". With nothing to show
    // there either, the result is null and not an empty text.
    EXPECT_EQ(KPChoice::choiceWithName("", int32_t(42))->displayName(), "42");
    EXPECT_TRUE(KPChoice::choiceWithName("", Value())->displayName().isNull());
    EXPECT_TRUE(KPChoice::choiceWithName(String(), "")->displayName().isNull());
    EXPECT_EQ(KPChoice::choiceWithName("Name", int32_t(42))->description(), "Name");

    // The name is split at "|", empty parts are dropped, the first part left is the title and the
    // rest are joined by a space. "||A||B|" leaves A and B; "|" leaves nothing, so both texts are
    // null.
    struct Case {
        const char* name;
        const char* title;
        const char* subtitle;
    } cases[] = {
        { "Title|Sub|More", "Title", "Sub More" },
        { "Title", "Title", nullptr },
        { "Title|", "Title", nullptr },
        { "|Title", "Title", nullptr },
        { "||A||B|", "A", "B" },
        { "|", nullptr, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto choice = KPChoice::choiceWithName(c.name, Value());
        EXPECT_EQ(choice->displayTitle(), c.title ? String(c.title) : String());
        EXPECT_EQ(choice->displaySubTitle(), c.subtitle ? String(c.subtitle) : String());
    }
    EXPECT_EQ(Value(KPChoice::choiceWithName("A|B", Value())).valueForKey("displaySubTitle"), Value("B"));
}

TEST(Choice, EqualityIsSymmetricAndAgreesWithTheHash)
{
    // Each row: name and value of two choices, and whether they are equal.
    struct Case {
        const char* nameA;
        Value valueA;
        const char* nameB;
        Value valueB;
        bool equal;
    } cases[] = {
        { "a", "1", "b", "1", true }, // values decide when both have one
        { "a", "1", "a", "2", false },
        { "a", "", "a", "2", true }, // an empty value: the names decide, from either side
        { "a", "", "b", "2", false },
        { "a", Value(), "a", Value(), true },
        { "a", Value(), nullptr, Value(), false },
        { nullptr, Value(), nullptr, "", true },
        { "a", int32_t(1), "b", Value(1.0), true },
    };
    for (const auto& c : cases) {
        // A null pointer in a row becomes a null String, which lets the table express a missing
        // name.
        auto a = KPChoice::choiceWithName(c.nameA ? String(c.nameA) : String(), c.valueA);
        auto b = KPChoice::choiceWithName(c.nameB ? String(c.nameB) : String(), c.valueB);
        SCOPED_TRACE(a->displayName().utf8() + " / " + b->displayName().utf8());
        EXPECT_EQ(Value(a).isEqual(b), c.equal);
        EXPECT_EQ(Value(b).isEqual(a), c.equal);
        if (c.equal) {
            // The equality rules chain: a with "" equals a with "2" by name, and a with "2" equals
            // b with "2" by value. All three therefore need one hash, although the first and the
            // last are not equal. A hash taken from the name or the value would break this.
            EXPECT_EQ(a->hash(), b->hash());
        }
    }
    auto choice = KPChoice::choiceWithName("a", "1");
    // A choice does not equal its own bare value.
    EXPECT_FALSE(Value(choice).isEqual(Value("1")));
    EXPECT_FALSE(choice->isEqualToChoice(nullptr));

    // Sets and dictionaries find an equal choice.
    auto set = Set::create({ Value(KPChoice::choiceWithName("x", "")) });
    // The lookup works only if hash and equality agree, because the stored choice has an empty
    // value and the one asked for does not.
    EXPECT_TRUE(set->contains(KPChoice::choiceWithName("x", "value")));
}

TEST(Choice, CompareOrdersByDisplayName)
{
    auto apple = KPChoice::choiceWithName("apple", Value());
    auto banana = KPChoice::choiceWithName("banana", Value());
    auto upper = KPChoice::choiceWithName("Zebra", Value());
    EXPECT_EQ(apple->compare(banana), -1);
    EXPECT_EQ(banana->compare(apple), 1);
    // The value plays no part in the order; equal names give 0.
    EXPECT_EQ(apple->compare(KPChoice::choiceWithName("apple", "x")), 0);
    EXPECT_EQ(upper->compare(apple), -1); // plain, case-sensitive order
    // Nil and objects that are not choices sort after a choice.
    EXPECT_EQ(apple->compare(Value()), -1);
    EXPECT_EQ(apple->compare(Value("apple")), -1);
    // A choice without name and value has no display name and sorts before one that has.
    EXPECT_EQ(make<KPChoice>()->compare(apple), -1);
}

TEST(Choice, StoredFormAndClone)
{
    auto choice = KPChoice::choiceWithName("Name", Array::create({ "a", "b" }));
    choice->setIsDefault(true);
    choice->setIsFolder(true);
    choice->setIsNew(true);
    choice->setDataDescriptorType(7);
    choice->setDataSourceValue("source");

    auto record = choice->store({});
    // Folder flag, new flag, descriptor type and data source are set above but missing from the
    // record, so the loaded choice shows their defaults below.
    EXPECT_EQ(keysOf(*record), (std::vector<std::string> { "$class$", "name", "value", "isDefault" }));
    EXPECT_TRUE(record->get("isDefault").isBoolean());

    auto back = roundTrip(choice).asRef<KPChoice>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name(), "Name");
    EXPECT_EQ(back->value(), Value(Array::create({ "a", "b" })));
    EXPECT_TRUE(back->isDefault());
    EXPECT_FALSE(back->isFolder());
    EXPECT_FALSE(back->isNew());
    EXPECT_EQ(back->dataDescriptorType(), 0);

    // A stored name is not run through the icon prefix step again.
    auto raw = roundTrip([] {
        // setName leaves the bracketed text in the name, so the round trip starts from a name that
        // choiceWithName would have split.
        auto plain = make<KPChoice>();
        plain->setName("[x.png] kept");
        return plain;
    }())
                   .asRef<KPChoice>();
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->name(), "[x.png] kept");

    auto copyObject = choice->clone();
    auto* copy = Value(copyObject).as<KPChoice>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name(), "Name");
    EXPECT_TRUE(copy->isFolder());
    EXPECT_TRUE(copy->isNew());
    EXPECT_TRUE(copy->isDefault());
    EXPECT_EQ(copy->dataDescriptorType(), 7);
    // The clone takes over the flags and the descriptor type that storing drops, but not the data
    // source value.
    EXPECT_TRUE(copy->dataSourceValue().isNil());
    // The value is copied: changing the original list does not change the copy.
    choice->value().asArray()->append("c");
    // value() hands out the original's own list, so the append above did change the original,
    // which now has three entries.
    EXPECT_EQ(copy->value().asArray()->count(), 2u);
}

TEST(Choice, IconIsStoredAndCloned)
{
    auto choice = KPChoice::choiceWithName("[769-male.png] Person", "p");
    auto* icon = Value(choice->actionIcon()).as<KPCustomActionIcon>();
    ASSERT_TRUE(icon);
    // The pointer leads to the icon held by the choice, so the colour set here is part of what is
    // stored and cloned below.
    icon->setForegroundColor(Color::create(1, 1, 1));
    // The icon key appears only when there is an icon; the choice without one in the test above
    // has the same list minus that key.
    EXPECT_EQ(keysOf(*choice->store({})),
        (std::vector<std::string> { "$class$", "name", "value", "actionIcon", "isDefault" }));

    auto back = roundTrip(choice).asRef<KPChoice>();
    ASSERT_TRUE(back);
    auto* loadedIcon = Value(back->actionIcon()).as<KPCustomActionIcon>();
    ASSERT_TRUE(loadedIcon);
    EXPECT_EQ(loadedIcon->fileName(), "769-male.png");
    EXPECT_TRUE(loadedIcon->foregroundColor());

    auto copyObject = choice->clone();
    auto* copy = Value(copyObject).as<KPChoice>();
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->actionIcon());
    // The icon is cloned along with the choice: a separate object with equal content.
    EXPECT_NE(copy->actionIcon().get(), choice->actionIcon().get());
    EXPECT_TRUE(Value(copy->actionIcon()).isEqual(choice->actionIcon()));
    EXPECT_FALSE(choice->supportsContactIcon());
    EXPECT_TRUE(Value(choice).conformsTo("KPActionIconHolder"));
}

TEST(ChoiceTimestamp, StoredForm)
{
    auto stamp = make<KPChoiceTimestamp>();
    stamp->setTimestamp(Date(1000.5));
    stamp->setUseCount(3);
    auto record = stamp->store({});
    EXPECT_EQ(keysOf(*record), (std::vector<std::string> { "$class$", "timestamp", "useCount" }));
    // The date is stored as text with six decimals.
    EXPECT_EQ(record->get("timestamp"), Value("NSDate(1000.500000)"));
    auto back = roundTrip(stamp).asRef<KPChoiceTimestamp>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->timestamp(), Value(Date(1000.5)));
    EXPECT_EQ(back->useCount(), 3);
    // A date wrapped in a KPDate is stored in the same form as a plain Date.
    stamp->setTimestamp(KPDate::dateWithDate(Date(20)));
    EXPECT_EQ(stamp->store({})->get("timestamp"), Value("NSDate(20.000000)"));
    // A deep copy of a list of records shares them.
    EXPECT_EQ(stamp->clone().get(), stamp.get());
}
