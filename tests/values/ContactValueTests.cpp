/*
 * Checks the contact value in memory, in its stored form and in exchange with a folder of vCards.
 * The tests on the fixture load a contact through the shared store, change either the value or the
 * card behind it, and compare the result through the value or through a separate Python reader. A
 * loaded value takes up a changed card only after a change notice, which tests either post
 * themselves or wait for. Writing back takes two steps: cnContact() builds the record from the
 * value's edits, and saving that record in the store changes the card.
 */
#include "ValueTestSupport.h"
#include "contacts/Contact.h"
#include "contacts/ContactStore.h"
#include "fs/FileSystem.h"
#include "image/Bitmap.h"
#include "image/ImageCodec.h"
#include "notify/Notification.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "time/Calendar.h"
#include "utilities/KPAddress.h"
#include "utilities/KPContact.h"
#include "utilities/KPContactEmail.h"
#include "utilities/KPContactInstantMessage.h"
#include "utilities/KPContactPhone.h"
#include "utilities/KPContactURL.h"
#include "utilities/KPDate.h"
#include "values/StoreTestSupport.h"
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using namespace Orvex;
using ValueTest::keysOf;
using ValueTest::roundTrip;

namespace {

namespace fs = std::filesystem;

using ValueTest::aliceID;

// A data root whose contacts store holds the vCards of the fixture folder, written by other programs.
class ContactValueTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_environment.set("ORVEX_HOME", m_root.path().c_str());
        m_folder = m_root.path() / "Contacts";
        fs::create_directories(m_folder);
        // The cards are copied so that tests which save change only their own folder.
        for (const auto& entry : fs::directory_iterator(fs::path(ORVEX_TEST_FIXTURES) / "vcards"))
            fs::copy_file(entry.path(), m_folder / entry.path().filename());
    }

    // Another program's view of the same folder.
    RefPtr<ContactStore> otherProgram() const { return ContactStore::create(String(m_folder.string()), false); }
    // Finds the card by searching each file's text for the identifier, so file names do not
    // matter. The first hit wins, so an identifier must not appear in a second card. The lines
    // returned hold property, type and value parted by tabs, such as "tel", "HOME" and the number;
    // the middle part is empty when there is no type.
    std::vector<std::string> independentlyRead(const String& identifier) const
    {
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            auto data = FileSystem::readFile(String(entry.path().string()));
            if (data && std::string(data->asStringView()).find(identifier.utf8()) != std::string::npos)
                return StoreTest::readIndependently("vcard_fields.py", entry.path().string());
        }
        // A fatal assertion cannot be used in a function that returns a value. This records the
        // failure, and the empty result then fails the caller's checks for expected lines too.
        ADD_FAILURE() << "no file for " << identifier.utf8();
        return {};
    }
    // Compares whole lines, so a different type or an extra part in the value counts as missing.
    static bool has(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The store's change notification is posted from its watcher thread; tests announce changes
    // themselves so that they need not wait for it.
    static void announceStoreChange()
    {
        // The change is remembered as a time. The pause sets that time clearly apart from a load
        // made just before.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Calls the handler directly on the test's thread, so the change is known by the time this
        // returns.
        KPContact::contactStoreDidChange(Notification(ContactStore::didChangeNotification));
    }

    OrvexTest::TemporaryDirectory m_root;
    // Declared after m_root and therefore destroyed before it, while the folder object still
    // exists.
    OrvexTest::ScopedEnvironment m_environment;
    fs::path m_folder;
};

// Midnight in the current calendar, for comparison with birthdays that have no time of day. The
// day must exist, because the result is dereferenced at once.
Date localMidnight(int32_t year, int32_t month, int32_t day)
{
    DateComponents components;
    components.year = year;
    components.month = month;
    components.day = day;
    return *Calendar::current()->dateFromComponents(components);
}

