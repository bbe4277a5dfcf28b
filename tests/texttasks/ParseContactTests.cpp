// Parse Contact: labels from the word before a value, company suffixes, name prefixes, and outside
// text that is never macro-expanded.
#include "TextTaskTestSupport.h"
#include "tasks/textweb/KPTask_ParseContact.h"
#include "utilities/KPContact.h"
#include "utilities/KPContactEmail.h"
#include "utilities/KPContactPhone.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

using ParseContactTasks = FlowTest;

// One input text with the parts expected from it. A null organization means that none may be
// found; the other texts are used without a null check and must be set.
struct Expected {
    const char* text;
    const char* firstName;
    const char* lastName;
    const char* organization;
};

TEST(ParseContact, NamesAndCompanies)
{
    const Expected cases[] = {
        { "Dr. John Smith\nAcme Widgets Inc.\nPhone: 555 0100", "John", "Smith", "Acme Widgets Inc." },
        { "Dr. John Smith\nAcme Widgets Inc.\nSales Department", "John", "Smith", "Acme Widgets Inc." },
        // Without prefix or suffix: the only line with a blank is the name; a line above it, the company.
        { "Jane Roe\nDesigner", "Jane", "Roe", nullptr },
        { "Studio\nJane Roe", "Jane", "Roe", "Studio" },
        { "Mr. John Smith", "John", "Smith", nullptr },
    };
    for (const auto& c : cases) {
        auto contact = KPTask_ParseContact::parseContact(String(c.text));
        ASSERT_TRUE(contact) << c.text;
        EXPECT_EQ(contact->firstName(), String(c.firstName)) << c.text;
        EXPECT_EQ(contact->lastName(), String(c.lastName)) << c.text;
        // A null pointer selects the check for emptiness, which accepts any text that isEmptyText
        // counts as empty.
        if (c.organization)
            EXPECT_EQ(contact->organization(), String(c.organization)) << c.text;
        else
            EXPECT_TRUE(NSStringExtended::isEmptyText(contact->organization())) << c.text;
        // The note keeps the whole input, line breaks included, whatever parts were recognised.
        EXPECT_EQ(contact->note(), String(c.text));
    }
    // Only lines without letters or digits leave nothing to take.
    EXPECT_FALSE(KPTask_ParseContact::parseContact("...\n--"));
}

TEST(ParseContact, LabelsAndEntries)
{
    EXPECT_EQ(KPTask_ParseContact::labelForValue("555 0100", "Phone: 555 0100"), String("Phone"));
    // The word nearest to the value wins and loses its brackets, so the label is "office" and not
    // "Fax".
    EXPECT_EQ(KPTask_ParseContact::labelForValue("555 0101", "Fax (office) 555 0101"), String("office"));
    // "1." holds no letter that could serve as a label, so the result is null and not "1".
    EXPECT_TRUE(KPTask_ParseContact::labelForValue("555 0102", "1. 555 0102").isNull());

    auto contact = KPTask_ParseContact::parseContact("Dr. John Smith\nAcme Widgets Inc.\nPhone: 555 0100\nE-mail: john@acme.example");
    ASSERT_TRUE(contact);
    // The count comes before the element access: an ASSERT stops the test here when the list is
    // empty. It also shows that no other line was taken for a phone number.
    ASSERT_EQ(contact->phones()->count(), 1u);
    EXPECT_EQ((*contact->phones())[0].as<KPContactPhone>()->label(), String("Phone"));
    ASSERT_EQ(contact->emails()->count(), 1u);
    EXPECT_EQ((*contact->emails())[0].as<KPContactEmail>()->email(), String("john@acme.example"));
    EXPECT_EQ(contact->firstName(), String("John"));
}

TEST(ParseContact, SuffixAndPrefixTables)
{
    // These sizes are fixed on purpose here, so adding or removing a table entry means changing
    // the number as well.
    EXPECT_EQ(KPTask_ParseContact::companySuffixes().size(), 43u);
    EXPECT_EQ(KPTask_ParseContact::namePrefixes().size(), 26u);
    // The comma after the suffix is ignored. A suffix alone, as in the next line, is no company
    // name, since no word stands before it.
    EXPECT_TRUE(KPTask_ParseContact::isCompanyName("Widget Makers GmbH,"));
    EXPECT_FALSE(KPTask_ParseContact::isCompanyName("GmbH"));
    EXPECT_TRUE(KPTask_ParseContact::isPersonNamePrefix("Prof."));
    // Entries with a blank never match: a word has none.
    EXPECT_FALSE(KPTask_ParseContact::isPersonNamePrefix("lt col"));
}

TEST_F(ParseContactTasks, OutsideTextIsNeverExpanded)
{
    auto task = KPTask::newTask<KPTask_ParseContact>(1);
    // The variable "token" really exists in the run, so an expansion of "$(token)" would put its
    // value into the note and be noticed. runTextTask adds "source" to this same dictionary.
    auto secrets = Dictionary::create({ { Value(String("token")), Value(String("s3cret")) } });
    String text("Jane Roe\n$(token)\nPhone: 555 0100");
    auto outcome = runTextTask(task, Value(text), secrets);
    auto* contact = outcome.value.as<KPContact>();
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->note(), text);
    EXPECT_FALSE(contact->note().contains("s3cret"));

    // The second text has no letter or digit, so no contact comes out of it, and a mandatory task
    // must then end with result 1.
    task->setMandatory(true);
    EXPECT_EQ(runTextTask(task, Value(String("...\n--"))).result, 1);
}

} // namespace
