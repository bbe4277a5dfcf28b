/*
 * Runs the vCard import and export tasks as small workflows: one task sets a variable, the next
 * reads it and writes its own, and the tests inspect the run's outcome, that variable and the
 * shared contact store. Import is driven both with scripted answers to its question and with no
 * one to ask, so a granted, a refused and an impossible question are each covered. Export text
 * goes through a file to a separate Python reader, so the writer is not judged by this program's
 * own parser. The checks on store size count on each test starting with an empty store.
 */
#include "PersonalTaskSupport.h"
#include "contacts/ContactStore.h"
#include "fs/FileSystem.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "tasks/personal/KPTask_ExportVCard.h"
#include "tasks/personal/KPTask_ImportVCard.h"
#include "tasks/personal/KPTask_LoadContacts.h"
#include "text/AttributedString.h"
#include "utilities/KPContact.h"
#include "utilities/KPContactValueHolder.h"
#include <algorithm>
#include <fstream>

using namespace Orvex;
using namespace OrvexTest;
using namespace PersonalTest;

namespace {

// One person in each version the reader knows.
constexpr const char* cardVersion21 = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Berg;Anna\r\nFN:Anna Berg\r\n"
                                      "TEL;WORK;VOICE:+49 30 1234\r\nEND:VCARD\r\n";
// The ORG and EMAIL lines occur in this card alone, so the checks on organization and address look
// for Costa.
constexpr const char* cardVersion30 = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Costa;Bruno;;;\r\nFN:Bruno Costa\r\n"
                                      "ORG:Harbour Works\r\nEMAIL;TYPE=INTERNET,HOME:bruno@example.org\r\nEND:VCARD\r\n";
// The number is given as a tel: URI here, where the 2.1 card has plain text.
constexpr const char* cardVersion40 = "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Dahl;Carla;;;\r\nFN:Carla Dahl\r\n"
                                      "TEL;TYPE=cell;VALUE=uri:tel:+46-8-555\r\nEND:VCARD\r\n";

class VCardTaskTest : public PersonalTaskTest {
public:
    // The flag also decides what "imported" holds: KPContactValueHolder items when storing, plain
    // KPContact items when not. Each call gives a new task, so a setting changed in one run does
    // not reach the next.
    static RefPtr<KPTask_ImportVCard> importer(bool store)
    {
        auto task = KPTask::newTask<KPTask_ImportVCard>(1);
        task->setIn("text");
        task->setOut("imported");
        task->setStoreContacts(store);
        return task;
    }
    // Reads the shared store afresh on each call, so a list taken before a run does not show what
    // the run added.
    static std::vector<RefPtr<Contact>> stored()
    {
        return ContactStore::shared()->contacts(ContactKeys::All);
    }
    // The text as python3-vobject reads it.
    std::vector<std::string> readBack(const String& text)
    {
        auto file = m_root.path() / "export.vcf";
        // The stream is a temporary that is destroyed at the end of this statement, which flushes
        // and closes the file before the Python script opens it. A named stream could leave the
        // text in its buffer.
        std::ofstream(file) << text.utf8();
        return readIndependently("vcard_fields.py", file.string());
    }
};

TEST(ImportVCardText, RecognisesOnlyWholeCards)
{
    // Blank lines and spaces before BEGIN are accepted. The next three inputs fail for different
    // reasons: lower-case markers, no END line, and no text at all.
    EXPECT_TRUE(KPTask_ImportVCard::isVCard(String("\n\n  BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n")));
    EXPECT_FALSE(KPTask_ImportVCard::isVCard(String("begin:vcard\r\nFN:A\r\nend:vcard")));
    EXPECT_FALSE(KPTask_ImportVCard::isVCard(String("BEGIN:VCARD\r\nFN:A")));
    EXPECT_FALSE(KPTask_ImportVCard::isVCard(String()));
}

// Every version is read; storing asks first, and a card already stored is not added again.
TEST_F(VCardTaskTest, ImportStoresTheCardsOfEveryVersionOnce)
{
    // Each card ends in a line break, so plain joining puts every BEGIN on a line of its own.
    String text = String(cardVersion21) + String(cardVersion30) + String(cardVersion40);
    auto& presenter = scripted();
    // The answer is scripted before the run starts, because the question comes up while the run is
    // under way. Each storing run in this test gets an answer of its own.
    presenter.tapActionWithTitle("Yes");
    auto first = runOnThread(grantedAction({ setVariables({ { "text", Value(text) } }), importer(true) }));
    ASSERT_EQ(first->outcome.result, KPTaskResult::Success);
    EXPECT_TRUE(presenter.failures().empty());
    auto* holders = first->variable("imported").as<Array>();
    ASSERT_TRUE(holders);
    std::vector<String> names;
    for (const auto& holder : *holders)
        names.push_back(holder.as<KPContactValueHolder>()->contactValue()->lastName());
    // The holders follow the order of the cards in the text. The names are read through
    // contactValue(), so this also shows that each holder leads to a contact.
    EXPECT_EQ(names, (std::vector<String> { "Berg", "Costa", "Dahl" }));
    auto contacts = stored();
    ASSERT_EQ(contacts.size(), 3u);
    // Looked up by family name, so the check does not depend on the order in which the store lists
    // its contacts.
    auto costa = std::find_if(contacts.begin(), contacts.end(), [](auto& contact) { return contact->familyName() == String("Costa"); });
    // Stops the test before the iterator is dereferenced when the contact is missing.
    ASSERT_NE(costa, contacts.end());
    EXPECT_EQ((*costa)->organizationName(), String("Harbour Works"));
    ASSERT_EQ((*costa)->emailAddresses().size(), 1u);
    EXPECT_EQ((*costa)->emailAddresses()[0].value, String("bruno@example.org"));

    // The same text again: nothing new, the holders name the stored contacts.
    presenter.tapActionWithTitle("Yes");
    auto again = runOnThread(grantedAction({ setVariables({ { "text", Value(text) } }), importer(true) }));
    ASSERT_EQ(again->outcome.result, KPTaskResult::Success);
    EXPECT_EQ(stored().size(), 3u);
    // The count stays 3 although nothing was added: a card that matches a stored contact still
    // yields a holder.
    EXPECT_EQ(again->variable("imported").as<Array>()->count(), 3u);

    presenter.tapActionWithTitle("No");
    // The new first name makes this a person the store does not have. With Anna unchanged the
    // count would stay at 3 even if the refusal were ignored, and the check would prove nothing.
    auto declined = runOnThread(grantedAction({ setVariables({ { "text", Value(String(cardVersion21).replaceAll("Anna", "Ida")) } }), importer(true) }));
    EXPECT_EQ(declined->outcome.result, KPTaskResult::Failed);
    EXPECT_EQ(stored().size(), 3u);
}

TEST_F(VCardTaskTest, ImportWithoutStoringAndWithoutAScreen)
{
    // The card goes in as raw bytes here instead of a string, so this covers the other input type
    // as well.
    auto data = Data::create(std::string_view(cardVersion30));
    auto values = runTasks({ setVariables({ { "text", Value(data) } }), importer(false) });
    ASSERT_EQ(values->outcome.result, KPTaskResult::Success);
    auto* contacts = values->variable("imported").as<Array>();
    // Both conditions are needed before at(0): the variable must hold an array, and the array one
    // item.
    ASSERT_TRUE(contacts && contacts->count() == 1);
    auto* contact = contacts->at(0).as<KPContact>();
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->firstName(), String("Bruno"));
    EXPECT_EQ(contact->organization(), String("Harbour Works"));
    EXPECT_TRUE(stored().empty());

