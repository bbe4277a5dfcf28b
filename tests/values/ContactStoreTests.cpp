/*
 * Exercises a contact store that keeps its records as vCard files in a folder, and the reader and
 * writer of those cards. FixtureStore gives a test its own copy of the sample cards, so tests may
 * rewrite and delete them. Data is followed from file to Contact and back, often through a second
 * store on the same folder, so that the answer comes from the files and not from the first store's
 * memory. Written cards are also read by a separate script, and its fields are compared with those
 * built here by expectedFields. The notification test starts from an empty folder and waits for
 * announcements on a condition variable.
 */
#include "contacts/ContactLabels.h"
#include "contacts/ContactStore.h"
#include "contacts/VCard.h"
#include "fs/FileSystem.h"
#include "notify/NotificationCenter.h"
#include "support/TestSupport.h"
#include "values/StoreTestSupport.h"
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <set>

using namespace Orvex;

namespace {

namespace fs = std::filesystem;

// Tests copy from this folder and leave its files unchanged.
fs::path fixtureFolder()
{
    return fs::path(ORVEX_TEST_FIXTURES) / "vcards";
}

// A store over a copy of the fixture folder.
struct FixtureStore {
    // Declared first and therefore destroyed last, after the store has been released.
    OrvexTest::TemporaryDirectory directory;
    String folder;
    RefPtr<ContactStore> store;

