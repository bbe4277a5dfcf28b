/*
 * Posts notifications from one or more threads and checks who is told, in which order and on which
 * thread. A registration lasts as long as its observer handle, so the tests keep handles in locals
 * and end registrations by removing, overwriting or destroying them. Handlers run inside post on
 * the posting thread, whereas a memory warning is handed to the main loop. Several tests read
 * their results after a Thread's scope closes and count on its body having finished by then.
 */
#include "loop/ConditionWait.h"
#include "loop/RunLoop.h"
#include "loop/Thread.h"
#include "notify/MemoryWarningMonitor.h"
#include "notify/NotificationCenter.h"
#include "support/TestSupport.h"
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Orvex;
using namespace std::chrono_literals;

TEST(NotificationCenter, DeliversByNameAndObjectOnThePostersThread)
{
    auto center = NotificationCenter::create();
    auto object = Dictionary::create();
    std::vector<std::string> calls;
    // The returned handler copies who, since this parameter is gone by the time a post arrives,
    // but refers to calls. An entry reads like "object:changed:orvex.test.poster".
    auto record = [&](std::string who) {
        return [&calls, who](const Notification& n) {
            calls.push_back(who + ":" + n.name().utf8() + ":" + Thread::currentName().utf8());
        };
    };
    auto any = center->addObserver("changed", record("any"));
    auto forObject = center->addObserver("changed", record("object"), object);
    // This filter matches a String built separately for the post, so text is compared by content.
    // The Dictionary filter above is compared by identity and ignores an equal one.
    auto forText = center->addObserver("changed", record("text"), "widgetEnabled");
    auto other = center->addObserver("other", record("other"));

    center->post("changed", Dictionary::create()); // an equal but different object
    center->post("changed", String("widgetEnabled"));
    auto info = Dictionary::create({ { "key", 7 } });
    Value seenInfo;
    auto withInfo = center->addObserver("info", [&](const Notification& n) { seenInfo = n.userInfo()->get("key"); });
    {
        // The block ends the poster before calls is read, which is why the vector needs no lock.
        Thread poster("orvex.test.poster", [&] {
            center->post("changed", object);
            center->post("info", {}, info);
        });
    }
    EXPECT_EQ(calls,
        (std::vector<std::string> { "any:changed:" + Thread::currentName().utf8(),
            "any:changed:" + Thread::currentName().utf8(), "text:changed:" + Thread::currentName().utf8(),
            "any:changed:orvex.test.poster", "object:changed:orvex.test.poster" }));
    EXPECT_EQ(seenInfo, Value(7));

    calls.clear();
    forObject.remove();
    EXPECT_FALSE(forObject.isRegistered());
    {
        // The move takes the registration along, so it ends with this block. forText is still
        // registered, but its filter does not match the object posted next, which leaves calls
        // empty.
        auto moved = std::move(any);
    }
    center->post("changed", object);
    EXPECT_TRUE(calls.empty());
}

TEST(NotificationCenter, ObserversMayChangeTheCentreDuringDelivery)
{
    auto center = NotificationCenter::create();
    std::vector<std::string> calls;
    // Declared ahead of the handlers so that the first handler can capture these handles and
    // change them while it runs.
    NotificationObserver first, second, third, added;
    first = center->addObserver("n", [&](const Notification&) {
        calls.push_back("first");
        // Removal from inside the handler must not wait for the delivery it is part of. The
        // handler goes on using its captures afterwards, so it has to stay alive until it returns.
        first = NotificationObserver(); // drops its own registration while running
        third.remove();
        if (!added.isRegistered())
            added = center->addObserver("n", [&](const Notification&) { calls.push_back("added"); });
        center->post("nested");
    });
    second = center->addObserver("n", [&](const Notification&) { calls.push_back("second"); });
    third = center->addObserver("n", [&](const Notification&) { calls.push_back("third"); });
    auto nested = center->addObserver("nested", [&](const Notification&) { calls.push_back("nested"); });

    center->post("n");
    // The nested post is delivered in full before the outer one goes on to second. third was
    // removed before its turn, and added joined too late for the post under way.
    EXPECT_EQ(calls, (std::vector<std::string> { "first", "nested", "second" }));
    calls.clear();
    center->post("n");
    EXPECT_EQ(calls, (std::vector<std::string> { "second", "added" }));
}

