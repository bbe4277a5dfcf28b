/*
 * Checks postal addresses: the texts built from their parts, merging, equality and hashing,
 * storing and cloning, and finding the address that belongs to another value. One line of five
 * parts joined by commas underlies much of this: description puts the label before it, while
 * equality and hash use it without the label. The test of changes reads the texts before and after
 * each change, so a text kept from the first read would show.
 */
#include "ValueTestSupport.h"
#include "runtime/Array.h"
#include "support/TestSupport.h"
#include "utilities/KPAddress.h"
#include "utilities/KPContact.h"
#include "utilities/KPLocation.h"
#include <gtest/gtest.h>
#include <thread>

using namespace Orvex;
using ValueTest::keysOf;
using ValueTest::roundTrip;

TEST(PostalAddress, Texts)
{
    // The label arrives in the wrapped form that the system contacts use for built-in labels and
    // reads back as plain Home. The null state keeps its place in the line, hence the two commas
    // in a row.
    auto address = KPAddress::addressWithLabel("_$!<Home>!$_", "1 Main St", "Springfield", String(), "12345", "USA");
    EXPECT_EQ(address->label(), "Home");
    EXPECT_EQ(address->address(), "1 Main St, Springfield, , 12345, USA");
    EXPECT_EQ(address->description(), "<Home>1 Main St, Springfield, , 12345, USA");
    EXPECT_EQ(address->composeDescription(false), "1 Main St, Springfield, , 12345, USA");
    EXPECT_EQ(make<KPAddress>()->description(), ", , , , ");

    // The state is a number, not a text, so it is left empty rather than turned into 5;
    // CountryCode has no place in the line.
    auto fromDictionary = KPAddress::addressWithDictionary(*Dictionary::create({ { "Street", "Rue 1" },
        { "City", "Lyon" }, { "State", 5 }, { "ZIP", "69001" }, { "Country", "France" }, { "CountryCode", "FR" } }));
    EXPECT_TRUE(fromDictionary->label().isNull());
    EXPECT_EQ(fromDictionary->description(), "Rue 1, Lyon, , 69001, France");
}

TEST(PostalAddress, TextsFollowEveryChange)
{
    auto address = KPAddress::addressWithLabel("Work", "1 Main St", String(), String(), String(), String());
    auto twin = KPAddress::addressWithLabel("Home", "1 Main St", "Springfield", String(), String(), String());
    EXPECT_EQ(address->description(), "<Work>1 Main St, , , , ");
    EXPECT_FALSE(Value(address).isEqual(twin));

    address->setCity("Springfield");
    EXPECT_EQ(address->description(), "<Work>1 Main St, Springfield, , , ");
    EXPECT_EQ(address->address(), "1 Main St, Springfield, , , ");
    // Equality and hash use the one-line text, so they follow the change too.
    EXPECT_TRUE(Value(address).isEqual(twin));
    EXPECT_EQ(address->hash(), twin->hash());

    auto other = KPAddress::addressWithLabel(String(), "2 Side St", String(), String(), String(), String());
    // The result is not used: the call makes the text once before the merge, so the checks below
    // would catch one that merge failed to refresh.
    other->description();
    EXPECT_TRUE(other->merge(*KPAddress::addressWithLabel(String(), String(), "Shelbyville", "ST", "999", "USA")));
    EXPECT_EQ(other->description(), "2 Side St, Shelbyville, ST, 999, USA");
    EXPECT_EQ(other->address(), "2 Side St, Shelbyville, ST, 999, USA");
}

TEST(PostalAddress, MergeRules)
{
    struct Case {
        // A null pointer in these fields becomes a null String. The second row has an empty city
        // instead, and both count as missing, so the other's Shelbyville is taken.
        const char* street;
        const char* city;
        const char* otherStreet;
        bool merged;
    } cases[] = {
        { "1 Main St", nullptr, nullptr, true }, { "1 Main St", "", "", true },
        { "1 Main St", nullptr, "2 Other St", false }, // the other has a street of its own
        { "1 Main St", "Here", nullptr, false }, // this one is complete enough already
        { nullptr, nullptr, nullptr, false }, // nothing to complete
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.street ? c.street : "no street");
        auto address = KPAddress::addressWithLabel(String(), c.street ? String(c.street) : String(),
            c.city ? String(c.city) : String(), String(), String(), String());
        auto other = KPAddress::addressWithLabel(
            String(), c.otherStreet ? String(c.otherStreet) : String(), "Shelbyville", String(), String(), String());
        // A refused merge has to leave the address as it was, so its line is kept for comparison.
        String before = address->address();
        EXPECT_EQ(address->merge(*other), c.merged);
        if (c.merged) {
            EXPECT_EQ(address->city(), "Shelbyville");
        } else {
            EXPECT_EQ(address->address(), before);
        }
    }
    // Merging takes the other's empty parts too.
    auto address = KPAddress::addressWithLabel(String(), "1 Main St", String(), String(), String(), String());
    EXPECT_TRUE(address->merge(*KPAddress::addressWithLabel(String(), String(), "Town", String(), String(), String())));
    EXPECT_TRUE(address->state().isNull());
}

