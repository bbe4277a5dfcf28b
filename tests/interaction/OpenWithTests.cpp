// The shipped open-with and paste actions: the person picks one of the actions that accept the content,
// which is queued with it.

#include "InteractionTestSupport.h"
#include "crypto/UUID.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerQueue.h"
#include "engine/KPTaskPromptContent.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionIcon.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "services/KPSharedData.h"
#include "tasks/interaction/KPTask_ChoiceV2.h"
#include "ui/Pasteboard.h"
#include "ui/TableView.h"
#include "utilities/KPChoice.h"
#include "utilities/KPDataValueHolder.h"
#include <filesystem>
#include <fstream>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// Stores two actions that accept "txt" and one that accepts "jpg", so the names offered show how
// content was matched: text leads to Notes and Outline, a picture to Photos. The tests run a
// shipped action, pick a row on its card and then look into the performer's queue, where the
// picked action must wait with the content as its arguments.
class OpenWith : public FlowTest {
public:
    OpenWith()
    {
        m_notes = stored("Notes", "txt");
        m_outline = stored("Outline", "txt");
        m_photos = stored("Photos", "jpg");
    }
    ~OpenWith() override
    {
        // Called for its effect, not its result: the queue and the pasteboard are shared by the
        // whole process, so whatever a test leaves there would show up in the next one.
        queued();
        Pasteboard::generalPasteboard()->setItems({});
    }

    // Each action gets a new uid and is added to the shared data source, which is where the
    // shipped actions find it. The tests compare by uid to tell which action was picked.
    static RefPtr<KPAction> stored(const char* name, const char* extensions)
    {
        auto action = KPAction::actionWithUid(UUID::createString(), name, nullptr, 0);
        action->setAcceptFileExtensions(extensions);
        KPActionDataSource::dataSource()->addAction(action, nullptr);
        return action;
    }
    // A failed load is recorded as a test failure here, but the function still returns what it
    // got, which may be null.
    static RefPtr<KPAction> shipped(const char* uid)
    {
        auto action = KPActionDataSource::dataSource()->loadSystemAction(String(uid) + ".action");
        EXPECT_TRUE(action && action->uid() == uid);
        return action;
    }
    // Serves the main loop until nothing is left to do, so that work posted there by the run has
    // reached the queue. The entries are taken out, so a second call returns only what was queued
    // since.
    static std::vector<RefPtr<KPActionPerformerQueueEntry>> queued()
    {
        while (RunLoop::main().runOnce()) { }
        return KPActionPerformer::actionPerformer()->queue().takeAllQueuedActions();
    }
    // A card of another kind of task gives an empty list, which then fails the comparison with the
    // expected names.
    static std::vector<String> offered(KPTaskPrompt& card)
    {
        std::vector<String> names;
        if (auto* task = dynamic_cast<KPTask_ChoiceV2*>(card.task().get())) {
            for (const Value& item : task->displayChoices()->items())
                names.push_back(item.as<KPChoice>()->displayName());
        }
        return names;
    }
    // Rows count from 0. A failed assertion here leaves only this function, so the test itself
    // goes on with the card unanswered. With ok false the row is still tapped first, and then
    // Cancel.
    static void pick(KPTaskPrompt& card, size_t row, bool ok = true)
    {
        auto* task = dynamic_cast<KPTask_ChoiceV2*>(card.task().get());
        ASSERT_TRUE(task && task->tableView());
        task->tableView()->tapRowAtIndexPath(IndexPath { 0, row });
        answerCard(card, {}, ok);
    }
    RefPtr<KPDataValueHolder> textFile()
    {
        std::filesystem::path path = m_root.path() / "notes.txt";
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the holder is made from the file's URL.
        std::ofstream(path) << "milk, eggs";
        auto holder = KPDataValueHolder::holderWithValue(Value(URL::fileURLWithPath(String(path.string()))));
        // Null if the holder made for the URL is of another type.
        return RefPtr<KPDataValueHolder>(dynamic_cast<KPDataValueHolder*>(holder.get()));
    }

protected:
    RefPtr<KPAction> m_notes, m_outline, m_photos;
};

} // namespace

TEST_F(OpenWith, AFileIsOfferedToTheActionsThatAcceptItAndGoesToThePickedOne)
{
    auto file = textFile();
    ASSERT_TRUE(file);
    scripted();
    auto run = startWithVariables(shipped("openWithAction"), { { "$openWithActionUserInfo", Value(file) } });
    RefPtr<KPTaskPrompt> card = readyCard(scripted());
    ASSERT_TRUE(card);
    EXPECT_EQ(offered(*card), (std::vector<String> { "Notes", "Outline" }));
    // The described lines number the rows from 1, while pick() counts from 0: row 1 below is "2.
    // Outline".
    auto content = KPTaskPromptContent::describe(*card->contentView());
    EXPECT_EQ(content.lines, (std::vector<String> { "1. Notes", "2. Outline" }));
    pick(*card, 1);
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(int64_t(run->result().outcome.result), 0);

    auto entries = queued();
    ASSERT_EQ(entries.size(), 1u);
    // The entry's action is checked for its type before its uid is read.
    auto* action = dynamic_cast<KPAction*>(entries[0]->action().get());
    ASSERT_TRUE(action);
    EXPECT_EQ(action->uid(), m_outline->uid());
    // Both names must lead to the very same holder that was passed in, so the pointers are
    // compared and not the contents.
    EXPECT_EQ(entries[0]->arguments()->get("$current").as<KPDataValueHolder>(), file.get());
    EXPECT_EQ(entries[0]->arguments()->get("action_in").as<KPDataValueHolder>(), file.get());
}

