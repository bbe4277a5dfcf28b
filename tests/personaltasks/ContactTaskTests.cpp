/*
 * Runs the tasks that load, find and update contacts, and checks both their output variable and
 * the records in the contact store. Tasks in one run pass contacts on through variables: a load
 * fills one, a probe step changes the contacts inside it, and an update writes them back. Outputs
 * are arrays of holders, which a shared helper turns into lists of given names. A lock on a single
 * contact file provokes a failed write, to show that an update changes all of its contacts or
 * none.
 */
#include "PersonalTaskSupport.h"
#include "contacts/ContactStore.h"
#include "privacy/PrivacyAccess.h"
#include "runtime/Array.h"
#include "runtime/Set.h"
#include "tasks/personal/KPTask_FindContacts.h"
#include "tasks/personal/KPTask_LoadContacts.h"
#include "tasks/personal/KPTask_UpdateContacts.h"
#include "text/AttributedString.h"
#include "utilities/KPContact.h"
#include "utilities/KPContactValueHolder.h"
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace Orvex;
using namespace OrvexTest;
using namespace PersonalTest;

namespace {

class ContactTaskTest : public PersonalTaskTest {
public:
    // The given names of the contacts in the output, in order.
    static std::vector<String> names(const RunResult& result)
    {
        std::vector<String> list;
        // An output that is missing or no array gives an empty list, the same as a run that found
        // nothing, so the outcome has to be checked separately. A holder without a contact adds
        // "?" and keeps the positions right.
        auto* holders = result.variable("found").as<Array>();
        for (size_t index = 0; holders && index < holders->count(); ++index) {
            auto* holder = holders->at(index).as<KPContactValueHolder>();
            list.push_back(holder && holder->contactValue() ? holder->contactValue()->firstName() : String("?"));
        }
        return list;
    }
    // Sends the output to "found", the variable that names() reads. A task whose result is only an
    // intermediate step sets another name afterwards.
    template<typename T> static RefPtr<T> task()
    {
        auto task = KPTask::newTask<T>(1);
        task->setOut("found");
        return task;
    }
};

using Names = std::vector<String>;

// A file that nothing may replace or remove while the object lives, root included; `isSet` says
// whether the file system and the process allow it.
class ImmutableFile {
public:
    // Reading and changing the flags needs only an open descriptor, so read access is enough.
    explicit ImmutableFile(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        int flags = 0;
        if (m_fd >= 0 && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            // Adds one flag to those just read, because the second call replaces the whole set and
            // would otherwise clear the others.
            flags |= FS_IMMUTABLE_FL;
            m_set = ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    ~ImmutableFile() { release(); }
    bool isSet() const { return m_set; }
    // May be called early and again by the destructor: the first call resets both fields, so the
    // second does nothing. The flag is cleared before the descriptor is closed, as the call needs
    // it, and while the flag stays on the file cannot be deleted.
    void release()
    {
        int flags = 0;
        if (m_set && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags);
        }
        m_set = false;
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    // A value of -1 means that no file is open, either because the open failed or because the lock
    // was released.
    int m_fd { -1 };
    bool m_set { false };
};

TEST_F(ContactTaskTest, LoadMakesHoldersOfTexts)
{
    String anna = addContact("Anna", "Berg");
    auto load = task<KPTask_LoadContacts>();
    load->setIn("ids");
    EXPECT_EQ(names(*runTasks({ setVariables({ { "ids", Value(anna) } }), load })), (Names { "Anna" }));
    // The number 7 is no identifier text and is left out without failing the run, so only Anna
    // remains.
    auto mixed = Array::create({ Value(anna), Value(7) });
    EXPECT_EQ(names(*runTasks({ setVariables({ { "ids", Value(mixed) } }), load })), (Names { "Anna" }));
    // Nothing sets "ids" in this run, and values from the earlier runs do not carry over. An input
    // with no value is still a success.
    auto empty = runTasks({ load });
    EXPECT_EQ(empty->outcome.result, KPTaskResult::Success);
    EXPECT_FALSE(empty->variable("found").as<Array>() && empty->variable("found").as<Array>()->count());
    // The same empty result becomes a failure once the task is mandatory.
    load->setMandatory(true);
    auto mandatory = runTasks({ load });
    EXPECT_EQ(mandatory->outcome.result, KPTaskResult::Failed);
    EXPECT_EQ(mandatory->context->failMessage(), String("Mandatory task produced no result"));
}

TEST_F(ContactTaskTest, FindFiltersThenLimits)
{
    addContact("Anna", "Berg");
    addContact("Bruno", "Costa");
    addContact("Anna", "Dahl");
    addContact("Carla", "Eck");
    auto find = task<KPTask_FindContacts>();
    EXPECT_EQ(names(*runTasks({ find })).size(), 4u);
    find->setLimitMaxCount(true);
    find->setMaxCount(3);
    EXPECT_EQ(names(*runTasks({ find })).size(), 3u);
    // Only the switch is turned off and the count of 3 stays set, so the switch alone decides
    // whether the count applies.
    find->setLimitMaxCount(false);
    find->setFilter("firstName == 'Anna'");
    EXPECT_EQ(names(*runTasks({ find })), (Names { "Anna", "Anna" }));
    find->setLimitMaxCount(true);
    // Two contacts match the filter and the limit keeps one of them.
    find->setMaxCount(1);
    EXPECT_EQ(names(*runTasks({ find })), (Names { "Anna" }));

    // A filter that cannot be parsed fails the run with its own message, so it is not mistaken for
    // one that matches nothing, as tested next.
    find->setFilter("firstName ==");
    auto broken = runTasks({ find });
    EXPECT_EQ(broken->outcome.result, KPTaskResult::Failed);
    EXPECT_TRUE(broken->context->failMessage().startsWith("Unable to filter contacts: "));

    find->setFilter("firstName == 'Zoe'");
    auto none = runTasks({ find });
    EXPECT_EQ(none->outcome.result, KPTaskResult::Success);
    EXPECT_EQ(names(*none), Names {});
    find->setMandatory(true);
    EXPECT_EQ(runTasks({ find })->outcome.result, KPTaskResult::Failed);

    PrivacyAccess::setStatus(PrivacyAccess::Kind::Contacts, PrivacyAccess::Status::Denied);
    auto denied = runTasks({ find });
    PrivacyAccess::setStatus(PrivacyAccess::Kind::Contacts, PrivacyAccess::Status::NotDetermined);
    // The task is still mandatory here and would fail for an empty result too, so it is the
    // message below that shows the refusal was the cause.
    EXPECT_EQ(denied->outcome.result, KPTaskResult::Failed);
    EXPECT_EQ(denied->context->failMessage(), String("No access to Contacts. You should allow it in Settings."));
}

// A contact read from the store and changed is written over its own record, never added again.
TEST_F(ContactTaskTest, UpdateChangesInPlaceAndAddsNewOnes)
{
    String anna = addContact("Anna", "Berg");
    auto load = task<KPTask_LoadContacts>();
    load->setIn("ids");
    load->setOut("loaded");
    // Runs between load and update and changes the contact inside the holder. It sets no variable,
    // so the change reaches the update only because both steps see the same contact object.
    auto rename = FlowProbe::create("rename", [](KPRuntimeActionContext& context, FlowProbe&) {
        auto* holders = context.valueForVariable(String("loaded")).as<Array>();
        holders->at(0).as<KPContactValueHolder>()->contactValue()->setLastName("Lind");
        return 0;
    });
    auto update = task<KPTask_UpdateContacts>();
    update->setIn("loaded");
    auto result = runTasks({ setVariables({ { "ids", Value(anna) } }), load, rename, update });
    ASSERT_EQ(result->outcome.result, KPTaskResult::Success);
    auto stored = ContactStore::shared()->contacts(ContactKeys::Identifier | ContactKeys::GivenName | ContactKeys::FamilyName);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->identifier(), anna);
    EXPECT_EQ(stored[0]->familyName(), String("Lind"));
    // The update also puts the contacts it saved into its own output.
    EXPECT_EQ(names(*result), (Names { "Anna" }));

    // This contact was never in the store and is passed bare, without a holder. It is added as a
    // new record, and the output still wraps it in a holder.
    auto fresh = make<KPContact>();
    fresh->setFirstName("Olga");
    auto single = task<KPTask_UpdateContacts>();
    single->setIn("contact");
    auto added = runTasks({ setVariables({ { "contact", Value(fresh) } }), single });
    ASSERT_EQ(added->outcome.result, KPTaskResult::Success);
    EXPECT_EQ(names(*added), (Names { "Olga" }));
    // Anna's record and the new one make two.
    EXPECT_EQ(ContactStore::shared()->contacts(ContactKeys::Identifier).size(), 2u);

    // An update with nothing to save succeeds, unless the task is mandatory.
    single->setIn("nothing");
    EXPECT_EQ(runTasks({ single })->outcome.result, KPTaskResult::Success);
    single->setMandatory(true);
    EXPECT_EQ(runTasks({ single })->outcome.result, KPTaskResult::Failed);
}

// Contacts are saved together: when one of them cannot be written, none of them changes.
TEST_F(ContactTaskTest, UpdateSavesAllContactsOrNone)
{
    String anna = addContact("Anna", "Berg");
    String bo = addContact("Bo", "Dahl");
    auto load = task<KPTask_LoadContacts>();
    load->setIn("ids");
    load->setOut("loaded");
    auto rename = FlowProbe::create("rename", [](KPRuntimeActionContext& context, FlowProbe&) {
        for (const Value& holder : *context.valueForVariable(String("loaded")).as<Array>())
            holder.as<KPContactValueHolder>()->contactValue()->setLastName("Lind");
        return 0;
    });
    auto update = task<KPTask_UpdateContacts>();
    update->setIn("loaded");
    auto ids = Value(Array::create({ Value(anna), Value(bo) }));
    // Asks the store each time and not the holders, whose contacts carry the new name even when
    // the save was refused.
    auto lastName = [](const String& identifier) {
        auto stored = ContactStore::shared()->unifiedContact(identifier, ContactKeys::Identifier | ContactKeys::FamilyName);
        return stored ? stored->familyName() : String();
    };

    // Locks only the file of Bo, who stands second in the list. Anna's file stays writable, so she
    // is the one a half-finished save would leave changed.
    ImmutableFile locked(ContactStore::shared()->folder().utf8() + "/" + bo.utf8() + ".vcf");
    // Without the lock the next run would succeed and its checks would fail for no good reason, so
    // the test is skipped.
    if (!locked.isSet())
        GTEST_SKIP() << "this file system or process cannot make a file unchangeable";
    auto refused = runTasks({ setVariables({ { "ids", ids } }), load, rename, update });
    EXPECT_EQ(refused->outcome.result, KPTaskResult::Failed);
    EXPECT_TRUE(refused->context->failMessage().startsWith("Failed to update contacts: ")) << refused->context->failMessage().utf8();
    // A failed update leaves the output variable without a value.
    EXPECT_FALSE(refused->variable("found"));
    EXPECT_EQ(lastName(anna), String("Berg"));
    EXPECT_EQ(lastName(bo), String("Dahl"));

    // The lock has to go before the second run. That run loads both contacts again, so it starts
    // from the stored names and not from the refused change.
    locked.release();
    auto saved = runTasks({ setVariables({ { "ids", ids } }), load, rename, update });
    ASSERT_EQ(saved->outcome.result, KPTaskResult::Success);
    EXPECT_EQ(names(*saved), (Names { "Anna", "Bo" }));
    EXPECT_EQ(lastName(anna), String("Lind"));
    EXPECT_EQ(lastName(bo), String("Lind"));
}

// A contact read by name only (a holder's first read) and renamed keeps the phones it never read.
TEST_F(ContactTaskTest, UpdateKeepsFieldsTheValueNeverRead)
{
    auto record = Contact::create();
    record->setGivenName("Eva");
    record->setFamilyName("Falk");
    record->setPhoneNumbers({ { String("_$!<Mobile>!$_"), String("+1 555 0100") } });
    ASSERT_TRUE(ContactStore::shared()->save(*record));
    auto rename = FlowProbe::create("rename", [](KPRuntimeActionContext& context, FlowProbe&) {
        auto* holder = context.valueForVariable(String("who")).as<KPContactValueHolder>();
        holder->contactValue()->setLastName("Lind");
        return 0;
    });
    auto update = task<KPTask_UpdateContacts>();
    update->setIn("who");
    // The holder is made from the identifier alone and no load task runs, so the probe's access is
    // what first reads the contact.
    auto result = runTasks({ setVariables({ { "who", KPTask_LoadContacts::createValueHolder(record->identifier()) } }), rename, update });
    ASSERT_EQ(result->outcome.result, KPTaskResult::Success);
    // Asks for all fields, since phones left out of the request could not be told from phones that
    // were lost.
    auto stored = ContactStore::shared()->unifiedContact(record->identifier(), ContactKeys::All);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->familyName(), String("Lind"));
    ASSERT_EQ(stored->phoneNumbers().size(), 1u);
    EXPECT_EQ(stored->phoneNumbers()[0].value, String("+1 555 0100"));
}

TEST_F(ContactTaskTest, Descriptions)
{
    auto find = task<KPTask_FindContacts>();
    // The count is 10 even while the limit is off, so switching the limit on without setting a
    // count means ten contacts.
    EXPECT_EQ(find->maxCount(), 10);
    find->setLimitMaxCount(true);
    find->setMaxCount(3);
    find->setFilter("firstName == 'Anna'");
    EXPECT_EQ(find->attributedDescription()->string(), String("Find max 3 contacts matching firstName == 'Anna' and assign them to found"));
    // The short form gives the output and the filter but leaves out the limit, which only the
    // sentence above mentions.
    EXPECT_EQ(find->description(), String("found=findContacts(firstName == 'Anna')"));
    EXPECT_TRUE(find->accessRequired()->contains(Value(2)));
}

} // namespace
