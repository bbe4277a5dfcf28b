/*
 * Exercises the labelled entries of a contact: phone, email, link and instant message address. The
 * factory functions clean the label through parseLabel, while setLabel, clone and loading take it
 * as it is. Description, equality, hash and stored form are then derived from the label and the
 * entry's own texts, with a missing label treated differently from an empty one. The last test
 * reads and writes one entry from two threads.
 */
#include "ValueTestSupport.h"
#include "runtime/Array.h"
#include "utilities/KPContactEmail.h"
#include "utilities/KPContactEntryText.h"
#include "utilities/KPContactInstantMessage.h"
#include "utilities/KPContactPhone.h"
#include "utilities/KPContactURL.h"
#include <gtest/gtest.h>
#include <thread>

using namespace Orvex;
using ValueTest::keysOf;
using ValueTest::roundTrip;

// The opening and closing marks are removed wherever they occur, not just as a pair around the
// text. In the third case "_$!<" goes once and ">!$_" twice, which leaves "abc". A null label
// stays null.
TEST(ContactEntries, LabelsLoseThePlatformWrapping)
{
    EXPECT_EQ(KPContactEntryText::parseLabel("_$!<Home>!$_"), "Home");
    EXPECT_EQ(KPContactEntryText::parseLabel("Gym"), "Gym");
    EXPECT_EQ(KPContactEntryText::parseLabel("a_$!<b>!$_c>!$_"), "abc");
    EXPECT_TRUE(KPContactEntryText::parseLabel(String()).isNull());
    EXPECT_EQ(KPContactPhone::phoneWithLabel("_$!<Mobile>!$_", "+1 555 0100")->label(), "Mobile");
    EXPECT_TRUE(KPContactEmail::emailWithLabel(String(), "a@example.com")->label().isNull());
    // A clone keeps the label as it is, without parsing it again.
    auto phone = make<KPContactPhone>();
    // Sets the marks directly, bypassing the factory. If cloning went through the factory, the
    // copy would say "Work".
    phone->setLabel("_$!<Work>!$_");
    auto copyObject = phone->clone();
    EXPECT_EQ(Value(copyObject).as<KPContactPhone>()->label(), "_$!<Work>!$_");
}

// The label stands in angle brackets directly before the value, and without a label the brackets
// go too. An instant message address puts label and service in one pair of brackets, joined by a
// colon, and drops whichever is missing.
TEST(ContactEntries, DisplayTexts)
{
    EXPECT_EQ(KPContactPhone::phoneWithLabel("_$!<Home>!$_", "555")->description(), "<Home>555");
    EXPECT_EQ(KPContactPhone::phoneWithLabel(String(), "555")->description(), "555");
    EXPECT_EQ(KPContactEmail::emailWithLabel("Work", "a@b.c")->description(), "<Work>a@b.c");
    EXPECT_EQ(
        KPContactURL::urlWithLabel("_$!<HomePage>!$_", "https://x.org")->description(), "<HomePage>https://x.org");
    EXPECT_EQ(KPContactURL::urlWithLabel(String(), "https://x.org")->description(), "https://x.org");
    EXPECT_EQ(KPContactInstantMessage::messageWithLabel("Home", "Jabber", "ann")->description(), "<Home: Jabber>ann");
    EXPECT_EQ(KPContactInstantMessage::messageWithLabel(String(), "Jabber", "ann")->description(), "<Jabber>ann");
    EXPECT_EQ(KPContactInstantMessage::messageWithLabel("Home", String(), "ann")->description(), "<Home>ann");
    EXPECT_EQ(KPContactInstantMessage::messageWithLabel(String(), String(), "ann")->description(), "ann");

    // The flag forms leave the label out when asked to.
    EXPECT_EQ(KPContactPhone::phoneWithLabel("Home", "555")->composedDescription(false), "555");
    EXPECT_EQ(KPContactPhone::phoneWithLabel("Home", "555")->composedDescription(true), "<Home>555");
    EXPECT_EQ(KPContactEmail::emailWithLabel("Work", "a@b.c")->composeDescription(false), "a@b.c");
    EXPECT_EQ(KPContactEmail::emailWithLabel(String(), "a@b.c")->composeDescription(true), "a@b.c");

    auto phone = KPContactPhone::phoneWithLabel("Home", "555");
    // Asked for once before the number changes, so that a description remembered from this call
    // would show up as a wrong result below.
    EXPECT_EQ(phone->description(), "<Home>555");
    phone->setPhone("556");
    EXPECT_EQ(phone->description(), "<Home>556");
}

