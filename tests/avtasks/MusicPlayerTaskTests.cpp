/*
 * Checks the tasks that queue, control, inspect and choose music against a player that records its
 * calls. The fixture writes a library of three songs and installs the player, and each test runs
 * its tasks through runMediaTask or runMediaTasks and then looks at the outcome and the player.
 * The fake still passes each recorded call on to QueueMusicPlayer, so its queue and playback state
 * can be checked as well. Runs that need the main loop while a task is working go on a thread of
 * their own.
 */
#include "avtasks/MediaTaskTestSupport.h"
#include "loop/RunLoop.h"
#include "media/MediaLibrary.h"
#include "media/MusicPlayer.h"
#include "tasks/flow/KPTask_Case.h"
#include "tasks/flow/KPTask_Switch.h"
#include "tasks/media/KPTask_ChooseMediaToPlay.h"
#include "tasks/media/KPTask_ControlMediaPlayback.h"
#include "tasks/media/KPTask_GetNowPlayingItem.h"
#include "tasks/media/KPTask_GetPlaybackState.h"
#include "tasks/media/KPTask_MediaQuery.h"
#include "tasks/media/KPTask_PlayMediaItems.h"
#include "engine/KPTasks.h"
#include "text/AttributedString.h"
#include "utilities/KPMediaItemCollectionValueHolder.h"
#include "utilities/KPMediaItemValueHolder.h"
#include "utilities/KPMediaQuery.h"
#include <chrono>

using namespace Orvex;
using namespace OrvexTest;
using namespace MediaTaskTest;

namespace {

// The player the tasks drive, recording each call and whether it came on the main thread.
class FakeMusicPlayer final : public QueueMusicPlayer {
public:
    // Like the other overrides, this notes the call first and then lets the base class act, so
    // queue, state and shuffle mode behave as they do without the recording.
    void setQueue(RefPtr<MediaQuery> query) override
    {
        note("queue query");
        // Copied before the move below, which leaves `query` empty.
        queuedQuery = query;
        QueueMusicPlayer::setQueue(std::move(query));
    }
    void setQueue(RefPtr<MediaItemCollection> collection) override
    {
        note("queue collection");
        queuedCollection = collection;
        QueueMusicPlayer::setQueue(std::move(collection));
    }
    void setShuffleMode(int64_t mode) override
    {
        note("shuffle " + std::to_string(mode));
        QueueMusicPlayer::setShuffleMode(mode);
    }
    void play() override
    {
        note("play");
        QueueMusicPlayer::play();
    }
    void skipToBeginning() override
    {
        note("beginning");
        QueueMusicPlayer::skipToBeginning();
    }
    void skipToNextItem() override
    {
        note("next");
        QueueMusicPlayer::skipToNextItem();
    }

    std::vector<std::string> calls;
    // Sticky: a single call from another thread sets it, and later calls on the main thread do not
    // clear it.
    bool offMainThread { false };
    RefPtr<MediaQuery> queuedQuery;
    RefPtr<MediaItemCollection> queuedCollection;

private:
    // Records the name, thread and time of a call. The overrides call it before the base class, so
    // `calls` keeps the order in which the tasks made them.
    void note(std::string call)
    {
        offMainThread = offMainThread || !RunLoop::isMainThread();
        calls.push_back(std::move(call));
        callTimes.push_back(std::chrono::steady_clock::now());
    }

public:
    // Gets one entry per note(), so it lines up with `calls` only as long as the two are cleared
    // together.
    std::vector<std::chrono::steady_clock::time_point> callTimes;
};

class MusicPlayerTaskTest : public FlowTest {
public:
    MusicPlayerTaskTest()
    {
        // The songs must be on disk before a test looks them up with songTitled().
        writeMusicLibrary(m_root.path());
        MusicPlayer::install(player);
    }
    // Takes the fake out again, so that it does not stay installed beyond its test.
    ~MusicPlayerTaskTest() override { MusicPlayer::install(nullptr); }

    static std::vector<String> titles(const std::vector<RefPtr<MediaItem>>& items)
    {
        std::vector<String> out;
        for (const auto& item : items)
            out.push_back(item->title());
        return out;
    }

    RefPtr<FakeMusicPlayer> player { make<FakeMusicPlayer>() };
};

// Type 2 with an artist filter; the tests expect it to yield that artist's songs.
RefPtr<KPMediaQuery> songsQuery(const char* artist)
{
    auto query = make<KPMediaQuery>();
    query->setMediaQueryType(2);
    query->setFilter(Dictionary::create({ { "artist", artist } }));
    return query;
}

} // namespace