    // Nothing can ask here, so nothing is stored and the run says so.
    auto unasked = runTasks({ setVariables({ { "text", Value(String(cardVersion30)) } }), importer(true) });
    EXPECT_EQ(unasked->outcome.result, KPTaskResult::Failed);
    EXPECT_EQ(unasked->context->failMessage(), String("The contacts of the vCard were not added"));
    EXPECT_TRUE(stored().empty());

    auto notACard = runTasks({ setVariables({ { "text", Value(String("hello")) } }), importer(false) });
    EXPECT_EQ(notACard->outcome.result, KPTaskResult::Failed);
    EXPECT_EQ(notACard->context->failMessage(), String("Input is not a valid vCard"));
    // The same unusable text counts as success once the task is not mandatory.
    auto optional = importer(false);
    optional->setMandatory(false);
    EXPECT_EQ(runTasks({ setVariables({ { "text", Value(String("hello")) } }), optional })->outcome.result, KPTaskResult::Success);

    // The setting wins over the input.
    auto setting = importer(false);
    // The two sources name different people, Dahl in the setting and Costa in the variable, so the
    // last name in the result tells which one was read.
    setting->setDefaultValue(Value(String(cardVersion40)));
    auto fromSetting = runTasks({ setVariables({ { "text", Value(String(cardVersion30)) } }), setting });
    ASSERT_EQ(fromSetting->outcome.result, KPTaskResult::Success);
    EXPECT_EQ(fromSetting->variable("imported").as<Array>()->at(0).as<KPContact>()->lastName(), String("Dahl"));
}