// A failed load still returns a contact that has the identifier, so callers notice a failure only
// by checking the other fields.
RefPtr<KPContact> contactWithID(const char* identifier, bool full = true)
{
    auto contact = make<KPContact>();
    contact->loadFromContactsStore(identifier, full);
    return contact;
}

} // namespace

TEST(ContactValue, TextsOfAContactMadeFromScratch)
{
    auto contact = make<KPContact>();
    contact->setFirstName("Ann");
    // First and last name are joined by a space, which stays when the last name is missing.
    EXPECT_EQ(contact->description(), "Ann ");
    EXPECT_EQ(contact->fullName(), "Ann ");
    // The display text is kept once made.
    contact->setFirstName("Anna");
    EXPECT_EQ(contact->description(), "Ann ");
    EXPECT_EQ(contact->fullName(), "Anna ");

    auto company = make<KPContact>();
    company->setOrganization("Acme");
    // Without a personal name the description falls back to the organization, while fullName()
    // still joins two missing names into a single space.
    EXPECT_EQ(company->description(), "Acme");
    EXPECT_EQ(company->fullName(), " ");
    auto nobody = make<KPContact>();
    nobody->setLastName("Lee");
    // A last name alone gets no leading space here, although a first name alone keeps its trailing
    // one.
    EXPECT_EQ(nobody->description(), "Lee");

    auto detailed = make<KPContact>();
    detailed->setFirstName("Ann");
    detailed->setLastName("Lee");
    detailed->setJobTitle("Editor");
    // The state is empty, yet its place stays in the text: "Town, , 1". Lists without entries,
    // here phones and emails, get no heading.
    detailed->addresses()->append(KPAddress::addressWithLabel("Home", "1 Main St", "Town", "", "1", "US"));
    EXPECT_EQ(
        detailed->detailedDescription(), u"Ann Lee\nEditor\n\nAddresses:\n\u2219 <Home>1 Main St, Town, , 1, US\n");
    EXPECT_EQ(detailed->asString(), detailed->detailedDescription());
    // Unlike description(), the detailed text is made anew on each call, so the organization now
    // appears between name and job title.
    detailed->setOrganization("Acme");
    // An entry without a label is shown without the angle brackets: "555" rather than
    // "<Label>555".
    detailed->phones()->append(KPContactPhone::phoneWithLabel(String(), "555"));
    detailed->emails()->append(KPContactEmail::emailWithLabel("Work", "ann@acme.example"));
    EXPECT_EQ(detailed->detailedDescription(),
        u"Ann Lee\nAcme\nEditor\n\nAddresses:\n\u2219 <Home>1 Main St, Town, , 1, US\n"
        u"\nPhones:\n\u2219 555\n\nEmails:\n\u2219 <Work>ann@acme.example\n");
}

TEST(ContactValue, EntriesByLabel)
{
    auto contact = make<KPContact>();
    // Of the four entries only one key remains. The wrapped label is reduced to "Home", the second
    // "Home" replaces the first and so gives "2", and the entry without a label and the plain
    // string are passed over.
    contact->phones()->append(KPContactPhone::phoneWithLabel("_$!<Home>!$_", "1"));
    contact->phones()->append(KPContactPhone::phoneWithLabel("Home", "2"));
    contact->phones()->append(KPContactPhone::phoneWithLabel(String(), "3"));
    contact->phones()->append("not an entry");
    auto byLabel = contact->phoneByLabel();
    EXPECT_EQ(keysOf(*byLabel), (std::vector<std::string> { "Home" }));
    EXPECT_EQ(byLabel->get("Home").as<KPContactPhone>()->phone(), "2");
    contact->instantMessages()->append(KPContactInstantMessage::messageWithLabel("Work", "Skype", "ann"));
    // The key path goes through the by-label dictionary, so a label can be used as one step of a
    // path.
    EXPECT_EQ(Value(contact).valueForKeyPath("instantMessageByLabel.Work.userName"), Value("ann"));
    EXPECT_TRUE(contact->urlByLabel()->isEmpty());
}

