/*
 * Checks a holder that keeps a contact as its identity alone and fetches the person when something
 * asks. Every test here points ORVEX_HOME at a temporary folder of vCards and makes its holders
 * from an identifier or an old record number. Calls written as KPValueHolder::value() go to the
 * base class and show what is held at that moment, while a plain value() loads. The last test
 * starts the same binary again as a child, which reads a saved action from the data root and
 * answers through its exit code.
 */
#include "ValueTestSupport.h"
#include "contacts/AddressBook.h"
#include "crypto/UUID.h"
#include "engine/KPActionContext.h"
#include "engine/KPLocalActionContext.h"
#include "fs/FileSystem.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionIcon.h"
#include "runtime/Data.h"
#include "runtime/Set.h"
#include "support/TestSupport.h"
#include "types/TypeIdentifiers.h"
#include "utilities/KPContact.h"
#include "utilities/KPContactValueHolder.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPEventValueHolder.h"
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

namespace fs = std::filesystem;

using ValueTest::aliceID;
// Carries the action's uid to the child. Being set at all is what makes a process the child.
constexpr const char* childVariable = "ORVEX_CONTACT_HOLDER_TEST_CHILD";

// A data root whose contacts folder holds the fixture vCards and one card that names the record number
// it had in the old address book.
class ContactValueHolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("ORVEX_HOME", m_root.path().c_str(), 1);
        fs::path folder = m_root.path() / "Contacts";
        fs::create_directories(folder);
        for (const auto& entry : fs::directory_iterator(fs::path(ORVEX_TEST_FIXTURES) / "vcards"))
            fs::copy_file(entry.path(), folder / entry.path().filename());
        // The number 42 has two digits on purpose: a lookup of 4 must find nothing, which would
        // fail if numbers were matched by their beginning.
        FileSystem::writeAtomically(String((folder / "migrated.vcf").string()),
            std::string_view("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lind;Berit;;;\r\nFN:Berit Lind\r\n"
                             "UID:6F0B1A52-3C1D-4B7E-8A55-2E9D7C4B1F30\r\nitem1.X-ABRECORDID: 42\r\nEND:VCARD\r\n"));
    }
    void TearDown() override { unsetenv("ORVEX_HOME"); }

    OrvexTest::TemporaryDirectory m_root;
};

// The child process: loads the store of the data root it was handed and reads the contact through the
// holder the parent saved in the action's context.
int runChild(const std::string& actionUID)
{
    auto store = make<KPActionDataSource>();
    store->load();
    RefPtr<KPAction> action = dynamic_cast<KPAction*>(store->actionByUID(String(actionUID)).get());
    // Each failing step has its own exit code, which the parent's expectation prints: 10 for a
    // missing action, 11 for a missing holder or another identity, 12 for a contact loaded too
    // early, 13 for wrong names.
    if (!action)
        return 10;
    auto context = action->actionContext();
    auto* holder = context->valueForVariable("a:friend").as<KPContactValueHolder>();
    if (!holder || holder->valueID() != Value(aliceID))
        return 11;
    // This has to come before the macro below, because expanding the names loads the contact. The
    // qualified call skips the loading override, so the check itself loads nothing.
    if (holder->KPValueHolder::value())
        return 12;
    // firstName and lastName are no keys of the holder, so the macro reaches them through the
    // contact loaded here.
    if (context->expandMacro("$(a:friend.firstName) $(a:friend.lastName)") != "Alice Weber")
        return 13;
    return 0;
}

// Initialised before main, so a child leaves with its result before any test starts; otherwise it
// would run the tests and spawn a child of its own. Without the variable the lambda just returns
// false.
const bool s_isChild = [] {
    if (const char* task = std::getenv(childVariable))
        std::exit(runChild(task));
    return false;
}();

} // namespace

TEST_F(ContactValueHolderTest, StoredAsItsIdentityAlone)
{
    auto holder = KPValueHolder::holderWithId<KPContactValueHolder>(aliceID);
    // Loads the contact first, so that the text below proves that a loaded contact is left out of
    // the stored form.
    holder->value();
    String json;
    Value back = ValueTest::roundTrip(holder, &json);
    EXPECT_EQ(json, String("{\"$class$\":\"KPContactValueHolder\",\"valueID\":\"") + aliceID + "\"}");
    auto* restored = back.as<KPContactValueHolder>();
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->valueID(), Value(aliceID));
    EXPECT_FALSE(restored->KPValueHolder::value()) << "nothing is loaded until asked for";

    // An old record number stays a number.
    ValueTest::roundTrip(KPValueHolder::holderWithId<KPContactValueHolder>(42), &json);
    EXPECT_EQ(json, "{\"$class$\":\"KPContactValueHolder\",\"valueID\":42}");
}

