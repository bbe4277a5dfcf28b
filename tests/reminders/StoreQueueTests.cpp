#include "reminders/KPRemindersStoreQueue.h"
#include "support/TestSupport.h"
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

// A process that exits while a listing runs waits for that listing and runs none of the work queued
// behind it: otherwise the work would go on while the process destroys the objects it reads.
TEST(StoreQueue, TheProcessExitWaitsForTheWorkUnderWayAndDropsTheRest)
{
    OrvexTest::TemporaryDirectory folder;
    std::string log = (folder.path() / "log").string();
    EXPECT_EXIT(
        {
            static std::atomic<bool> started { false };
            // Outlives main, as the data source's queue does.
            static auto* queue = new KPRemindersStoreQueue;
            queue->post([log] {
                started = true;
                // Long enough that an exit which does not wait ends the process first.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                std::ofstream(log, std::ios::app) << "first ";
            });
            queue->post([log] { std::ofstream(log, std::ios::app) << "second "; });
            auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!started && std::chrono::steady_clock::now() < limit)
                std::this_thread::yield();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(readAll(log), "first ");
}

// The exit drops the work queued behind the piece under way even when that work holds the last
// reference to the queue's owner, whose end stops the queue under the lock that the exit takes to drop
// the work.
TEST(StoreQueue, TheProcessExitDropsWorkThatHoldsTheQueuesOwner)
{
    // The process that exits is this program started again, which holds no queue of another test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // An exit that waits for ever is ended here, and the test fails.
            alarm(30);
            struct Owner {
                KPRemindersStoreQueue queue;
            };
            static std::atomic<bool> started { false };
            auto owner = std::make_shared<Owner>();
            std::weak_ptr<Owner> weakOwner = owner;
            // Until the exit refuses more, the piece under way queues work that holds the owner.
            owner->queue.post([weakOwner] {
                started = true;
                while (auto held = weakOwner.lock()) {
                    if (!held->queue.post([held] { }))
                        break;
                }
            });
            owner->queue.post([owner] { });
            // From here on only the queued work holds the owner.
            owner = nullptr;
            OrvexTest::waitUntil([] { return started.load(); });
            std::exit(started ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}