TEST(ContactEntries, EqualityAndHash)
{
    // Turns null pointers into null Strings, so a row can tell an absent text from an empty one.
    auto phone = [](const char* label, const char* number) {
        return KPContactPhone::phoneWithLabel(label ? String(label) : String(), number ? String(number) : String());
    };
    struct Case {
        const char* labelA;
        const char* numberA;
        const char* labelB;
        const char* numberB;
        bool equal;
    } cases[] = {
        { "Home", "1", "Home", "1", true },
        { "Home", "1", "Work", "1", false },
        { "Home", "1", "Home", "2", false },
        { nullptr, "1", nullptr, "1", true },
        { nullptr, "1", "", "1", false }, // absent on one side only
        { "Home", nullptr, "Home", nullptr, true },
    };
    for (const auto& c : cases) {
        auto a = phone(c.labelA, c.numberA);
        auto b = phone(c.labelB, c.numberB);
        EXPECT_EQ(Value(a).isEqual(b), c.equal);
        if (c.equal) {
            EXPECT_EQ(a->hash(), b->hash());
        }
    }
    auto home = phone("Home", "1");
    // Pins the exact formula: the label's hash times 31 plus the number's hash. An absent label
    // counts as 0, so the next check expects the number's hash alone.
    EXPECT_EQ(home->hash(), String("Home").hash() * 31 + String("1").hash());
    EXPECT_EQ(phone(nullptr, "1")->hash(), String("1").hash());
    // Another kind of entry with the same texts is not equal.
    EXPECT_FALSE(Value(home).isEqual(KPContactEmail::emailWithLabel("Home", "1")));

    auto im = KPContactInstantMessage::messageWithLabel("Home", "Jabber", "ann");
    // 961 is 31 times 31, so the texts are combined in the order label, user name, service. The
    // factory takes the service before the user name, which makes the two easy to swap.
    EXPECT_EQ(im->hash(), String("Home").hash() * 961 + String("ann").hash() * 31 + String("Jabber").hash());
    EXPECT_TRUE(Value(im).isEqual(KPContactInstantMessage::messageWithLabel("Home", "Jabber", "ann")));
    EXPECT_FALSE(Value(im).isEqual(KPContactInstantMessage::messageWithLabel("Home", "Skype", "ann")));
    EXPECT_TRUE(Value(KPContactURL::urlWithLabel("a", "u")).isEqual(KPContactURL::urlWithLabel("a", "u")));
}

TEST(ContactEntries, StoredForms)
{
    struct Case {
        Value entry;
        // Keys in stored order. The last row shows that an absent label leaves its key out instead
        // of storing an empty text.
        std::vector<std::string> keys;
    } cases[] = {
        { KPContactPhone::phoneWithLabel("Home", "555"), { "$class$", "label", "phone" } },
        { KPContactEmail::emailWithLabel("Work", "a@b.c"), { "$class$", "label", "email" } },
        { KPContactURL::urlWithLabel("Blog", "https://x.org/(a)"), { "$class$", "label", "url" } },
        { KPContactInstantMessage::messageWithLabel("Home", "Jabber", "ann"),
            { "$class$", "label", "userName", "serviceType" } },
        { KPContactPhone::phoneWithLabel(String(), "555"), { "$class$", "phone" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.className().utf8());
        // The table holds entries of different classes as plain values, so storing and cloning are
        // reached through their common interfaces.
        auto* serializable = dynamic_cast<KPSerializable*>(c.entry.object());
        ASSERT_TRUE(serializable);
        EXPECT_EQ(keysOf(*serializable->store({})), c.keys);
        Value back = roundTrip(c.entry);
        EXPECT_EQ(back.className(), c.entry.className());
        EXPECT_TRUE(back.isEqual(c.entry));
        Value copy = dynamic_cast<KPCloneable*>(c.entry.object())->clone();
        // A clone has to be a new object with equal content; either check alone would let a shared
        // or an incomplete copy pass.
        EXPECT_NE(copy.object(), c.entry.object());
        EXPECT_TRUE(copy.isEqual(c.entry));
    }
    // The link of a URL entry is a text.
    auto url = roundTrip(KPContactURL::urlWithLabel("Blog", "https://x.org")).asRef<KPContactURL>();
    ASSERT_TRUE(url);
    EXPECT_EQ(Value(url).valueForKey("url"), Value("https://x.org"));
}

TEST(ContactEntries, PropertiesMayBeSharedBetweenThreads)
{
    auto phone = KPContactPhone::phoneWithLabel("Home", "0");
    // The thread uses phone through a reference, so it must be joined before phone goes out of
    // scope.
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i)
            phone->setPhone(String::number(int64_t(i)));
    });
    size_t reads = 0;
    // The two reads in one round may see different numbers. The loop asks just that they can run
    // beside the writer; "<Home>" alone makes the sum of the lengths greater than zero.
    for (int i = 0; i < 20000; ++i)
        reads += phone->description().length() + phone->phone().length();
    // Joining first makes the last write, 19999, certain to be visible to the final check.
    writer.join();
    EXPECT_GT(reads, 0u);
    EXPECT_EQ(phone->description(), "<Home>19999");
}