TEST(ContactValue, StoredFormAndClone)
{
    // Fields that were never set are left out, but the five lists are written even when empty.
    auto empty = make<KPContact>()->store({});
    EXPECT_EQ(keysOf(*empty),
        (std::vector<std::string> { "$class$", "phones", "emails", "addresses", "urls", "instantMessages" }));
    EXPECT_TRUE(empty->get("phones").asArray()->isEmpty());

    auto contact = make<KPContact>();
    contact->setFirstName("Ann");
    contact->setLastName("Lee");
    contact->setOrganization("Acme");
    contact->setJobTitle("Editor");
    contact->setDepartment("News");
    contact->setBirthday(KPDate::dateWithDate(Date(100000), KPDate::DateOnly));
    contact->setNote("Parsed from: Ann Lee, Acme");
    contact->phones()->append(KPContactPhone::phoneWithLabel("Mobile", "+1 555 0100"));
    contact->emails()->append(KPContactEmail::emailWithLabel("Work", "ann@acme.example"));
    contact->addresses()->append(KPAddress::addressWithLabel("Work", "1 Main St", "Town", "ST", "1", "US"));
    contact->urls()->append(KPContactURL::urlWithLabel("Blog", "https://ann.example"));
    contact->instantMessages()->append(KPContactInstantMessage::messageWithLabel("Home", "Jabber", "ann@im.example"));
    auto record = contact->store({});
    // The order of the keys is compared too, as the stored text depends on it.
    EXPECT_EQ(keysOf(*record),
        (std::vector<std::string> { "$class$", "firstName", "lastName", "organization", "jobTitle", "department",
            "birthday", "note", "phones", "emails", "addresses", "urls", "instantMessages" }));
    // Only the moment is stored, not the date-only mode, which is why the birthday read back below
    // is a plain date.
    EXPECT_EQ(record->get("birthday"), Value("NSDate(100000.000000)"));

    String json;
    auto back = roundTrip(contact, &json).asRef<KPContact>();
    ASSERT_TRUE(back) << json.utf8();
    EXPECT_EQ(back->firstName(), "Ann");
    EXPECT_EQ(back->department(), "News");
    EXPECT_EQ(back->note(), "Parsed from: Ann Lee, Acme");
    // A stored birthday comes back as a plain date.
    EXPECT_EQ(back->birthday(), Value(Date(100000)));
    // Lists read from storage must still accept new entries, just like those of a new contact.
    EXPECT_TRUE(back->phones()->isMutable());
    EXPECT_EQ(back->phones()->first().description(), "<Mobile>+1 555 0100");
    EXPECT_EQ(back->addresses()->first().description(), "<Work>1 Main St, Town, ST, 1, US");
    EXPECT_EQ(back->urls()->first().description(), "<Blog>https://ann.example");
    EXPECT_EQ(back->instantMessages()->first().description(), "<Home: Jabber>ann@im.example");
    // Writing the restored contact again must give the same text, which shows that nothing was
    // lost, added or reordered on the way.
    EXPECT_EQ(KPJSONSerializer().serializeToString(back, false), json);

    // Keeps the clone alive while the plain pointer below is in use.
    auto copyObject = contact->clone();
    auto* copy = Value(copyObject).as<KPContact>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->lastName(), "Lee");
    // The copy is deep: its list and its entries are new objects with equal content, so emptying a
    // list of the copy leaves the original's alone.
    EXPECT_NE(copy->phones().get(), contact->phones().get());
    EXPECT_NE(copy->phones()->first().object(), contact->phones()->first().object());
    EXPECT_TRUE(copy->phones()->first().isEqual(contact->phones()->first()));
    copy->emails()->removeAll();
    EXPECT_EQ(contact->emails()->count(), 1u);
}