// What each kind of input queues; the player is only ever called on the main thread.
TEST_F(MusicPlayerTaskTest, PlayMediaItemsQueuesByTheKindOfInput)
{
    auto beams = songsQuery("The Beams");
    // Fjord before Aurora, the reverse of what the query for the same artist gives, so the test
    // can tell that a collection keeps its own order.
    auto collection = MediaItemCollection::create({ songTitled("Fjord"), songTitled("Aurora") }, MediaGrouping::Title, 0);
    struct Case {
        const char* name;
        Value input;
        std::vector<String> queued;
    };
    // In an array the first query wins and the second is ignored, while texts around a media item
    // are passed over.
    const Case cases[] = {
        { "media query", Value(songsQuery("Nora Lind")), { "Aurora", "Fjord" } },
        { "collection holder", Value(KPMediaItemCollectionValueHolder::holderWithMediaItemCollection(collection)), { "Fjord", "Aurora" } },
        { "two queries play the first", Value(Array::create({ Value(beams), Value(songsQuery("Nora Lind")) })), { "Sunny" } },
        { "texts and one item", Value(Array::create({ Value(String("x")), Value(KPMediaItemValueHolder::holderWithMediaItem(songTitled("Sunny"))), Value(String("y")) })), { "Sunny" } },
        { "one item", Value(KPMediaItemValueHolder::holderWithMediaItem(songTitled("Fjord"))), { "Fjord" } },
    };
    for (const auto& test : cases) {
        // The player is shared by all rows. Both lists are cleared so that the checks, and the
        // timing after the loop, see one run only.
        player->calls.clear();
        player->callTimes.clear();
        auto task = KPTask::newTask<KPTask_PlayMediaItems>(1);
        // Run on another thread, since otherwise the check for calls off the main thread could not
        // fail.
        auto outcome = runMediaTask(task, test.input, nullptr, true);
        EXPECT_EQ(outcome.result, 0) << test.name;
        EXPECT_EQ(titles(player->queue()), test.queued) << test.name;
        ASSERT_FALSE(player->calls.empty()) << test.name;
        // Playing has to come last: the queue and the shuffle mode are in place by then.
        EXPECT_EQ(player->calls.back(), "play") << test.name;
        EXPECT_EQ(player->playbackState(), MusicPlayer::Playing) << test.name;
    }
    EXPECT_FALSE(player->offMainThread);
    // The main thread does not pause between queueing and playing.
    ASSERT_GE(player->callTimes.size(), 2u);
    // Covers the last row only, from its first recorded call to its play().
    EXPECT_LT(player->callTimes.back() - player->callTimes.front(), std::chrono::milliseconds(100));
}

// Nothing playable: a mandatory task fails with its message; an optional one plays the current queue.
TEST_F(MusicPlayerTaskTest, NothingToPlay)
{
    // The text is no media item, so both runs below find nothing in their input; only the
    // mandatory flag differs.
    auto mandatoryTask = KPTask::newTask<KPTask_PlayMediaItems>(1);
    mandatoryTask->setMandatory(true);
    auto failed = runMediaTask(mandatoryTask, Value(String("no song here")));
    EXPECT_EQ(failed.result, 1);
    EXPECT_EQ(failed.failMessage, "There're no items to play");
    EXPECT_TRUE(player->calls.empty());

    auto optional = KPTask::newTask<KPTask_PlayMediaItems>(1);
    auto played = runMediaTask(optional, Value(String("no song here")));
    EXPECT_EQ(played.result, 0);
    // No queue call appears, so whatever was queued before stays, and the shuffle mode is still
    // set, here to its default of 0.
    EXPECT_EQ(player->calls, (std::vector<std::string> { "shuffle 0", "play" }));
}

TEST_F(MusicPlayerTaskTest, ShuffleModeVariable)
{
    struct Case {
        Value variable;
        int64_t expected;
    };
    // The task's own mode is 3. "2" overrides it, "4" and "-1" lie outside the range and leave it,
    // and "Songs" is no number and counts as 0. The unset row comes after the one that left the
    // player at 0, so its 3 cannot be a leftover.
    for (const Case& test : { Case { Value(String("2")), 2 }, Case { Value(String("4")), 3 }, Case { Value(String("-1")), 3 },
             Case { Value(String("Songs")), 0 }, Case { Value(), 3 } }) {
        auto task = KPTask::newTask<KPTask_PlayMediaItems>(1);
        task->setShuffleMode(3);
        task->setShuffleModeVariable("mode");
        auto variables = Dictionary::create();
        if (test.variable)
            variables->set(Value(String("mode")), test.variable);
        runMediaTask(task, Value(songsQuery("Nora Lind")), variables);
        EXPECT_EQ(player->shuffleMode(), test.expected) << test.variable.description().utf8();
    }
    auto task = KPTask::newTask<KPTask_PlayMediaItems>(1);
    task->setLocalInVariable("songs");
    task->setShuffleMode(2);
    // With no shuffle variable the description names the mode itself, and mode 2 reads "Shuffle
    // Songs".
    EXPECT_EQ(task->attributedDescription()->string(), "Play songs media items. Shuffle mode is Shuffle Songs");
}