    // Passing false leaves the folder empty, for tests that add their own files.
    explicit FixtureStore(bool copyFixtures = true)
    {
        fs::path path = directory.path() / "Contacts";
        fs::create_directories(path);
        if (copyFixtures) {
            for (const auto& entry : fs::directory_iterator(fixtureFolder()))
                fs::copy_file(entry.path(), path / entry.path().filename());
        }
        folder = String(path.string());
        // The second argument is false here. The notification test leaves it out and gets a store
        // that announces changes.
        store = ContactStore::create(folder, false);
    }
};

// Accepts 32 hexadecimal digits with dashes after the 8th, 12th, 16th and 20th, in either letter
// case. The version digit is not looked at.
bool isUUID(const String& text)
{
    std::string value = text.utf8();
    if (value.size() != 36)
        return false;
    for (size_t i = 0; i < value.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // The cast is needed because isxdigit is undefined for negative values, which bytes
        // outside ASCII can have where char is signed.
        if (dash ? value[i] != '-' : !std::isxdigit(static_cast<unsigned char>(value[i])))
            return false;
    }
    return true;
}

// Returns the first contact with this given name, or null when there is none, so callers assert
// before using it.
RefPtr<Contact> contactNamed(const std::vector<RefPtr<Contact>>& contacts, const char* givenName)
{
    for (const auto& contact : contacts) {
        if (contact->givenName() == givenName)
            return contact;
    }
    return nullptr;
}

// What tests/support/vcard_fields.py prints for a contact, built from our own record.
std::string clean(const String& text)
{
    // A line break becomes the two characters \n, since the script's output has one field per line
    // and a real break would split the field.
    std::string result;
    for (char c : text.utf8()) {
        if (c == '\n')
            result += "\\n";
        else
            result.push_back(c);
    }
    return result;
}

// Gives the middle column of a field. A custom label is returned as written, a known one as its
// card types joined by commas.
std::string labelText(ContactLabels::Kind kind, const String& label)
{
    bool custom = false;
    auto types = ContactLabels::typesForLabel(kind, label, &custom);
    if (custom)
        return label.utf8();
    // The order of types on a card carries no meaning, so they are sorted to make the text
    // comparable.
    std::sort(types.begin(), types.end());
    std::string joined;
    for (const auto& type : types)
        joined += (joined.empty() ? "" : ",") + type;
    return joined;
}

// Builds one text per field in the form name, tab, label, tab, value. A multiset ignores the order
// of the fields but still notices one that is missing or written twice. Identifier, name and full
// name are entered even when empty; the others only when they have content.
std::multiset<std::string> expectedFields(const Contact& contact)
{
    using Kind = ContactLabels::Kind;
    std::multiset<std::string> fields;
    fields.insert("uid\t\t" + clean(contact.identifier()));
    // The parts follow the order of the card's N line: family, given, middle, prefix, suffix.
    fields.insert("n\t\t" + clean(contact.familyName()) + ";" + clean(contact.givenName()) + ";"
        + clean(contact.middleName()) + ";" + clean(contact.namePrefix()) + ";" + clean(contact.nameSuffix()));
    String fullName = contact.fullName();
    fields.insert("fn\t\t" + clean(fullName.isNull() ? String::empty() : fullName));
    // The department is a second part of the organisation line, so a department without an
    // organisation yields no field.
    if (!contact.organizationName().isEmpty()) {
        std::string organization = "org\t\t" + clean(contact.organizationName());
        if (!contact.departmentName().isEmpty())
            organization += ";" + clean(contact.departmentName());
        fields.insert(organization);
    }
    if (!contact.jobTitle().isEmpty())
        fields.insert("title\t\t" + clean(contact.jobTitle()));
    if (!contact.note().isEmpty())
        fields.insert("note\t\t" + clean(contact.note()));
    if (!contact.nickname().isEmpty())
        fields.insert("nickname\t\t" + clean(contact.nickname()));
    if (auto birthday = contact.birthday()) {
        // Room for ten characters such as 1980-05-17 and the terminator. A birthday without a year
        // is written with two leading dashes, so 12 April becomes --04-12.
        char text[16];
        if (birthday->year)
            std::snprintf(text, sizeof(text), "%04d-%02d-%02d", *birthday->year, birthday->month, birthday->day);
        else
            std::snprintf(text, sizeof(text), "--%02d-%02d", birthday->month, birthday->day);
        fields.insert(std::string("bday\t\t") + text);
    }
    for (const auto& phone : contact.phoneNumbers())
        fields.insert("tel\t" + labelText(Kind::Phone, phone.label) + "\t" + clean(phone.value));
    for (const auto& email : contact.emailAddresses())
        fields.insert("email\t" + labelText(Kind::Email, email.label) + "\t" + clean(email.value));
    for (const auto& url : contact.urlAddresses())
        fields.insert("url\t" + labelText(Kind::URL, url.label) + "\t" + clean(url.value));
    // The seven parts follow the order of the card's ADR line, which starts with the post office
    // box and ends with the country.
    for (const auto& a : contact.postalAddresses()) {
        fields.insert("adr\t" + labelText(Kind::Address, a.label) + "\t" + clean(a.postOfficeBox) + ";"
            + clean(a.extendedAddress) + ";" + clean(a.street) + ";" + clean(a.city) + ";" + clean(a.state) + ";"
            + clean(a.postalCode) + ";" + clean(a.country));
    }
    for (const auto& message : contact.instantMessageAddresses()) {
        // The scheme follows from the service, with "im" for services other than these two. The
        // user alice.weber on Skype gives the value "Skype:skype:alice.weber".
        std::string scheme = message.service == "Skype" ? "skype" : message.service == "Jabber" ? "xmpp" : "im";
        fields.insert("impp\t" + labelText(Kind::InstantMessage, message.label) + "\t" + message.service.utf8() + ":"
            + scheme + ":" + clean(message.userName));
    }
    // Pictures are compared here by length alone; their bytes are checked in the tests themselves.
    if (contact.imageData())
        fields.insert("photo\t\t" + std::to_string(contact.imageData()->length()));
    return fields;
}

// Runs the separate reader on a file with a single card. Its output opens with a line "card",
// which is dropped before the comparison. A further "card" line would stay in the set and make the
// comparison fail.
std::multiset<std::string> independentlyReadFields(const fs::path& file)
{
    auto output = StoreTest::readIndependently("vcard_fields.py", file.string());
    EXPECT_FALSE(output.empty()) << "no output for " << file;
    // front() and begin() must not be used on an empty list, and the EXPECT above does not stop
    // the function.
    if (!output.empty()) {
        EXPECT_EQ(output.front(), "card") << output.front();
        output.erase(output.begin());
    }
    return { output.begin(), output.end() };
}

} // namespace