TEST_F(OpenWith, PasteReadsTheClipboardAsEachActionWould)
{
    // A pasteboard item maps a type identifier to bytes. Plain text is matched to the actions for
    // "txt", so Photos is not offered.
    auto text = [](const char* value) { return Dictionary::create({ { "public.utf8-plain-text", Data::create(std::string_view(value)) } }); };
    Pasteboard::generalPasteboard()->setItems({ text("one"), text("two") });
    scripted();
    auto run = startWithVariables(shipped("pasteWithAction"), {});
    RefPtr<KPTaskPrompt> card = readyCard(scripted());
    ASSERT_TRUE(card);
    EXPECT_EQ(offered(*card), (std::vector<String> { "Notes", "Outline" }));
    pick(*card, 0);
    ASSERT_TRUE(run->finish());

    auto entries = queued();
    ASSERT_EQ(entries.size(), 1u);
    auto* action = dynamic_cast<KPAction*>(entries[0]->action().get());
    ASSERT_TRUE(action);
    EXPECT_EQ(action->uid(), m_notes->uid());
    // With two items on the pasteboard "$current" is a list of both and not a single value.
    auto* values = entries[0]->arguments()->get("$current").as<Array>();
    ASSERT_TRUE(values);
    EXPECT_EQ(values->count(), 2u);
    EXPECT_EQ(entries[0]->arguments()->get("action_in"), entries[0]->arguments()->get("$current"));
}

// The inbox reader stands for its items; the picked action takes them and the inbox is emptied.
TEST_F(OpenWith, SharedItemsGoToThePickedActionAndLeaveTheInbox)
{
    std::filesystem::path inbox(KPSharedData::sharedDataFolder().utf8());
    // The fixtures are copied because the run empties the inbox. copy_file throws if a file of the
    // same name is already there.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(ORVEX_TEST_FIXTURES) / "inbox" / "images"))
        std::filesystem::copy_file(entry.path(), inbox / entry.path().filename());
    scripted();
    // The holder passed on is the inbox reader itself, not a list of files. The check on
    // "$current" below shows that the picked action gets the two pictures instead.
    auto run = startWithVariables(shipped("openWithAction"), { { "$openWithActionUserInfo", Value(KPSharedData::sharedData()) } });
    RefPtr<KPTaskPrompt> card = readyCard(scripted());
    ASSERT_TRUE(card);
    EXPECT_EQ(offered(*card), (std::vector<String> { "Photos" }));
    pick(*card, 0);
    ASSERT_TRUE(run->finish());

    auto entries = queued();
    ASSERT_EQ(entries.size(), 1u);
    auto* photos = entries[0]->arguments()->get("$current").as<Array>();
    ASSERT_TRUE(photos);
    EXPECT_EQ(photos->count(), 2u);
    EXPECT_TRUE(KPSharedData::sharedDataFiles().value_or(std::vector<String> { "?" }).empty());
    // The items keep their bytes once the inbox is gone.
    for (const Value& photo : photos->items()) {
        auto* holder = photo.as<KPDataValueHolder>();
        ASSERT_TRUE(holder && holder->data());
        EXPECT_GT(holder->data()->length(), 0u);
    }
}

// Nothing accepting the content gives 1, nobody to ask 1 and Cancel 2; none of them queues a run.
TEST_F(OpenWith, WithoutAPickNothingRuns)
{
    // A mail link matches none of the three stored actions, so the run ends without a card and
    // needs no answer.
    auto run = startWithVariables(shipped("openWithAction"), { { "$openWithActionUserInfo", Value(URL::create("mailto:someone@example.com")) } });
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(int64_t(run->result().outcome.result), 1);
    EXPECT_TRUE(queued().empty());

    // Only one action accepts a photo, and still nobody picked it.
    auto photo = KPDataValueHolder::holderWithValue(
        Value(URL::fileURLWithPath(String(ORVEX_TEST_FIXTURES "/inbox/images/blue.jpg"))));
    // No presenter is installed up to here, and the result depends on it. This run has to stay
    // ahead of the scripted() call below.
    run = startWithVariables(shipped("openWithAction"), { { "$openWithActionUserInfo", Value(photo) } });
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(int64_t(run->result().outcome.result), 1) << "nobody can be asked";
    EXPECT_TRUE(queued().empty());

    auto file = textFile();

    scripted();
    run = startWithVariables(shipped("openWithAction"), { { "$openWithActionUserInfo", Value(file) } });
    RefPtr<KPTaskPrompt> card = readyCard(scripted());
    ASSERT_TRUE(card);
    // A row is selected before Cancel is tapped, so the test also shows that a selection alone
    // queues nothing.
    pick(*card, 0, false);
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(int64_t(run->result().outcome.result), 2);
    EXPECT_TRUE(queued().empty());
}
