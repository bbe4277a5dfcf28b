#include "reminders/KPRemindersStoreQueue.h"
#include "support/TestSupport.h"
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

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
