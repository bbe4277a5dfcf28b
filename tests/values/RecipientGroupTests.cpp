/*
 * Checks recipient groups, whose items are texts such as Ann<111> that hold a name and an address.
 * KPTask_Messaging splits and composes single items, and KPGroup gives the recipients,
 * recipientNames and description texts for its whole list. The description is kept between reads,
 * so the order of reads and changes in the cache test matters.
 */
#include "ValueTestSupport.h"
#include "runtime/Array.h"
#include "tasks/textweb/KPTask_Messaging.h"
#include "utilities/KPGroup.h"
#include <gtest/gtest.h>

using namespace Orvex;
using ValueTest::keysOf;
using ValueTest::roundTrip;

TEST(RecipientGroup, AddressAndNameOfOneItem)
{
    struct Case {
        const char* item;
        // The address lies between the first < and the first >, so a<b<c>d> gives b<c. Without a >
        // after the <, the whole item serves as both address and name. The name is not trimmed,
        // hence the space after Ann Lee in the second row.
        const char* address;
        const char* name;
    } cases[] = {
        { "Ann Lee<+44 20 7946 0000>", "+44 20 7946 0000", "Ann Lee" },
        { "Ann Lee <ann@example.com>", "ann@example.com", "Ann Lee " },
        { "ann@example.com", "ann@example.com", "ann@example.com" },
        { "odd>order<", "odd>order<", "odd>order<" },
        { "<>", "", "" },
        { "a<b<c>d>", "b<c", "a" },
        { "", "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(KPTask_Messaging::extractRecipient(c.item), c.address);
        EXPECT_EQ(KPTask_Messaging::extractRecipientName(c.item), c.name);
    }
    // The address is passed first but written last.
    EXPECT_EQ(KPTask_Messaging::composeRecipient("1", "Ann"), "Ann<1>");
    EXPECT_EQ(KPTask_Messaging::joinGroupRecipients(Array::create().get()), String::empty());
}

TEST(RecipientGroup, TextsAndTheirCache)
{
    auto group = make<KPGroup>();
    group->setName("Team");
    EXPECT_EQ(group->recipients(), String::empty());
    EXPECT_EQ(group->recipientNames(), String::empty());
    EXPECT_EQ(group->description(), "Team<>");

    group->setItems(Array::create({ "Ann<111>", "Bob<222>" }));
    EXPECT_EQ(group->recipients(), "111, 222");
    EXPECT_EQ(group->recipientNames(), "Ann, Bob");
    EXPECT_EQ(group->description(), "Team<Ann, Bob>");
    EXPECT_EQ(group->longDescription(), "Team<Ann<111>, Bob<222>>");

    // A new name shows only once the items change.
    group->setName("Crew");
    EXPECT_EQ(group->description(), "Team<Ann, Bob>");
    group->addItem("Cy<333>");
    EXPECT_EQ(group->description(), "Crew<Ann, Bob, Cy>");
    group->moveItemFromIndex(2, 0);
    EXPECT_EQ(group->recipients(), "333, 111, 222");
    EXPECT_EQ(group->description(), "Crew<Cy, Ann, Bob>");
    group->addItem("Ann<111>");
    // Removal takes out both equal items: the list was Cy, Ann, Bob, Ann, and only Cy and Bob
    // remain.
    group->removeItem("Ann<111>");
    EXPECT_EQ(group->description(), "Crew<Cy, Bob>");
    group->moveItemFromIndex(5, 0); // out of range: nothing moves
    EXPECT_EQ(group->recipients(), "333, 222");

    auto unnamed = make<KPGroup>();
    unnamed->addItem("x");
    EXPECT_EQ(unnamed->description(), "<x>");
    EXPECT_EQ(Value(group).valueForKey("recipients"), Value("333, 222"));
}

TEST(RecipientGroup, KeepsACopyOfTheItems)
{
    auto items = Array::create({ "a" }, false);
    auto group = make<KPGroup>();
    group->setItems(items);
    // The group must append to an array of its own; adding to the caller's would make its count 2.
    group->addItem("b");
    EXPECT_EQ(items->count(), 1u);
    EXPECT_TRUE(group->items()->isMutable());
}

TEST(RecipientGroup, EqualityByUidStoredFormAndClone)
{
    auto a = make<KPGroup>();
    a->setUid("U1");
    a->setName("A");
    a->setItems(Array::create({ "x<1>" }));
    a->setType(4);
    auto b = make<KPGroup>();
    b->setUid("U1");
    b->setName("B");
    auto c = make<KPGroup>();
    c->setUid("U2");
    EXPECT_TRUE(Value(a).isEqual(b));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(Value(a).isEqual(c));
    // Two groups without a uid are equal, though such a group does not equal one that has a uid.
    EXPECT_TRUE(Value(make<KPGroup>()).isEqual(make<KPGroup>()));
    EXPECT_FALSE(Value(make<KPGroup>()).isEqual(c));

    auto record = a->store({});
    EXPECT_EQ(keysOf(*record), (std::vector<std::string> { "$class$", "uid", "name", "items", "type" }));
    EXPECT_EQ(record->get("type").objCType(), 'i');
    auto back = roundTrip(a).asRef<KPGroup>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->uid(), "U1");
    EXPECT_EQ(back->name(), "A");
    EXPECT_EQ(back->type(), 4);
    EXPECT_EQ(back->description(), "A<x>");
    // The list that comes back from a record must still accept changes, so the recipients go from
    // one address to two.
    back->addItem("y<2>");
    EXPECT_EQ(back->recipients(), "1, 2");

    auto copyObject = a->clone();
    auto* copy = Value(copyObject).as<KPGroup>();
    ASSERT_TRUE(copy);
    // The original's count stays at one because clone gives the copy a list of its own.
    copy->addItem("z");
    EXPECT_EQ(a->items()->count(), 1u);
    EXPECT_EQ(copy->uid(), "U1");
    EXPECT_EQ(copy->type(), 4);
}