TEST_F(ContactValueTest, LoadsEveryFieldFromTheStore)
{
    auto alice = contactWithID(aliceID);
    EXPECT_EQ(alice->contactID(), aliceID);
    EXPECT_EQ(alice->firstName(), "Alice");
    EXPECT_EQ(alice->lastName(), "Weber");
    EXPECT_EQ(alice->organization(), "Acme Corp, Inc.");
    EXPECT_EQ(alice->department(), "Research");
    EXPECT_EQ(alice->jobTitle(), "Lead Engineer");
    // The note is never read from the store.
    EXPECT_TRUE(alice->note().isNull());
    // Loaded from the store, the birthday is a KPDate in date-only mode, in contrast to the plain
    // date that comes back from the stored form.
    auto* birthday = alice->birthday().as<KPDate>();
    ASSERT_TRUE(birthday);
    EXPECT_EQ(birthday->datePickerMode(), KPDate::DateOnly);
    EXPECT_EQ(birthday->toDate(), localMidnight(1980, 5, 17));

    auto phones = alice->phoneByLabel();
    // The keys follow the order of the entries. Custom labels such as "Holiday flat" stay as they
    // are.
    EXPECT_EQ(keysOf(*phones), (std::vector<std::string> { "Mobile", "iPhone", "HomeFAX", "Holiday flat" }));
    EXPECT_EQ(phones->get("Holiday flat").as<KPContactPhone>()->phone(), "+49 30 222222");
    EXPECT_EQ(alice->emailByLabel()->get("Work").as<KPContactEmail>()->email(), "alice.weber@acme.example");
    auto* home = alice->addressByLabel()->get("Home").as<KPAddress>();
    ASSERT_TRUE(home);
    // The street keeps its line break, and the empty state leaves its comma.
    EXPECT_EQ(home->description(), "<Home>Hauptstraße 5\nHinterhaus, Berlin, , 10115, Germany");
    EXPECT_EQ(alice->urlByLabel()->get("HomePage").as<KPContactURL>()->url(), "https://alice.example.com");
    auto* skype = alice->instantMessages()->first().as<KPContactInstantMessage>();
    ASSERT_TRUE(skype);
    EXPECT_EQ(skype->description(), "<Home: Skype>alice.weber");
    EXPECT_EQ(alice->description(), "Alice Weber");
    // Asking for the address of a whole contact gives the entry the contact already holds, not a
    // copy, hence the comparison of pointers.
    EXPECT_EQ(KPAddress::addressForValue(alice).get(), home);

    // A birthday without a year keeps its day, the 29th of February too, and goes back without a year.
    String chenID;
    // The identifier is looked up by family name. If no card matched, the load would find nothing
    // and the assertion on the birthday would stop the test.
    for (const auto& record : ContactStore::shared()->contacts(KPContact::partialContactKeysToFetch())) {
        if (record->familyName() == "Chen")
            chenID = record->identifier();
    }
    auto chen = make<KPContact>();
    chen->loadFromContactsStore(chenID, true);
    auto* leap = chen->birthday().as<KPDate>();
    ASSERT_TRUE(leap);
    // Only month and day are checked, since the card names no year and the one in the date has no
    // meaning.
    auto leapDay = Calendar::current()->components(leap->toDate());
    EXPECT_EQ(leapDay.month, 2);
    EXPECT_EQ(leapDay.day, 29);
    // Makes an edit elsewhere in the contact, so the record is built from a changed value whose
    // birthday was not touched.
    chen->setFirstName("Wei (changed)");
    auto written = chen->cnContact();
    ASSERT_TRUE(written);
    // The year must be absent again; a year taken from the loaded date would end up in the card.
    EXPECT_EQ(written->birthday(), (ContactBirthday { std::nullopt, 2, 29 }));
}