// The call goes to the main loop and the task returns without waiting for it.
TEST_F(MusicPlayerTaskTest, ControlMediaPlaybackReturnsBeforeThePlayerActs)
{
    auto task = KPTask::newTask<KPTask_ControlMediaPlayback>(1);
    task->setMediaPlayerAction(5);
    EXPECT_EQ(task->displayTitle(), "Beginning");
    EXPECT_EQ(KPTask_ControlMediaPlayback::mediaPlayerActionIconName(task->mediaPlayerAction()), "skip-back");
    EXPECT_EQ(task->attributedDescription()->string(), "Play current item from the beginning");
    auto outcome = runMediaTask(task);
    EXPECT_EQ(outcome.result, 0);
    // The run took place on this thread, and the call it posted is still waiting for the main
    // loop, which the next line serves.
    EXPECT_TRUE(player->calls.empty());
    EXPECT_TRUE(runLoopUntil(RunLoop::main(), [&] { return !player->calls.empty(); }));
    EXPECT_EQ(player->calls, (std::vector<std::string> { "beginning" }));

    // Emptied so that the wait below cannot be satisfied by the call from the first run.
    player->calls.clear();
    auto byVariable = KPTask::newTask<KPTask_ControlMediaPlayback>(1);
    byVariable->setMediaPlayerActionVariable("what");
    // The description shows the variable's name with the label of the action set on the task, here
    // the default "Stop".
    EXPECT_EQ(byVariable->attributedDescription()->string(), "Do what=\"Stop\" action");
    // The variable holds a number as text; "3" selects the next item and takes precedence over the
    // task's own action.
    runMediaTask(byVariable, {}, Dictionary::create({ { "what", "3" } }));
    EXPECT_TRUE(runLoopUntil(RunLoop::main(), [&] { return !player->calls.empty(); }));
    EXPECT_EQ(player->calls, (std::vector<std::string> { "next" }));
}

// The first half reads the state in the same action that starts the music; the second checks the
// cases made for the editor.
TEST_F(MusicPlayerTaskTest, PlaybackStateAndItsSwitch)
{
    auto play = KPTask::newTask<KPTask_PlayMediaItems>(1);
    play->setLocalInVariable("songs");
    // The state task stores its answer in "result", the variable from which runMediaTasks takes
    // the outcome.
    auto state = KPTask::newTask<KPTask_GetPlaybackState>(1);
    state->setLocalOutVariable("result");
    auto outcome = runMediaTasks({ play, state }, Dictionary::create({ { "songs", Value(songsQuery("Nora Lind")) } }));
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.value.longLongValue(), MusicPlayer::Playing);

    // The editor keeps a SWITCH after the task with a case for each state.
    auto editing = KPTask::newTask<KPTask_GetPlaybackState>(1);
    EXPECT_TRUE(editing->needAddSwitchToHandleResult());
    auto action = FlowTest::makeAction({ editing });
    EXPECT_TRUE(editing->updateOrCreateRelatedTasks());
    auto tasks = action->runtimeTasks()->tasks();
    ASSERT_EQ(tasks->count(), 2u);
    auto* made = tasks->items()[1].as<KPTask_Switch>();
    ASSERT_TRUE(made);
    // No output variable was set on this task, so the switch works on "input".
    EXPECT_EQ(made->localInVariable(), "input");
    std::vector<String> cases;
    // Joining value and label lets one comparison check both, together with the order and the
    // number of cases.
    for (const auto& member : made->cases())
        cases.push_back(member->expression() + "|" + member->comment());
    EXPECT_EQ(cases, (std::vector<String> { "0|Stopped", "1|Playing", "2|Paused", "3|Interrupted", "4|Seeking Forward", "5|Seeking Backward" }));
}