TEST(ContactStore, ReadsCardsInTheStylesOtherProgramsWrite)
{
    FixtureStore fixture;
    auto contacts = fixture.store->contacts(ContactKeys::All);
    ASSERT_EQ(contacts.size(), 6u);

    auto alice = contactNamed(contacts, "Alice");
    ASSERT_TRUE(alice);
    // A usable identifier from the card is kept unchanged.
    EXPECT_EQ(alice->identifier(), "4E3A1F0C-7C55-4F8B-9F1E-0D6B2C9A1E01");
    EXPECT_EQ(alice->familyName(), "Weber");
    EXPECT_EQ(alice->middleName(), "Marie");
    EXPECT_EQ(alice->namePrefix(), "Dr.");
    EXPECT_EQ(alice->nameSuffix(), "PhD");
    EXPECT_EQ(alice->fullName(), "Dr. Alice Marie Weber PhD");
    EXPECT_EQ(alice->organizationName(), "Acme Corp, Inc.");
    EXPECT_EQ(alice->departmentName(), "Research");
    EXPECT_EQ(alice->jobTitle(), "Lead Engineer");
    EXPECT_EQ(alice->note(), "Met at the conference, 2019.\nLikes tea.");
    ASSERT_TRUE(alice->birthday());
    EXPECT_EQ(alice->birthday(), (ContactBirthday { 1980, 5, 17 }));
    // Comparing whole lists checks labels, numbers and their order at once. A label that is not
    // among the known ones, such as "Holiday flat", comes back as its own text.
    std::vector<LabeledText> phones { { ContactLabels::mobile, "+49 170 1234567" },
        { ContactLabels::iPhone, "+49 171 7654321" }, { ContactLabels::homeFax, "+49 30 111111" },
        { "Holiday flat", "+49 30 222222" } };
    EXPECT_EQ(alice->phoneNumbers(), phones);
    std::vector<LabeledText> emails { { ContactLabels::home, "alice@example.com" },
        { ContactLabels::work, "alice.weber@acme.example" } };
    EXPECT_EQ(alice->emailAddresses(), emails);
    ASSERT_EQ(alice->postalAddresses().size(), 1u);
    EXPECT_EQ(alice->postalAddresses()[0].label, ContactLabels::home);
    // The line break belongs to the street; it neither ends the value nor starts the next part of
    // the address.
    EXPECT_EQ(alice->postalAddresses()[0].street, "Hauptstraße 5\nHinterhaus");
    EXPECT_EQ(alice->postalAddresses()[0].city, "Berlin");
    EXPECT_EQ(alice->postalAddresses()[0].postalCode, "10115");
    EXPECT_EQ(alice->postalAddresses()[0].country, "Germany");
    std::vector<LabeledText> urls { { ContactLabels::homePage, "https://alice.example.com" } };
    EXPECT_EQ(alice->urlAddresses(), urls);
    std::vector<InstantMessageAddress> messages { { ContactLabels::home, "Skype", "alice.weber" } };
    EXPECT_EQ(alice->instantMessageAddresses(), messages);
    ASSERT_TRUE(alice->imageData());
    // Length, first byte and last byte together show that decoding lost or added nothing at either
    // end.
    EXPECT_EQ(alice->imageData()->length(), 123u);
    EXPECT_EQ(alice->imageData()->bytes()[0], 0xFF);
    EXPECT_EQ(alice->imageData()->bytes()[122], 0xD9);
    // What the model has no field for is kept for writing back; the address's group line is not.
    auto& others = alice->otherVCardLines();
    EXPECT_NE(std::find(others.begin(), others.end(), "CATEGORIES:friends,work"), others.end());
    EXPECT_EQ(std::find(others.begin(), others.end(), "item3.X-ABADR:de"), others.end());

    auto bob = contactNamed(contacts, "Bob");
    ASSERT_TRUE(bob);
    EXPECT_TRUE(isUUID(bob->identifier()));
    std::vector<LabeledText> bobPhones { { ContactLabels::work, "+1 555 0100" },
        { ContactLabels::other, "+1 555 0199" } };
    EXPECT_EQ(bob->phoneNumbers(), bobPhones);
    ASSERT_EQ(bob->postalAddresses().size(), 1u);
    EXPECT_EQ(bob->postalAddresses()[0].extendedAddress, "Suite 400");
    EXPECT_EQ(bob->postalAddresses()[0].country, "USA");
    // Folded lines must be joined without leaving a break or an extra space in the text.
    EXPECT_EQ(bob->note(),
        "A very long note that goes on and on so that the writer had to fold it over several lines, as the standard "
        "asks.");
    // A birthday without a year has an empty year, not zero.
    EXPECT_EQ(bob->birthday(), (ContactBirthday { std::nullopt, 4, 12 }));
    std::vector<InstantMessageAddress> bobMessages { { ContactLabels::home, "Jabber", "bob@jabber.example.org" } };
    EXPECT_EQ(bob->instantMessageAddresses(), bobMessages);

    auto juergen = contactNamed(contacts, "Jürgen");
    ASSERT_TRUE(juergen);
    // An identifier need not be a UUID to be kept.
    EXPECT_EQ(juergen->identifier(), "legacy-21-card");
    EXPECT_EQ(juergen->familyName(), "Özdemir");
    EXPECT_EQ(juergen->organizationName(), "Café Müller");
    std::vector<LabeledText> juergenPhones { { ContactLabels::mobile, "+90 532 000 0000" },
        { ContactLabels::home, "+90 212 000 0000" }, { ContactLabels::workFax, "+90 212 000 0001" } };
    EXPECT_EQ(juergen->phoneNumbers(), juergenPhones);
    ASSERT_EQ(juergen->postalAddresses().size(), 1u);
    EXPECT_EQ(juergen->postalAddresses()[0].label, ContactLabels::work);
    EXPECT_EQ(juergen->postalAddresses()[0].street, "İstiklal Caddesi 10\nKat 3");
    EXPECT_EQ(juergen->postalAddresses()[0].city, "İstanbul");
    EXPECT_EQ(juergen->postalAddresses()[0].country, "Türkiye");
    // An address without a label gets a null label, not a default one.
    std::vector<LabeledText> juergenEmails { { String(), "juergen@example.net" } };
    EXPECT_EQ(juergen->emailAddresses(), juergenEmails);
    ASSERT_TRUE(juergen->imageData());
    // Both cards hold the same picture, so both must decode to identical bytes.
    EXPECT_EQ(juergen->imageData()->vector(), alice->imageData()->vector());

    auto chen = contactNamed(contacts, "Wei");
    ASSERT_TRUE(chen);
    EXPECT_EQ(chen->familyName(), "Chen");
    std::vector<LabeledText> chenPhones { { ContactLabels::mobile, "+86-10-5555-0101" } };
    EXPECT_EQ(chen->phoneNumbers(), chenPhones);
    std::vector<InstantMessageAddress> chenMessages { { String(), "Jabber", "chen@example.cn" } };
    EXPECT_EQ(chen->instantMessageAddresses(), chenMessages);
    // 29 February has to be accepted although there is no year to check it against.
    EXPECT_EQ(chen->birthday(), (ContactBirthday { std::nullopt, 2, 29 }));
    ASSERT_TRUE(chen->imageData());
    EXPECT_EQ(chen->imageData()->bytes()[1], 'P');

    // Looked up by organisation, since contactNamed compares given names. The full name of this
    // contact is the organisation's.
    auto reception
        = std::find_if(contacts.begin(), contacts.end(), [](auto& c) { return c->organizationName() == "Acme Corp"; });
    // Must hold before the iterator is dereferenced below.
    ASSERT_NE(reception, contacts.end());
    EXPECT_EQ((*reception)->identifier(), "acme-reception");
    EXPECT_EQ((*reception)->fullName(), "Acme Corp");
    std::vector<LabeledText> receptionPhones { { ContactLabels::mainNumber, "+1 555 0000" },
        { ContactLabels::pager, "+1 555 0001" } };
    EXPECT_EQ((*reception)->phoneNumbers(), receptionPhones);
}