TEST_F(ContactValueTest, PartialContactsFetchTheRestWhenAsked)
{
    String error;
    auto record = ContactStore::shared()->unifiedContact(aliceID, KPContact::partialContactKeysToFetch(), &error);
    ASSERT_TRUE(record) << error.utf8();
    // Starts from a record that was fetched with only some of its fields. The names are among
    // them, so the description needs no further fetch.
    auto alice = KPContact::contactWithContact(*record);
    EXPECT_EQ(alice->contactID(), aliceID);
    EXPECT_EQ(alice->description(), "Alice Weber");
    // E-mails are read as they stand: nothing yet.
    EXPECT_TRUE(alice->emailByLabel()->isEmpty());
    // Phones are read through their accessor, which fetches everything.
    EXPECT_EQ(alice->phoneByLabel()->count(), 4u);
    EXPECT_EQ(alice->emailByLabel()->count(), 2u);
}

TEST_F(ContactValueTest, RefetchesAfterTheStoreChanged)
{
    auto alice = contactWithID(aliceID);
    EXPECT_EQ(alice->jobTitle(), "Lead Engineer");
    // Names read now are fresh whatever changes this process saw before the test.
    EXPECT_EQ(alice->firstName(), "Alice");

    // A second store object on the same folder stands in for the other program. The value is not
    // told when it saves.
    auto other = otherProgram();
    auto record = other->unifiedContact(aliceID, ContactKeys::All);
    ASSERT_TRUE(record);
    record->setGivenName("Alicia");
    record->setJobTitle("Director");
    ASSERT_TRUE(other->save(*record));

    // Until the store says it changed, the copy stands.
    EXPECT_EQ(alice->firstName(), "Alice");
    announceStoreChange();
    // Nothing reloads the contact by hand. The accessor itself notices that the store changed
    // after the last load and fetches again.
    EXPECT_EQ(alice->firstName(), "Alicia");
    EXPECT_EQ(alice->jobTitle(), "Director");
}

