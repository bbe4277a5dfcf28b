/*
 * Drives the two contact tasks that need a person at a screen, one that picks a contact and one
 * that edits a contact as text. A scripted presenter plays the person: each answer is handed over
 * before the run starts, and the run is then made through runOnThread. Saving, cancelling and
 * having no screen lead to different results, and the edits are checked in the contact store
 * itself.
 */
#include "PersonalTaskSupport.h"
#include "contacts/ContactStore.h"
#include "runtime/Array.h"
#include "support/ScreenLookup.h"
#include "tasks/personal/KPTask_ChooseContact.h"
#include "tasks/personal/KPTask_EditContact.h"
#include "tasks/personal/KPTask_LoadContacts.h"
#include "ui/TextView.h"
#include "text/AttributedString.h"
#include "ui/NavigationController.h"
#include "ui/ViewController.h"
#include "utilities/KPContact.h"
#include "utilities/KPContactValueHolder.h"
#include "viewers/KPContactPickerViewController.h"
#include "viewers/KPTextViewController.h"

using namespace Orvex;
using namespace OrvexTest;
using namespace PersonalTest;

namespace {

class ContactScreenTest : public PersonalTaskTest {
public:
    // Gives "?" for a value that is no holder or a holder without a contact, so a wrong output
    // fails a comparison and does not crash the test.
    static String givenNameOf(const Value& value)
    {
        auto* holder = value.as<KPContactValueHolder>();
        return holder && holder->contactValue() ? holder->contactValue()->firstName() : String("?");
    }
};

TEST_F(ContactScreenTest, ChooseContact)
{
    addContact("Anna", "Berg");
    addContact("Bruno", "Costa");
    auto choose = KPTask::newTask<KPTask_ChooseContact>(1);
    choose->setIn("who");
    choose->setOut("chosen");
    EXPECT_FALSE(choose->isAvailable(8));
    EXPECT_EQ(choose->attributedDescription()->string(), String("Choose a contact and assign it to chosen"));

    auto nobody = runTasks({ choose });
    EXPECT_EQ(nobody->outcome.result, KPTaskResult::Failed) << "no screen: it cannot ask";

    auto& presenter = scripted();
    std::vector<String> listed;
    // The callback runs later, during the run, and writes to "listed" by reference, so that vector
    // has to outlive the run.
    presenter.answerScreen([&](ViewController& presented) {
        auto* picker = screenIn<KPContactPickerViewController>(presented);
        ASSERT_TRUE(picker);
        for (const auto& contact : picker->contacts())
            listed.push_back(contact->givenName());
        // Picks the second row. The names were copied in the picker's own order, so the check
        // after the run compares with entry 1 and assumes nothing about sorting.
        picker->selectContact(1);
    });
    auto picked = runOnThread([&] { return runTasks({ choose }); });
    ASSERT_EQ(picked->outcome.result, KPTaskResult::Success);
    EXPECT_EQ(listed.size(), 2u);
    EXPECT_EQ(givenNameOf(picked->variable("chosen")), listed.at(1));
    EXPECT_EQ(presenter.dismissedControllers().size(), presenter.presentedControllers().size()) << "closed before the run goes on";

    // Closing the picker without a choice ends the run as cancelled, which is kept apart from
    // failed.
    presenter.answerScreen([](ViewController& presented) { screenIn<KPContactPickerViewController>(presented)->doCancel(); });
    EXPECT_EQ(runOnThread([&] { return runTasks({ choose }); })->outcome.result, KPTaskResult::Cancelled);

    // A contact in the input and no prompt: nothing shown.
    size_t shown = presenter.presentedControllers().size();
    // The contact comes from the output of the earlier run, so what one run hands out must be
    // usable as the input of another.
    auto given = runTasks({ setVariables({ { "who", picked->variable("chosen") } }), choose });
    EXPECT_EQ(given->outcome.result, KPTaskResult::Success);
    EXPECT_EQ(presenter.presentedControllers().size(), shown);
}

TEST_F(ContactScreenTest, EditContactSavesInPlace)
{
    String anna = addContact("Anna", "Berg");
    auto edit = KPTask::newTask<KPTask_EditContact>(1);
    edit->setIn("who");
    edit->setOut("edited");
    auto& presenter = scripted();
    presenter.answerScreen([](ViewController& presented) {
        auto* screen = screenIn<KPTextViewController>(presented);
        ASSERT_TRUE(screen);
        std::string text = screen->text().utf8();
        size_t at = text.find("Berg");
        ASSERT_NE(at, std::string::npos) << text;
        // Swaps only the four letters of the last name and hands the rest of the text back as it
        // was shown.
        text.replace(at, 4, "Lind");
        // The new text has to be in the view before doSave, which saves what the screen holds at
        // that moment.
        screen->edtText()->setText(String::fromUTF8(text));
        screen->doSave();
    });
    // The task gets an array with one holder here, while the test of a removed contact passes a
    // bare holder. Both forms are accepted.
    auto holders = Array::create({ KPTask_LoadContacts::createValueHolder(anna) });
    auto result = runOnThread([&] { return runTasks({ setVariables({ { "who", Value(holders) } }), edit }); });
    ASSERT_EQ(result->outcome.result, KPTaskResult::Success);
    auto stored = ContactStore::shared()->contacts(ContactKeys::Partial);
    ASSERT_EQ(stored.size(), 1u) << "saved over its own record";
    // One record with the old identifier means that the contact was overwritten and not added a
    // second time.
    EXPECT_EQ(stored[0]->identifier(), anna);
    EXPECT_EQ(stored[0]->familyName(), String("Lind"));

    presenter.answerScreen([](ViewController& presented) { screenIn<KPTextViewController>(presented)->doCancel(); });
    EXPECT_EQ(runOnThread([&] { return runTasks({ setVariables({ { "who", Value(holders) } }), edit }); })->outcome.result,
        KPTaskResult::Cancelled);
}

// A contact removed from the store since it was read: the run is told so and goes on, failed.
TEST_F(ContactScreenTest, EditContactOfARemovedContactResumes)
{
    String anna = addContact("Anna", "Berg");
    auto holder = KPTask_LoadContacts::createValueHolder(anna);
    // Makes the holder read its contact while the record still exists. Without this step the test
    // would be about a contact that could never be read, not about one that has gone stale.
    ASSERT_TRUE(holder.as<KPContactValueHolder>()->contactValue());
    ASSERT_TRUE(ContactStore::shared()->remove(anna));
    auto edit = KPTask::newTask<KPTask_EditContact>(1);
    edit->setIn("who");
    // The run tells the person about the missing contact, so the tap that closes the message is
    // prepared beforehand.
    scripted().tapActionWithTitle("OK");
    auto result = runOnThread([&] { return runTasks({ setVariables({ { "who", holder } }), edit }); });
    EXPECT_EQ(result->outcome.result, KPTaskResult::Failed);
    EXPECT_TRUE(result->context->failMessage().startsWith("There is no contact found: "));
}

} // namespace