// The store names new files after the identifier, so one that cannot serve as a file name is
// replaced while reading. The replacement has to be written into the file at once, or the next
// store would make up a different one and saved references would lead nowhere.
TEST(ContactStore, GivesUnusableIdentifiersFreshOnesAndKeepsThem)
{
    FixtureStore fixture;
    // Listing with partial keys is enough to trigger the replacement and the writing back.
    auto first = fixture.store->contacts(ContactKeys::Partial);
    auto bob = contactNamed(first, "Bob");
    auto dana = contactNamed(first, "Dana");
    auto chen = contactNamed(first, "Wei");
    ASSERT_TRUE(bob && dana && chen);
    // No UID, a UID with "/" and "..", and a "urn:uuid:" UID that cannot name a file.
    for (const auto& contact : { bob, dana, chen })
        EXPECT_TRUE(isUUID(contact->identifier())) << contact->identifier().utf8();

    // Written back: another store (another process) sees the same identifiers.
    auto other = ContactStore::create(fixture.folder, false);
    for (const auto& contact : { bob, dana, chen }) {
        // Looking up by the new identifier succeeds only if it was read from the file, because
        // this store did not create it.
        auto again = other->unifiedContact(contact->identifier(), ContactKeys::Partial);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->givenName(), contact->givenName());
    }
    // The card that needed a new identifier shares its file with another. The old text must be
    // gone, while the neighbour's identifier is still there.
    std::string shared = OrvexTest::readFile(fs::path(fixture.folder.utf8()) / "shared-file.vcf");
    EXPECT_EQ(shared.find("team/../dana"), std::string::npos);
    EXPECT_NE(shared.find("UID:acme-reception"), std::string::npos);
    EXPECT_FALSE(fs::exists(fs::path(fixture.folder.utf8()).parent_path() / "dana.vcf"));

    // A second card with the same UID as another gets its own identifier too.
    fs::copy_file(fixtureFolder() / "old-phone.vcf", fs::path(fixture.folder.utf8()) / "zz-copy.vcf");
    // This store has read the folder before, so it must notice the added file by itself.
    auto all = other->contacts(ContactKeys::Partial);
    std::set<String> identifiers;
    for (const auto& contact : all)
        identifiers.insert(contact->identifier());
    // Equal sizes mean no two contacts share an identifier: six from the samples and one from the
    // copied file.
    EXPECT_EQ(identifiers.size(), all.size());
    EXPECT_EQ(all.size(), 7u);
}