TEST_F(ContactValueTest, HearsOfChangesFromTheStore)
{
    auto alice = contactWithID(aliceID);
    // Taken before the save, so a notice that arrives at once still counts as new.
    double before = KPContact::contactStoreChangeTimestamp();
    auto record = otherProgram()->unifiedContact(aliceID, ContactKeys::All);
    ASSERT_TRUE(record);
    record->setFamilyName("Weber-Schmidt");
    ASSERT_TRUE(otherProgram()->save(*record));
    // Waits for the real notice from the store's watcher, looking every 10 ms up to 500 times, so
    // about 5 seconds at most. If none comes, the next expectation fails.
    for (int i = 0; i < 500 && KPContact::contactStoreChangeTimestamp() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(KPContact::contactStoreChangeTimestamp(), before);
    EXPECT_EQ(alice->lastName(), "Weber-Schmidt");
}

TEST_F(ContactValueTest, ARecordThatCannotBeFetched)
{
    OrvexTest::LogCapture log;
    auto contact = make<KPContact>();
    // Set before the load so that the test can see whether a failed fetch wipes existing fields.
    contact->setFirstName("Kept");
    contact->loadFromContactsStore("no-such-contact", true);
    EXPECT_TRUE(log.contains("Unable to load contact 'no-such-contact':"));
    // The identifier is kept although no record was found, and later accessors try it again.
    EXPECT_EQ(contact->contactID(), "no-such-contact");
    // Every accessor that needs a fetch tries again; the fields stay as they were.
    EXPECT_EQ(contact->firstName(), "Kept");
    EXPECT_TRUE(contact->phones()->isEmpty());
    // With an identifier that leads to no record there is nothing to base the edits on, so the
    // result is null and no new record is made.
    EXPECT_FALSE(contact->cnContact());
    EXPECT_TRUE(contact->image().isNil());
}

TEST_F(ContactValueTest, AStoredValueWritesBackOnlyWhatChanged)
{
    // A contact saved inside an action a while ago...
    String json = KPJSONSerializer().serializeToString(contactWithID(aliceID), false);
    // ...then the record is edited elsewhere...
    auto other = otherProgram();
    auto record = other->unifiedContact(aliceID, ContactKeys::All);
    ASSERT_TRUE(record);
    // Takes the list, adds to it and sets it back. The stored value knows neither this fifth
    // number nor the new organization.
    auto phones = record->phoneNumbers();
    phones.push_back({ "_$!<Work>!$_", "+49 30 333333" });
    record->setPhoneNumbers(phones);
    record->setOrganizationName("Globex");
    ASSERT_TRUE(other->save(*record));
    announceStoreChange();

    // ...and the stored value, loaded again, gets a new job title and is written back.
    auto stored = KPJSONSerializer().deSerializeFromString(json).asRef<KPContact>();
    ASSERT_TRUE(stored);
    // The one real edit. The value still holds the old organization and four phones, which differ
    // from the card by now but were not changed in the value.
    stored->setJobTitle("CTO");
    // Must carry over the job title alone. If every field of the value were written, "Globex"
    // would turn back into the old name and the added number would be lost.
    auto written = stored->cnContact();
    ASSERT_TRUE(written);
    ASSERT_TRUE(ContactStore::shared()->save(*written));

    auto lines = independentlyRead(aliceID);
    EXPECT_TRUE(has(lines, "title\t\tCTO"));
    // Organization and department share one line: the new name comes from the other program,
    // "Research" was there before.
    EXPECT_TRUE(has(lines, "org\t\tGlobex;Research"));
    EXPECT_TRUE(has(lines, "tel\tWORK\t+49 30 333333"));
    EXPECT_TRUE(has(lines, "tel\tCELL\t+49 170 1234567"));
    // What the value has no field for is untouched.
    EXPECT_TRUE(has(lines, "note\t\tMet at the conference, 2019.\\nLikes tea."));
    EXPECT_TRUE(has(lines, "fn\t\tDr. Alice Marie Weber PhD"));
}

TEST_F(ContactValueTest, EditedContactIsWrittenSoOtherProgramsReadIt)
{
    auto alice = contactWithID(aliceID);
    // The three edits cover the different cases: an entry added to a list, an entry removed from
    // one, and a single field replaced.
    alice->phones()->append(KPContactPhone::phoneWithLabel("Home", "+49 30 444444"));
    alice->emails()->removeValue(alice->emails()->first());
    alice->setDepartment("Labs");
    auto written = alice->cnContact();
    ASSERT_TRUE(written);
    ASSERT_TRUE(ContactStore::shared()->save(*written));

    auto lines = independentlyRead(aliceID);
    EXPECT_TRUE(has(lines, "tel\tHOME\t+49 30 444444"));
    EXPECT_TRUE(has(lines, "tel\tHoliday flat\t+49 30 222222"));
    EXPECT_TRUE(has(lines, "org\t\tAcme Corp, Inc.;Labs"));
    // A missing line alone could also mean that the entry was written in another form, so the next
    // check makes sure that the other address is still there unchanged.
    EXPECT_FALSE(has(lines, "email\tHOME,INTERNET\talice@example.com"));
    EXPECT_TRUE(has(lines, "email\tINTERNET,WORK\talice.weber@acme.example"));
    EXPECT_TRUE(has(lines, "bday\t\t1980-05-17"));
    // This label has no vCard type of its own here and is written in its wrapped form, whereas
    // "Home" above becomes the type HOME.
    EXPECT_TRUE(has(lines, "url\t_$!<HomePage>!$_\thttps://alice.example.com"));
    // The line break inside the street is written as a backslash and the letter n, so the address
    // stays one value.
    EXPECT_TRUE(has(lines, "adr\tHOME\t;;Hauptstraße 5\\nHinterhaus;Berlin;;10115;Germany"));

    // Read back through the value, the record shows the same.
    announceStoreChange();
    auto again = contactWithID(aliceID);
    // Four numbers from the card and the added one.
    EXPECT_EQ(again->phones()->count(), 5u);
    EXPECT_EQ(again->department(), "Labs");
}

TEST_F(ContactValueTest, AddressesKeepWhatTheValueHasNoFieldFor)
{
    String bobID;
    for (const auto& record : ContactStore::shared()->contacts(KPContact::partialContactKeysToFetch())) {
        if (record->givenName() == "Bob")
            bobID = record->identifier();
    }
    auto bob = make<KPContact>();
    bob->loadFromContactsStore(bobID, true);
    // The entry appended next changes the address list, so both addresses have to be written, the
    // existing one included.
    ASSERT_EQ(bob->addresses()->count(), 1u);
    bob->addresses()->append(KPAddress::addressWithLabel("Home", "2 Hill Road", "Oakland", "CA", "94601", "USA"));
    auto written = bob->cnContact();
    ASSERT_TRUE(written);
    ASSERT_TRUE(ContactStore::shared()->save(*written));

    auto lines = independentlyRead(bobID);
    // "Suite 400" is a part of the card's address that the value has no field for. It must survive
    // although the list around it was edited.
    EXPECT_TRUE(has(lines, "adr\tWORK\t;Suite 400;1 Market Street;San Francisco;CA;94105;USA"));
    EXPECT_TRUE(has(lines, "adr\tHOME\t;;2 Hill Road;Oakland;CA;94601;USA"));
}

TEST_F(ContactValueTest, AContactMadeFromScratchBecomesANewRecord)
{
    auto contact = make<KPContact>();
    contact->setFirstName("Zoë");
    contact->setLastName("Ng");
    contact->setOrganization("Studio");
    // A plain date is accepted as a birthday as well as a KPDate. Local midnight must come out as
    // the same calendar day, 1990-03-04.
    contact->setBirthday(localMidnight(1990, 3, 4));
    contact->phones()->append(KPContactPhone::phoneWithLabel("Mobile", "+1 555 0142"));
    contact->emails()->append(KPContactEmail::emailWithLabel("Work", "zoe@studio.example"));
    contact->instantMessages()->append(KPContactInstantMessage::messageWithLabel("Home", "Skype", "zoe.ng"));
    auto written = contact->cnContact();
    ASSERT_TRUE(written);
    // An empty identifier marks a record the store does not know yet. Saving fills it in on this
    // same object, so it can be used afterwards to find the card.
    EXPECT_TRUE(written->identifier().isEmpty());
    ASSERT_TRUE(ContactStore::shared()->save(*written));
    ASSERT_FALSE(written->identifier().isEmpty());

    auto lines = independentlyRead(written->identifier());
    EXPECT_TRUE(has(lines, "n\t\tNg;Zoë;;;"));
    EXPECT_TRUE(has(lines, "tel\tCELL\t+1 555 0142"));
    EXPECT_TRUE(has(lines, "email\tINTERNET,WORK\tzoe@studio.example"));
    EXPECT_TRUE(has(lines, "bday\t\t1990-03-04"));
    // The value begins with the service name, followed by the address with its own scheme, hence
    // "Skype:skype:".
    EXPECT_TRUE(has(lines, "impp\tHOME\tSkype:skype:zoe.ng"));
}

TEST_F(ContactValueTest, PhotoIsFetchedOnFirstUse)
{
    // Width and height differ, so exchanged sizes would be noticed.
    auto bitmap = Bitmap::create(3, 2);
    auto png = ImageCodec::encodePNG(*Image::create(bitmap));
    ASSERT_TRUE(png);
    auto other = otherProgram();
    auto record = other->unifiedContact(aliceID, ContactKeys::All);
    ASSERT_TRUE(record);
    record->setImageData(png);
    ASSERT_TRUE(other->save(*record));

    // Loaded after the photo was saved, so the card already has it.
    auto alice = contactWithID(aliceID);
    auto* image = alice->image().as<Image>();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 3);
    EXPECT_EQ(image->pixelHeight(), 2);
    // The photo was loaded just above, so this shows that even a loaded image stays out of the
    // stored form.
    EXPECT_FALSE(alice->store({})->contains("image"));
    auto copyObject = alice->clone();
    // Cloning must also work once the image is loaded, and the clone keeps the link to its record.
    EXPECT_EQ(Value(copyObject).as<KPContact>()->contactID(), aliceID);
}