TEST_F(MusicPlayerTaskTest, NowPlayingItem)
{
    // Nothing playing: an optional task clears its output and succeeds, a mandatory one fails.
    auto optional = KPTask::newTask<KPTask_GetNowPlayingItem>(1);
    // The output starts with a value, so an empty result shows that the task cleared it and did
    // not merely leave it alone.
    auto cleared = runMediaTask(optional, {}, Dictionary::create({ { "result", "stale" } }));
    EXPECT_EQ(cleared.result, 0);
    EXPECT_FALSE(cleared.value);
    auto mandatoryTask = KPTask::newTask<KPTask_GetNowPlayingItem>(1);
    mandatoryTask->setMandatory(true);
    auto failed = runMediaTask(mandatoryTask);
    EXPECT_EQ(failed.result, 1);
    EXPECT_EQ(failed.failMessage, "There's no currently playing item");

    // Driven directly, without a task, so that the state is fixed before the task under test asks
    // for it.
    player->setQueue(MediaItemCollection::create({ songTitled("Sunny") }, MediaGrouping::Title, 0));
    player->play();
    auto playing = runMediaTask(KPTask::newTask<KPTask_GetNowPlayingItem>(1));
    auto* holder = playing.value.as<KPMediaItemValueHolder>();
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->mediaItem()->title(), "Sunny");
}

// The songs are listed by number in the prompt and the numbers typed pick them, in order, each once.
TEST_F(MusicPlayerTaskTest, ChooseMediaPicksSongsByNumber)
{
    // Numbers count from 1 in this order: 1 is Aurora, 2 is Fjord, 3 is Sunny.
    std::vector<RefPtr<MediaItem>> songs { songTitled("Aurora"), songTitled("Fjord"), songTitled("Sunny") };
    struct Case {
        const char* typed;
        std::vector<String> picked;
    };
    // In "2 2 9 0 x1" the first 2 picks Fjord, the repeated one is dropped, 9 and 0 lie outside 1
    // to 3, and the 1 after the x picks Aurora. A number too large for 64 bits picks nothing.
    for (const Case& test : { Case { "3, 1", { "Sunny", "Aurora" } }, Case { "2 2 9 0 x1", { "Fjord", "Aurora" } },
             Case { "99999999999999999999", {} }, Case { "", {} } })
        EXPECT_EQ(titles(KPTask_ChooseMediaToPlay::pickedSongs(test.typed, songs)), test.picked) << test.typed;

    // The answer has to be in place before the run, because the prompt comes up while the task is
    // working.
    scripted().answerPrompt(true, { "3, 1" });
    auto task = KPTask::newTask<KPTask_ChooseMediaToPlay>(1);
    // On a thread of its own, so that the main loop can show the prompt while the task waits for
    // the answer.
    auto picked = runMediaTask(task, {}, nullptr, true);
    EXPECT_EQ(picked.result, 0);
    auto* holder = picked.value.as<KPMediaItemCollectionValueHolder>();
    ASSERT_TRUE(holder);
    ASSERT_TRUE(holder->mediaItemCollection());
    EXPECT_EQ(titles(holder->mediaItemCollection()->itemList()), (std::vector<String> { "Sunny", "Aurora" }));

    // Its output goes straight to Play Media Items.
    auto play = KPTask::newTask<KPTask_PlayMediaItems>(1);
    // The output of one run becomes the input of the next, and the order picked must survive into
    // the player's queue.
    runMediaTask(play, picked.value);
    EXPECT_EQ(titles(player->queue()), (std::vector<String> { "Sunny", "Aurora" }));
}

// A cancelled picker: an optional task succeeds with its output as it was, whatever an earlier task
// ended with; a mandatory one fails with its message.
TEST_F(MusicPlayerTaskTest, ChooseMediaCancelled)
{
    scripted().answerPrompt(false);
    auto failing = FlowProbe::create("earlier", 1);
    // Without this the action would stop at the failed probe and the picker would never be
    // reached.
    failing->setStopActionOnFail(false);
    auto optional = KPTask::newTask<KPTask_ChooseMediaToPlay>(1);
    optional->setLocalOutVariable("result");
    // The probe ended with 1, so a 0 here is the picker's own result and not one carried over. The
    // value "kept" must come through unchanged, unlike with the now playing task, which clears its
    // output.
    auto outcome = runMediaTasks({ failing, optional }, Dictionary::create({ { "result", "kept" } }), true);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.value.description(), "kept");

    scripted().answerPrompt(false);
    scripted().answerPrompt(true);
    auto mandatoryTask = KPTask::newTask<KPTask_ChooseMediaToPlay>(1);
    mandatoryTask->setMandatory(true);
    auto failed = runMediaTask(mandatoryTask, {}, nullptr, true);
    EXPECT_EQ(failed.result, 1);
    EXPECT_EQ(failed.failMessage, "No media items are chosen");
}