// Keys choose how much of a record is filled in. Partial covers names and organisation, Full adds
// the phone numbers but not the picture, and the picture comes from imageData() or with the All
// keys.
TEST(ContactStore, FetchesByIdentifierWithPartialOrFullKeys)
{
    FixtureStore fixture;
    String error;
    auto partial = fixture.store->unifiedContact("4E3A1F0C-7C55-4F8B-9F1E-0D6B2C9A1E01", ContactKeys::Partial, &error);
    ASSERT_TRUE(partial) << error.utf8();
    EXPECT_EQ(partial->givenName(), "Alice");
    EXPECT_EQ(partial->organizationName(), "Acme Corp, Inc.");
    EXPECT_TRUE(partial->jobTitle().isNull());
    EXPECT_TRUE(partial->phoneNumbers().empty());
    EXPECT_FALSE(partial->imageData());
    // has() tells a field that was not fetched from one that is empty on the card, which the empty
    // list alone cannot do.
    EXPECT_FALSE(partial->has(ContactKeys::PhoneNumbers));

    auto full = fixture.store->unifiedContact("4E3A1F0C-7C55-4F8B-9F1E-0D6B2C9A1E01", ContactKeys::Full);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->phoneNumbers().size(), 4u);
    EXPECT_FALSE(full->imageData());
    auto photo = fixture.store->imageData("4E3A1F0C-7C55-4F8B-9F1E-0D6B2C9A1E01");
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->length(), 123u);
    // A contact without a picture gives null.
    EXPECT_FALSE(fixture.store->imageData("acme-reception"));

    // An unknown identifier gives null and fills the error text with the identifier that was asked
    // for.
    EXPECT_FALSE(fixture.store->unifiedContact("no-such-contact", ContactKeys::Full, &error));
    EXPECT_EQ(error, "No contact has the identifier \"no-such-contact\"");
    // Each answer is a copy: changing it stores nothing.
    full->setGivenName("Changed");
    EXPECT_EQ(fixture.store->unifiedContact(full->identifier(), ContactKeys::Partial)->givenName(), "Alice");
}

