/*
 * Checks deep cloning, JSON and query text, and the file names read from vCard data. A small
 * cloneable class lets the array test tell a cloned element from a shared one. One dictionary then
 * goes through joining, direct JSON output, nesting in an array and key lookup, so those routes
 * have to agree on its text. The vCard cases run from a table in which a null or empty expectation
 * relaxes or changes what is checked.
 */
#include "model/KPSerializable.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "utilities/NSArrayExtended.h"
#include "utilities/NSDataExtended.h"
#include "utilities/NSDictionaryExtended.h"
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

// clone() returns a fresh object and copies nothing, which is enough because the test looks only
// at identity and class.
class CloneCounter final : public Object, public KPCloneable {
    ORVEX_OBJECT(CloneCounter, Object)
public:
    RefPtr<Object> clone() const override { return make<CloneCounter>(); }
};

} // namespace

ORVEX_DEFINE_CLASS(CloneCounter)

TEST(CollectionUtilities, DeepCloneClonesWhatCanBeCloned)
{
    auto original = make<CloneCounter>();
    // The source is immutable, so a mutable copy shows that deepClone does not take over the
    // mutability of its source.
    auto array = Array::create({ Value(original), "text" }, false);
    auto copy = NSArrayExtended::deepClone(*array);
    ASSERT_EQ(copy->count(), 2u);
    EXPECT_TRUE(copy->isMutable());
    EXPECT_NE(copy->at(0).object(), original.get());
    EXPECT_TRUE(copy->at(0).as<CloneCounter>());
    EXPECT_EQ(copy->at(1), Value("text"));
}

TEST(CollectionUtilities, JSONTextsAndQueries)
{
    // The expected texts need the entries in insertion order: sorted keys would put "n" before
    // "q".
    auto dictionary = Dictionary::create({ { "q", "a&b=c d" }, { "n", int32_t(1) } });
    EXPECT_EQ(NSDictionaryExtended::join(*dictionary, "=", "&"), "q=a&b=c d&n=1");
    // Values go through the text utilities' urlEncode, which keeps the fragment set ("&" and "=" included).
    EXPECT_EQ(NSDictionaryExtended::join(*dictionary, "=", "&", true), "q=a&b=c%20d&n=1");
    EXPECT_EQ(NSDictionaryExtended::asJSON(*dictionary), "{\"q\":\"a&b=c d\",\"n\":1}");
    EXPECT_EQ(Value(dictionary).valueForKey("@asJSON"), Value("{\"q\":\"a&b=c d\",\"n\":1}"));

    auto array = Array::create({ "x", Value(dictionary) });
    EXPECT_EQ(NSArrayExtended::asJSON(*array), "[\"x\",{\"q\":\"a&b=c d\",\"n\":1}]");
    EXPECT_TRUE(NSArrayExtended::asPrettyJSON(*array).contains("\n"));
    EXPECT_EQ(Value(array).valueForKey("@asJSON"), Value(NSArrayExtended::asJSON(*array)));

    auto data = Data::create(std::string_view("{\"a\": [1, 2]}"));
    EXPECT_TRUE(NSDataExtended::asJSON(*data).isDictionary());
    // Malformed JSON gives nil; it does not throw.
    EXPECT_TRUE(NSDataExtended::asJSON(*Data::create(std::string_view("{nope"))).isNil());
    EXPECT_EQ(NSDataExtended::asBase64EncodedString(*Data::create(std::string_view("foobar"))), "Zm9vYmFy");
}

TEST(CollectionUtilities, VCardFileNamesAreSafe)
{
    struct Case {
        const char* card;
        bool addExtension;
        // An empty text asks only for a name without "/" that is not "..".
        const char* expected; // nullptr: no name
    } cases[] = {
        { "BEGIN:VCARD\nFN:Ann Lee\nEND:VCARD", true, "Ann Lee.vcf" },
        { "BEGIN:VCARD\nFN:Ann Lee\nEND:VCARD", false, "Ann Lee" },
        { "BEGIN:VCARD\nFN;CHARSET=UTF-8:Ann\nEND:VCARD", true, nullptr },
        { "BEGIN:VCARD\nFN:../../etc/passwd\nEND:VCARD", false, "" },
        { "BEGIN:VCARD\nFN:..\nEND:VCARD", false, nullptr },
    };
    for (const auto& c : cases) {
        String name
            = NSDataExtended::fileNameForUti(*Data::create(std::string_view(c.card)), "public.vcard", c.addExtension);
        // The third card has a parameter between FN and the colon, and it yields no name at all.
        if (!c.expected) {
            EXPECT_TRUE(name.isNull()) << c.card << " gave " << name.utf8();
            continue;
        }
        // An empty expectation: some name, but never one that leaves the folder.
        ASSERT_FALSE(name.isNull()) << c.card;
        EXPECT_FALSE(name.contains("/")) << c.card;
        EXPECT_NE(name, "..");
        if (*c.expected) {
            EXPECT_EQ(name, String(c.expected)) << c.card;
        }
    }
    // The data has an FN line, but the type is not the vCard one, so no name comes back.
    EXPECT_TRUE(NSDataExtended::fileNameForUti(*Data::create(std::string_view("FN:x")), "public.text", true).isNull());
}