TEST_F(VCardTaskTest, ExportWritesVersionThreeInInputOrder)
{
    // Saves one contact and returns its identifier, which is what createValueHolder needs to refer
    // to it later.
    auto add = [](const char* given, const char* family, const char* phone) {
        auto contact = Contact::create();
        contact->setGivenName(given);
        contact->setFamilyName(family);
        contact->setPhoneNumbers({ { String("_$!<Mobile>!$_"), String(phone) } });
        EXPECT_TRUE(ContactStore::shared()->save(*contact));
        return contact->identifier();
    };
    String eva = add("Eva", "Falk", "+1 555 0100");
    String gus = add("Gus", "Holm", "+1 555 0199");
    auto exporter = KPTask::newTask<KPTask_ExportVCard>(1);
    exporter->setIn("contacts");
    exporter->setOut("card");
    // Gus comes first although Eva was saved first and also sorts first by either name. An export
    // in store or alphabetical order would therefore fail the comparison below.
    auto list = Array::create({ KPTask_LoadContacts::createValueHolder(gus), KPTask_LoadContacts::createValueHolder(eva) });
    auto result = runTasks({ setVariables({ { "contacts", Value(list) } }), exporter });
    ASSERT_EQ(result->outcome.result, KPTaskResult::Success);
    String text = result->variable("card").string();
    EXPECT_TRUE(text.startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\n"));
    auto fields = readBack(text);
    // A line that is not found gets the position fields.size(), one past the last index.
    auto position = [&](const std::string& line) { return std::find(fields.begin(), fields.end(), line) - fields.begin(); };
    // If Holm were missing, its position would be the largest possible and this would fail. If
    // only Falk were missing, this would still pass, so the next check requires Falk to be found.
    EXPECT_LT(position("n\t\tHolm;Gus;;;"), position("n\t\tFalk;Eva;;;"));
    EXPECT_LT(position("n\t\tFalk;Eva;;;"), ptrdiff_t(fields.size()));
    // The reader's output has one "card" line for each card, so 2 means that both contacts were
    // written as separate cards.
    EXPECT_EQ(std::count(fields.begin(), fields.end(), "card"), 2);

    // A holder that is not in a list is accepted too and gives a single card.
    auto single = runTasks({ setVariables({ { "contacts", KPTask_LoadContacts::createValueHolder(eva) } }), exporter });
    auto singleFields = readBack(single->variable("card").string());
    EXPECT_EQ(std::count(singleFields.begin(), singleFields.end(), "card"), 1);

    // An empty list is no error: the run succeeds and the output variable has no value.
    auto empty = runTasks({ setVariables({ { "contacts", Value(Array::create()) } }), exporter });
    EXPECT_EQ(empty->outcome.result, KPTaskResult::Success);
    EXPECT_FALSE(empty->variable("card"));
}

} // namespace