// Saves the sample contacts again together with a new one, then reads the files in two ways:
// through a fresh store and through the separate script.
TEST(ContactStore, WritesCardsThatAnIndependentReaderReadsAlike)
{
    FixtureStore fixture;
    // Every fixture contact written back by the store, and one made from scratch with every label.
    for (const auto& contact : fixture.store->contacts(ContactKeys::All)) {
        // Contacts without a note get one with a semicolon, a comma and a backslash, characters
        // that need escaping on a card. Existing notes are set again unchanged.
        contact->setNote(contact->note().isNull() ? String("Saved again; with a, b\\c") : contact->note());
        ASSERT_TRUE(fixture.store->save(*contact));
    }
    auto made = Contact::create();
    made->setGivenName("Zoë");
    made->setFamilyName("Van der Berg");
    made->setOrganizationName("Berg; Söhne");
    made->setJobTitle("Owner, founder");
    made->setBirthday(ContactBirthday { std::nullopt, 12, 31 });
    std::vector<LabeledText> phones;
    // Each number ends in the size of the list before it is added, from 0 for the first label to
    // 11 for the last. Since no two numbers are alike, swapped labels show up in the comparison.
    for (const char* label : { ContactLabels::home, ContactLabels::work, ContactLabels::other, ContactLabels::mobile,
             ContactLabels::iPhone, ContactLabels::mainNumber, ContactLabels::homeFax, ContactLabels::workFax,
             ContactLabels::otherFax, ContactLabels::pager, "Boat", "_$!<School>!$_" })
        phones.push_back({ label, String("+31 20 ") + String(std::to_string(phones.size())) });
    // A number without a label has to stay without one.
    phones.push_back({ String(), "+31 20 99" });
    made->setPhoneNumbers(phones);
    made->setEmailAddresses({ { ContactLabels::work, "zoe@example.nl" }, { "Old", "zoe@old.example" } });
    // The street contains a semicolon, which separates the parts of an address on a card, and a
    // line break, which ends a line. Both have to come back as part of the street.
    made->setPostalAddresses(
        { { "Summer", "Dorpsstraat 1;\nAchterhuis", "Ede", "GE", "6711", "Netherlands", "", "" } });
    made->setUrlAddresses({ { ContactLabels::homePage, "https://zoe.example.nl/a,b;c" } });
    made->setInstantMessageAddresses({ { ContactLabels::work, "Jabber", "zoe@jabber.example" } });
    // Multiplying by an odd number and keeping the low byte runs through the 256 byte values
    // before repeating; i = 37 gives 259, stored as 3. The picture therefore contains bytes that
    // are not valid text.
    std::vector<uint8_t> photo(300);
    for (size_t i = 0; i < photo.size(); ++i)
        photo[i] = static_cast<uint8_t>(i * 7);
    // Replaces the zero from i = 0. A zero still occurs at i = 256.
    photo[0] = 0x89;
    made->setImageData(Data::create(photo));
    ASSERT_TRUE(fixture.store->save(*made));
    EXPECT_TRUE(isUUID(made->identifier()));
    // A new contact gets a file of its own, named after its identifier, which is readable from the
    // saved record itself.
    EXPECT_TRUE(fs::exists(fs::path(fixture.folder.utf8()) / (made->identifier().utf8() + ".vcf")));

    // A new store has nothing in memory, so what it returns was read from the files.
    auto reread = ContactStore::create(fixture.folder, false);
    auto contacts = reread->contacts(ContactKeys::All);
    ASSERT_EQ(contacts.size(), 7u);
    auto again = reread->unifiedContact(made->identifier(), ContactKeys::All);
    ASSERT_TRUE(again);
    // Also shows that the order is kept and that a label in platform marks which has no constant
    // here, "_$!<School>!$_", comes back with its marks.
    EXPECT_EQ(again->phoneNumbers(), phones);
    EXPECT_EQ(again->postalAddresses(), made->postalAddresses());
    EXPECT_EQ(again->urlAddresses(), made->urlAddresses());
    EXPECT_EQ(again->emailAddresses(), made->emailAddresses());
    EXPECT_EQ(again->instantMessageAddresses(), made->instantMessageAddresses());
    EXPECT_EQ(again->organizationName(), "Berg; Söhne");
    EXPECT_EQ(again->jobTitle(), "Owner, founder");
    EXPECT_EQ(again->birthday(), made->birthday());
    EXPECT_EQ(again->imageData()->vector(), photo);

    // Files of one card each are read by python3-vobject with the same fields.
    for (const auto& entry : fs::directory_iterator(fixture.folder.utf8())) {
        // This file began with two cards, while the comparison below handles one card per file.
        if (entry.path().filename() == "shared-file.vcf")
            continue;
        // Parsed here just to learn which contact the file belongs to. The record is then fetched
        // with the All keys, because the expected fields include the picture.
        auto cards = VCard::parse(OrvexTest::readFile(entry.path()));
        ASSERT_EQ(cards.size(), 1u) << entry.path();
        auto stored = reread->unifiedContact(cards[0]->identifier(), ContactKeys::All);
        ASSERT_TRUE(stored) << entry.path();
        EXPECT_EQ(independentlyReadFields(entry.path()), expectedFields(*stored)) << entry.path();
    }
}