TEST_F(ContactValueHolderTest, LoadsTheContactByIdentifierOnFirstUse)
{
    auto holder = KPValueHolder::holderWithId<KPContactValueHolder>(aliceID);
    Value value(holder);
    EXPECT_EQ(value.valueForKey("valueID"), Value(aliceID));
    EXPECT_FALSE(holder->KPValueHolder::value()) << "the holder's own keys load nothing";

    EXPECT_EQ(value.valueForKey("firstName"), Value("Alice"));
    RefPtr<KPContact> contact = holder->contactValue();
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->contactID(), aliceID);
    EXPECT_EQ(holder->description(), "Alice Weber");
    EXPECT_EQ(holder->value().object(), contact.get()) << "kept once loaded";

    // Moving to another context drops the contact; the next read loads it anew.
    auto first = make<KPActionContext>();
    auto second = make<KPActionContext>();
    holder->setContext(first.get());
    EXPECT_EQ(holder->value().object(), contact.get()) << "binding a holder that had no context keeps it";
    // Unlike the first binding, this one replaces a context the holder already had.
    holder->setContext(second.get());
    EXPECT_FALSE(holder->KPValueHolder::value());
    // The local contact still keeps the old object alive, so the new one cannot have the same
    // address by chance.
    EXPECT_NE(holder->value().object(), contact.get());

    // A clone carries the loaded contact.
    auto copy = holder->clone();
    auto* clone = dynamic_cast<KPContactValueHolder*>(copy.get());
    ASSERT_TRUE(clone);
    // Asking the clone through the base class shows that it came with the contact and did not load
    // one here.
    EXPECT_EQ(clone->KPValueHolder::value().object(), holder->value().object());
}

TEST_F(ContactValueHolderTest, OldRecordNumbersGoThroughTheAddressBook)
{
    auto holder = KPValueHolder::holderWithId<KPContactValueHolder>(42);
    RefPtr<KPContact> contact = holder->contactValue();
    ASSERT_TRUE(contact);
    // The record number led to the card's UID, and the contact carries that UID, not 42.
    EXPECT_EQ(contact->contactID(), "6F0B1A52-3C1D-4B7E-8A55-2E9D7C4B1F30");
    EXPECT_EQ(contact->firstName(), "Berit");

    // A number no card names finds nobody rather than somebody else: the contact stays empty, and is
    // not looked for again until the holder is reset.
    OrvexTest::LogCapture log;
    auto unknown = KPValueHolder::holderWithId<KPContactValueHolder>(43);
    RefPtr<KPContact> empty = unknown->contactValue();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->contactID().isEmpty());
    EXPECT_TRUE(empty->firstName().isNull());
    EXPECT_EQ(unknown->description(), "");
    EXPECT_TRUE(log.contains("Unable to load contact '43': No contact has the record number 43"));
    // Counts the failures logged so far. It stays at 1 after another read and becomes 2 only after
    // reset(), so each count stands for one lookup.
    auto failures = [&] {
        auto lines = log.lines();
        return std::count_if(
            lines.begin(), lines.end(), [](const String& line) { return line.contains("Unable to load contact"); });
    };
    unknown->contactValue();
    EXPECT_EQ(failures(), 1);
    unknown->reset();
    unknown->contactValue();
    EXPECT_EQ(failures(), 2);

    EXPECT_TRUE(AddressBook::shared()->identifierForRecordID(4).isNull()) << "the number must match whole";
}

TEST_F(ContactValueHolderTest, EqualityFollowsTheIdentityAndTheKind)
{
    auto alice = KPValueHolder::holderWithId<KPContactValueHolder>(aliceID);
    auto again = KPValueHolder::holderWithId<KPContactValueHolder>(aliceID);
    // Only one of the two has loaded its contact, so equality and hash must not depend on what is
    // loaded.
    again->value();
    EXPECT_TRUE(Value(alice).isEqual(again));
    EXPECT_EQ(alice->hash(), again->hash());
    // The same identifier in a holder of another class is not equal.
    EXPECT_FALSE(Value(alice).isEqual(KPValueHolder::holderWithId<KPEventValueHolder>(aliceID)));
    EXPECT_TRUE(Value(make<KPContactValueHolder>()).isEqual(make<KPContactValueHolder>()));
    EXPECT_EQ(Set::create({ alice, again })->count(), 1u);
}

TEST_F(ContactValueHolderTest, BecomesAVCardForSending)
{
    auto holder = KPDataValueHolder::holderWithValue(KPValueHolder::holderWithId<KPContactValueHolder>(aliceID));
    auto* data = dynamic_cast<KPDataValueHolder*>(holder.get());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->uti(), kUTTypeVCard);
    // The name is the card's formatted name with title and suffix, not the shorter "Alice Weber"
    // that the holder's description gives.
    EXPECT_EQ(data->name(), "Dr. Alice Marie Weber PhD");
    EXPECT_NE(data->asString().find("FN:Dr. Alice Marie Weber PhD"), -1);
}

TEST_F(ContactValueHolderTest, AHolderSavedWithAnActionResolvesInAnotherProcess)
{
    auto store = make<KPActionDataSource>();
    store->load();
    auto action = KPAction::actionWithUid(UUID::createString(), "Call a friend", nullptr, 0);
    action->actionContext()->setValueForVariable(
        "a:friend", KPValueHolder::holderWithId<KPContactValueHolder>(aliceID));
    // No separate save follows, so another process must be able to read the action, with its
    // variable, once this call has returned.
    store->addAction(action, nullptr);

    pid_t child = OrvexTest::spawnSelf("contact-holder-reader", childVariable, action->uid().utf8());
    // Stops here if no child was started, since there would be no process to wait for.
    ASSERT_GT(child, 0);
    EXPECT_EQ(OrvexTest::waitForExit(child), 0);
}