TEST(NotificationCenter, ManyPostersAtOnce)
{
    auto center = NotificationCenter::create();
    constexpr int posters = 4;
    constexpr int postsEach = 2000;
    std::atomic<int> delivered { 0 };
    auto counter = center->addObserver("tick", [&](const Notification&) { ++delivered; });
    std::atomic<bool> done { false };
    std::atomic<int> churned { 0 };
    {
        // Observers come and go while the posts arrive.
        Thread churn("orvex.test.churn", [&] {
            while (!done) {
                auto transient = center->addObserver("tick", [&](const Notification&) { ++churned; });
                // Nothing posts "tock"; this observer only adds more registration changes under a
                // second name.
                auto other = center->addObserver("tock", [](const Notification&) {});
            }
        });
        std::vector<std::unique_ptr<Thread>> threads;
        for (int i = 0; i < posters; ++i) {
            threads.push_back(std::make_unique<Thread>("orvex.test.poster", [&] {
                for (int n = 0; n < postsEach; ++n)
                    center->post("tick");
            }));
        }
        // Clearing the vector ends the posters first, so the churn lasts through all their posts.
        // done has to be set before the block closes, or the churn thread would keep looping while
        // its destructor waits for it.
        threads.clear();
        done = true;
    }
    // Four posters with 2000 posts each must give exactly 8000 deliveries, none lost or doubled.
    // churned is not compared, as its count depends on timing.
    EXPECT_EQ(delivered, posters * postsEach);
}

TEST(NotificationCenter, RemovalWaitsForADeliveryUnderWayOnAnotherThread)
{
    auto center = NotificationCenter::create();
    ConditionWait entered, release;
    std::atomic<bool> handlerDone { false }, removed { false };
    auto observer = center->addObserver("slow", [&](const Notification&) {
        entered.resume();
        release.wait(5s);
        handlerDone = true;
    });
    Thread poster("orvex.test.poster", [&] { center->post("slow"); });
    // The remover may start only once the handler is running; otherwise the removal could come
    // first and there would be no delivery to wait for.
    ASSERT_EQ(entered.wait(5s), ConditionWait::Result::Resumed);
    Thread remover("orvex.test.remover", [&] {
        observer.remove();
        removed = true;
        EXPECT_TRUE(handlerDone);
    });
    // Gives the remover time to reach remove(). If it is slower than this, removed is still false
    // and the check holds.
    std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(removed);
    release.resume();
    remover.join();
    EXPECT_TRUE(removed);
}

// The kernel's memory pressure is watched where it can be: the system's by a privileged process, and a file
// that cannot be watched says why. Either way the monitor stops at once when it goes. A warning reaches the
// observers on the main loop.
TEST(MemoryWarningMonitor, WatchesWhereItCanAndPostsOnTheMainLoop)
{
    {
        MemoryWarningMonitor missing("/nonexistent/memory.pressure");
        EXPECT_FALSE(missing.isWatching());
        EXPECT_TRUE(missing.failure().contains("/nonexistent/memory.pressure")) << missing.failure().utf8();
    }
    {
        MemoryWarningMonitor system;
        if (geteuid() == 0 && std::filesystem::exists("/proc/pressure/memory"))
            EXPECT_TRUE(system.isWatching()) << system.failure().utf8();
        else
            EXPECT_TRUE(system.isWatching() || !system.failure().isNull());
    }

    // A plain int is enough because the handler and the checks both run on the main thread.
    int warnings = 0;
    auto observer
        = NotificationCenter::defaultCenter().addObserver(MemoryWarningMonitor::notification, [&](const Notification&) {
              EXPECT_TRUE(RunLoop::isMainThread());
              ++warnings;
          });
    // The join makes the check for zero meaningful: a handler called directly by the poster would
    // already have counted.
    std::thread([] { MemoryWarningMonitor::postWarning(); }).join();
    EXPECT_EQ(warnings, 0) << "told on the main loop, not on the poster's thread";
    // Delivery needs the main loop to turn, and nothing else runs it here. The wait ends as soon
    // as the warning arrives, or after five seconds.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return warnings == 1; }, 5s));
}