// A save writes the fields the record was fetched with and leaves the others as they are on the
// card. Without this rule, saving a partial record would wipe phone numbers, note and picture,
// which are empty in it merely because they were not asked for.
TEST(ContactStore, SavingAPartialRecordChangesOnlyItsFields)
{
    FixtureStore fixture;
    auto partial = fixture.store->unifiedContact("4E3A1F0C-7C55-4F8B-9F1E-0D6B2C9A1E01", ContactKeys::Partial);
    ASSERT_TRUE(partial);
    partial->setGivenName("Alicia");
    ASSERT_TRUE(fixture.store->save(*partial));
    auto full = fixture.store->unifiedContact(partial->identifier(), ContactKeys::All);
    EXPECT_EQ(full->givenName(), "Alicia");
    EXPECT_EQ(full->phoneNumbers().size(), 4u);
    EXPECT_TRUE(full->imageData());
    EXPECT_EQ(full->note(), "Met at the conference, 2019.\nLikes tea.");
    // Rewritten in place, with what the model does not know kept.
    std::string text = OrvexTest::readFile(fs::path(fixture.folder.utf8()) / "address-book.vcf");
    // Searched in the file the card came from, since an existing contact is not moved to a file
    // named after its identifier.
    EXPECT_NE(text.find("CATEGORIES:friends,work"), std::string::npos);
    EXPECT_NE(text.find("VERSION:3.0"), std::string::npos);
}

// The first removal rewrites the shared file without one card. The second takes out the last card
// left, and then the file itself goes.
TEST(ContactStore, RemovesOneCardOfASharedFile)
{
    FixtureStore fixture;
    EXPECT_TRUE(fixture.store->remove("acme-reception"));
    EXPECT_FALSE(fixture.store->unifiedContact("acme-reception", ContactKeys::Partial));
    auto contacts = fixture.store->contacts(ContactKeys::Partial);
    EXPECT_EQ(contacts.size(), 5u);
    EXPECT_TRUE(contactNamed(contacts, "Dana"));
    // Dana's identifier on the sample card was unusable and has been replaced, so it must be taken
    // from the store.
    String danaIdentifier = contactNamed(contacts, "Dana")->identifier();
    EXPECT_TRUE(fixture.store->remove(danaIdentifier));
    EXPECT_FALSE(fs::exists(fs::path(fixture.folder.utf8()) / "shared-file.vcf"));
    String error;
    // Removing a contact that is already gone returns false and explains why.
    EXPECT_FALSE(fixture.store->remove("acme-reception", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ContactStore, PostsAChangeNotificationWhenTheFolderChanges)
{
    // The fixture supplies the empty folder; the store under test is the one created next, with
    // the default second argument.
    FixtureStore fixture(false);
    auto store = ContactStore::create(fixture.folder);
    // Guards count, which the observer changes and the test reads, possibly on different threads.
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    // Declared after the mutex, the condition and the counter it captures by reference, so it goes
    // out of scope before they do.
    auto observer = NotificationCenter::defaultCenter().addObserver(
        ContactStore::didChangeNotification, [&](const Notification& notification) {
            // The notification centre is shared, so changes of other folders are not counted.
            if (notification.userInfo()->get("folder") != Value(fixture.folder))
                return;
            std::lock_guard lock(mutex);
            ++count;
            changed.notify_all();
        });
    // Returns true as soon as the count has reached the wanted number, and false when the time
    // runs out. The condition is tested before waiting, so an announcement that came earlier is
    // not missed.
    auto waitForCount = [&](int wanted, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return count >= wanted; });
    };
    // A change is announced once it has settled, and on a loaded machine one change of a file may come
    // as two bursts: the count once no announcement has come for a while, or none when they never stop.
    auto countOnceQuiet = [&]() -> std::optional<int> {
        // Gives up after 20 windows of 300 milliseconds, about six seconds at most.
        for (int window = 0; window < 20; ++window) {
            // The lock is released at the end of this inner function. waitForCount locks the same
            // mutex, which is not recursive, so holding it here would block the test.
            int seen = [&] {
                std::lock_guard lock(mutex);
                return count;
            }();
            // With a count of 1 this waits for 2. If that comes, the next round starts from the
            // new count; if the window passes quietly, the 1 is final.
            if (!waitForCount(seen + 1, std::chrono::milliseconds(300)))
                return seen;
        }
        return std::nullopt;
    };

    // The first listing fixes the starting point: an empty folder.
    EXPECT_TRUE(store->contacts(ContactKeys::Partial).empty());
    // Another program drops a file in: seen at once, and announced.
    fs::copy_file(fixtureFolder() / "mail-client.vcf", fs::path(fixture.folder.utf8()) / "new.vcf");
    auto contacts = store->contacts(ContactKeys::Partial);
    // The list must be up to date before the announcement arrives, so nothing waits between the
    // copy and this check.
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0]->givenName(), "Bob");
    EXPECT_TRUE(waitForCount(1));
    // The settled count is the base for the next step. Otherwise a late second burst from the
    // copied file could be taken for the announcement of the rewrite.
    std::optional<int> dropped = countOnceQuiet();
    ASSERT_TRUE(dropped);
    // Rewritten in place, without a rename: seen at once too, and announced.
    {
        // The enclosing braces close the stream, so the text has reached the file before the store
        // reads it. Truncating keeps the same file instead of replacing it.
        std::ofstream file(fs::path(fixture.folder.utf8()) / "new.vcf", std::ios::binary | std::ios::trunc);
        // Uses the identifier the store reported for Bob, so the lookup below finds the same
        // contact under its new name.
        file << "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" << contacts[0]->identifier().utf8()
             << "\r\nN:Martin;Robert;;;\r\nEND:VCARD\r\n";
    }
    EXPECT_EQ(store->unifiedContact(contacts[0]->identifier(), ContactKeys::Partial)->givenName(), "Robert");
    EXPECT_TRUE(waitForCount(*dropped + 1));
    std::optional<int> rewritten = countOnceQuiet();
    ASSERT_TRUE(rewritten);
    // This process saves: announced too, and quiet once the changes have settled.
    auto contact = Contact::create();
    contact->setGivenName("Eve");
    ASSERT_TRUE(store->save(*contact));
    EXPECT_TRUE(waitForCount(*rewritten + 1));
    // A count that settles shows that the store does not answer its own writing with further
    // changes.
    EXPECT_TRUE(countOnceQuiet());
}