TEST(PostalAddress, EqualityIgnoresTheLabel)
{
    auto home = KPAddress::addressWithLabel("Home", "1 Main St", "Town", "ST", "1", "US");
    auto work = KPAddress::addressWithLabel("Work", "1 Main St", "Town", "ST", "1", "US");
    EXPECT_TRUE(Value(home).isEqual(work));
    EXPECT_EQ(home->hash(), work->hash());
    EXPECT_FALSE(Value(home).isEqual(KPAddress::addressWithLabel("Home", "1 Main St", "Town", "ST", "2", "US")));
    // A text equal to the address line is still not equal to the address.
    EXPECT_FALSE(Value(home).isEqual(Value(home->address())));
}

TEST(PostalAddress, StoredFormAndClone)
{
    // The street looks like a stored URL value, so it shows that reading a record back does not
    // convert it. The null state is left out of the record's keys and comes back null.
    auto address = KPAddress::addressWithLabel("_$!<Work>!$_", "NSURL(x) 5", "Town", String(), "1", "US");
    auto record = address->store({});
    EXPECT_EQ(keysOf(*record), (std::vector<std::string> { "$class$", "label", "street", "city", "zip", "country" }));
    auto back = roundTrip(address).asRef<KPAddress>();
    ASSERT_TRUE(back);
    // The read-only label comes back, and texts stay texts.
    EXPECT_EQ(back->label(), "Work");
    EXPECT_EQ(back->street(), "NSURL(x) 5");
    EXPECT_TRUE(back->state().isNull());
    EXPECT_EQ(back->description(), address->description());

    auto copyObject = address->clone();
    // copyObject holds the clone and must outlive the use of this raw pointer.
    auto* copy = Value(copyObject).as<KPAddress>();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, address.get());
    EXPECT_EQ(copy->description(), address->description());
    copy->setZip("2");
    EXPECT_EQ(address->zip(), "1");
}

TEST(PostalAddress, AddressOfOtherValues)
{
    auto address = KPAddress::addressWithLabel(String(), "1 Main St", String(), String(), String(), String());
    EXPECT_EQ(KPAddress::addressForValue(address).get(), address.get());
    auto location = KPLocation::locationWithLatitude(1, 2, {}, 0);
    EXPECT_FALSE(KPAddress::addressForValue(location));
    location->setAddress(address);
    EXPECT_EQ(KPAddress::addressForValue(location).get(), address.get());
    auto contact = make<KPContact>();
    EXPECT_FALSE(KPAddress::addressForValue(contact));
    contact->addresses()->append(address);
    // A second, blank address follows, and the first one in the list must still be returned.
    contact->addresses()->append(make<KPAddress>());
    EXPECT_EQ(KPAddress::addressForValue(contact).get(), address.get());
    EXPECT_FALSE(KPAddress::addressForValue(Value("1 Main St")));
    EXPECT_FALSE(KPAddress::addressForValue(Value()));
}

TEST(PostalAddress, PartsMayBeSharedBetweenThreads)
{
    auto address = KPAddress::addressWithLabel("Home", "0", "Town", String(), String(), String());
    // Only the street is written, from this one thread, while the main thread reads description
    // and hash, which both depend on it.
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i)
            address->setStreet(String::number(int64_t(i)));
    });
    size_t reads = 0;
    for (int i = 0; i < 20000; ++i)
        reads += address->description().length() + address->hash() % 2;
    // Joining first makes the last write, 19999, visible to the check below, which then has one
    // possible result.
    writer.join();
    EXPECT_GT(reads, 0u);
    EXPECT_EQ(address->description(), "<Home>19999, Town, , , ");
}
