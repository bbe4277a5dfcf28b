/*
 * Checks two helpers of the chat: a queue that gives activities their turn one at a time, and a
 * cache of scaled-down thumbnails. For the queue, perform blocks, finish blocks and delegate calls
 * write to one list of lines, so a single comparison fixes their order. For the cache, the
 * delegate counts how often each picture is asked for, which tells a kept thumbnail from one made
 * again. Both hold their delegate without keeping it alive, and the tests drop it on purpose.
 */
#include "chat/KPActivityQueue.h"
#include "chat/KPChatConversation.h"
#include "chat/KPThumbnailImageCache.h"
#include "image/Image.h"
#include "loop/Thread.h"
#include "runtime/Color.h"
#include "utilities/UIImageExtended.h"
#include <atomic>
#include <gtest/gtest.h>
#include <map>

using namespace Orvex;

namespace {

// Writes what happens to one shared log.
class Journal final : public Object, public KPActivityQueueDelegate {
public:
    // Delegate calls are logged as "told …" and the blocks without it, so the log shows which of
    // the two comes first.
    void activityQueueActivityStarted(KPActivityQueue&, KPActivity& activity) override { lines.push_back("told start " + activity.uid().utf8()); }
    void activityQueueActivityFinished(KPActivityQueue&, KPActivity& activity) override { lines.push_back("told finish " + activity.uid().utf8()); }
    RefPtr<KPActivity> activity(const char* name)
    {
        // Copied because the blocks run later than this call. They also hold a bare `this`, so the
        // journal has to outlive the activities it makes.
        std::string uid = name;
        return KPActivity::activityWithPerformBlock([this, uid](const RefPtr<Object>& target) { lines.push_back("start " + uid + (target ? " with target" : "")); },
            [this, uid](const RefPtr<Object>&) { lines.push_back("finish " + uid); }, String(name));
    }
    std::vector<std::string> lines;
};

} // namespace

TEST(ActivityQueue, ActivitiesRunOneAfterAnotherAndOnlyTheirOwnFinishEndsThem)
{
    // Any object would do as the target. The queue doesn't keep it alive, which the end of the
    // test relies on.
    RefPtr<Object> owner = make<KPChatConversation>();
    auto queue = KPActivityQueue::queueWithTarget(owner.get());
    auto journal = make<Journal>();
    queue->setDelegate(journal.get());
    queue->finishActivity();
    EXPECT_TRUE(journal->lines.empty()) << "finishing an empty queue does nothing";

    auto a = journal->activity("A");
    auto b = journal->activity("B");
    auto c = journal->activity("C");
    // With nothing ahead of it, A starts during this call; B and C only line up. The count of 3
    // therefore includes the running activity.
    queue->queueActivity(a);
    queue->queueActivity(b);
    queue->queueActivity(c);
    EXPECT_EQ(queue->count(), 3u);
    EXPECT_EQ(queue->currentActivity(), a);
    // A late or repeated finish of a turn that is over never ends the one running now.
    EXPECT_TRUE(queue->finishActivity(*a));
    EXPECT_FALSE(queue->finishActivity(*a));
    EXPECT_FALSE(queue->finishActivity(*c)) << "not running yet";
    EXPECT_EQ(queue->currentActivity(), b);
    // Without an argument the call ends whichever activity is current, here B. That starts C, so
    // C's own finish is accepted on the next line after being refused before.
    queue->finishActivity();
    EXPECT_TRUE(queue->finishActivity(*c));
    EXPECT_EQ(queue->count(), 0u);
    // Each turn goes: delegate told, perform block, finish block, delegate told. The next activity
    // starts only after all four.
    EXPECT_EQ(journal->lines, (std::vector<std::string> { "told start A", "start A with target", "finish A", "told finish A", "told start B",
                                  "start B with target", "finish B", "told finish B", "told start C", "start C with target", "finish C", "told finish C" }));

    // Once the target and the delegate are gone the blocks get nothing and nobody is told.
    journal->lines.clear();
    // Drops the last reference to the target. The journal is still the delegate here, so only
    // "with target" disappears from the lines.
    owner = nullptr;
    queue->queueActivity(journal->activity("D"));
    queue->finishActivity();
    EXPECT_EQ(journal->lines, (std::vector<std::string> { "told start D", "start D", "finish D", "told finish D" }));
    Journal* kept = journal.get();
    auto detached = make<Journal>();
    queue->setDelegate(detached.get());
    detached = nullptr;
    queue->queueActivity(kept->activity("E"));
    queue->finishActivity();
    // A living delegate would have added "told finish E" after this line.
    EXPECT_EQ(kept->lines.back(), "finish E");
}