// Sends one contact through the writer and straight back through the parser, without a store. Line
// breaks and card keywords inside a value have to come back as plain text of that value.
TEST(VCard, WritesNoValueThatCouldEndItsLine)
{
    // Written unescaped, this text would close the card early and open a second one with another
    // full name.
    const char* hostile = "x\nEND:VCARD\r\nBEGIN:VCARD\nFN:Injected";
    auto contact = Contact::create();
    contact->setGivenName(hostile);
    contact->setNote(hostile);
    // The label gets the same text as the number, because a custom label is written to the card
    // too.
    contact->setPhoneNumbers({ { hostile, hostile } });
    contact->setUrlAddresses({ { "Custom; \"label\"", hostile } });
    // The service name contains a colon and a semicolon, which have a meaning of their own on a
    // card line.
    contact->setInstantMessageAddresses({ { ContactLabels::home, "Chat:Net;Work", hostile } });
    auto cards = VCard::parse(VCard::serialize(*contact));
    ASSERT_EQ(cards.size(), 1u);
    // Carriage returns do not survive the trip, so "\r\n" comes back as "\n" and the expected text
    // is reduced in the same way.
    String expected = String(hostile).replaceAll("\r", "");
    EXPECT_EQ(cards[0]->givenName(), expected);
    EXPECT_EQ(cards[0]->note(), expected);
    ASSERT_EQ(cards[0]->phoneNumbers().size(), 1u);
    EXPECT_EQ(cards[0]->phoneNumbers()[0].label, expected);
    EXPECT_EQ(cards[0]->urlAddresses()[0].label, "Custom; \"label\"");
    ASSERT_EQ(cards[0]->instantMessageAddresses().size(), 1u);
    EXPECT_EQ(cards[0]->instantMessageAddresses()[0].userName, expected);
    EXPECT_EQ(cards[0]->instantMessageAddresses()[0].service, "Chat:Net;Work");
    // A piece of a value that broke off into its own line would be collected here as a line the
    // model does not know.
    EXPECT_TRUE(cards[0]->otherVCardLines().empty());
}