TEST(ActivityQueue, BlocksMayQueueAndFinishAndAnActivityWithoutAPerformBlockWaits)
{
    auto queue = KPActivityQueue::queueWithTarget(nullptr);
    std::vector<std::string> lines;
    // The first one finishes itself at once and queues another from its finish block.
    RefPtr<KPActivity> self;
    // `self` is declared before it is assigned so that the block can capture it by reference and
    // name its own activity when it runs.
    self = KPActivity::activityWithPerformBlock([&](const RefPtr<Object>&) {
        lines.push_back("self");
        queue->finishActivity(*self);
    }, [&](const RefPtr<Object>&) {
        queue->queueActivity(KPActivity::activityWithPerformBlock([&](const RefPtr<Object>&) { lines.push_back("queued by finish"); }, {}, "late"));
    }, "self");
    // With no perform block it becomes current and stays so until someone finishes it, holding up
    // what is queued behind.
    auto waiting = KPActivity::activityWithPerformBlock({}, [&](const RefPtr<Object>&) { lines.push_back("waiting finished"); }, "waiting");
    queue->queueActivity(waiting);
    queue->queueActivity(self);
    EXPECT_TRUE(lines.empty()) << "nothing starts behind an activity without a perform block";
    // One call sets off the whole chain: "waiting" ends, "self" starts and finishes itself inside
    // its perform block, and its finish block queues "late", which starts at once. Nobody finishes
    // "late", so the count stays at 1.
    queue->finishActivity();
    EXPECT_EQ(lines, (std::vector<std::string> { "waiting finished", "self", "queued by finish" }));
    EXPECT_EQ(queue->count(), 1u);
    EXPECT_EQ(queue->currentActivity()->uid(), String("late"));
}

TEST(ActivityQueue, ActivitiesQueuedFromManyThreadsEachRunOnce)
{
    auto queue = KPActivityQueue::queueWithTarget(nullptr);
    std::atomic<int> started { 0 };
    std::atomic<int> finished { 0 };
    std::vector<std::unique_ptr<Thread>> threads;
    for (int t = 0; t < 4; ++t) {
        threads.push_back(std::make_unique<Thread>("activities", [&] {
            for (int i = 0; i < 50; ++i) {
                queue->queueActivity(KPActivity::activityWithPerformBlock([&](const RefPtr<Object>&) { ++started; },
                    [&](const RefPtr<Object>&) { ++finished; }, "x"));
                // May end another thread's activity. Each thread queues one before each finish, so
                // no finish meets an empty queue, and 4 × 50 activities give 200 starts and 200
                // finishes.
                queue->finishActivity();
            }
        }));
    }
    for (auto& thread : threads)
        thread->join();
    EXPECT_EQ(started.load(), 200);
    EXPECT_EQ(finished.load(), 200);
    EXPECT_EQ(queue->count(), 0u);
}

namespace {

class PictureSource final : public Object, public KPThumbnailImageCacheDelegate {
public:
    RefPtr<Image> thumbnailImageCacheImageForValue(KPThumbnailImageCache&, const Value& value) override
    {
        // Counted before the lookup, so requests for a missing picture count too.
        ++asked[value.description().utf8()];
        auto found = pictures.find(value.description().utf8());
        return found == pictures.end() ? nullptr : found->second;
    }
    Value thumbnailImageCacheKeyForValue(KPThumbnailImageCache&, const Value& value) override
    {
        // A nil key marks a value whose thumbnail can't be kept.
        return value.description().startsWith("unkeyed") ? Value() : value;
    }
    std::map<std::string, RefPtr<Image>> pictures;
    std::map<std::string, int> asked;
};

} // namespace

TEST(ThumbnailCache, KeepsTheRecentThumbnailsScaledIntoItsSquare)
{
    auto source = make<PictureSource>();
    for (const char* name : { "a", "b", "c", "unkeyed" })
        source->pictures[name] = UIImageExtended::imageWithColor(*Color::create(1, 0, 0, 1), { 400, 200 });
    source->pictures["small"] = UIImageExtended::imageWithColor(*Color::create(0, 0, 1, 1), { 20, 10 });
    auto cache = make<KPThumbnailImageCache>();
    cache->setDelegate(source.get());
    cache->setCacheSize(2);
    // The longer side is brought down to 100: 400 × 200 shrinks by a factor of 4 to 100 × 50,
    // while 20 × 10 already fits and isn't enlarged.
    cache->setDimension(100);

    RefPtr<Image> a = cache->thumbnailForValue(Value("a"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size().width, 100);
    EXPECT_EQ(a->size().height, 50);
    EXPECT_EQ(cache->thumbnailForValue(Value("small"))->size().width, 20) << "a small picture keeps its size";
    // This hit also makes "a" more recent than "small", so adding "b" to a cache of two pushes out
    // "small".
    EXPECT_EQ(cache->thumbnailForValue(Value("a")), a) << "kept";
    cache->thumbnailForValue(Value("b"));
    // "small" was the least recently used of the two kept.
    EXPECT_EQ(cache->keys(), (std::vector<Value> { Value("a"), Value("b") }));
    EXPECT_EQ(source->asked["a"], 1);

    cache->thumbnailForValue(Value("unkeyed"));
    cache->thumbnailForValue(Value("unkeyed"));
    EXPECT_EQ(source->asked["unkeyed"], 2) << "without a key nothing is kept";
    EXPECT_FALSE(cache->thumbnailForValue(Value("missing")));
    cache->thumbnailForValue(Value("missing"));
    EXPECT_EQ(source->asked["missing"], 2) << "no picture is asked for again";
    EXPECT_EQ(cache->keys().size(), 2u);

    // Without its delegate the cache gives nothing.
    source = nullptr;
    // The source had a picture for "c", so the empty answer comes from the lost delegate and not
    // from a missing picture.
    EXPECT_FALSE(cache->thumbnailForValue(Value("c")));
}
