#include "ContextTestSupport.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "fs/FileSystem.h"
#include <chrono>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

using namespace Orvex;

namespace {

constexpr const char* childVariable = "ORVEX_VARIABLES_TEST_CHILD";
constexpr int rounds = 30;

String goFile()
{
    return String(std::getenv("ORVEX_HOME")) + "/go";
}

// A child: a process of its own on the same data root. It loads the system scope once, waits for the
// signal to start, then runs workflows that each assign one "s:" variable of its own and end.
int runChild(const std::string& task)
{
    std::istringstream arguments(task);
    std::string prefix;
    arguments >> prefix;
    auto system = KPSystemActionContext::instance();
    for (int wait = 0; !FileSystem::fileExists(goFile()); ++wait) {
        if (wait > 3000)
            return 20;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int round = 0; round < rounds; ++round) {
        auto run = make<KPRuntimeActionContext>();
        run->setParentContext(system);
        run->setValueForVariable(String(prefix) + String::number(int64_t(round)), round);
        run->setValueForVariable(String(prefix) + "last", round);
        run->performEnded();
    }
    return 0;
}

const bool s_isChild = [] {
    if (const char* task = std::getenv(childVariable))
        std::exit(runChild(task));
    return false;
}();

class TwoProcesses : public ContextTest::DataRootTest { };

} // namespace

// Two processes change different system variables at the same time, each from the copy it loaded at its
// start; every change of both survives, because each writes only the names it changed.
TEST_F(TwoProcesses, DifferentSystemVariablesChangedAtOnceAllSurvive)
{
    KPSystemActionContext::instance()->setValueForVariable("s:before", "kept");
    KPSystemActionContext::instance()->performEnded();

    pid_t first = OrvexTest::spawnSelf("variables-writer-a", childVariable, "s:a");
    pid_t second = OrvexTest::spawnSelf("variables-writer-b", childVariable, "s:b");
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    FileSystem::writeAtomically(goFile(), std::string_view("go"));
    EXPECT_EQ(OrvexTest::waitForExit(first), 0);
    EXPECT_EQ(OrvexTest::waitForExit(second), 0);

    KPSystemActionContext::reset();
    auto system = KPSystemActionContext::instance();
    for (const char* prefix : { "s:a", "s:b" }) {
        for (int round = 0; round < rounds; ++round) {
            String name = String(prefix) + String::number(int64_t(round));
            SCOPED_TRACE(name.utf8());
            EXPECT_EQ(system->valueForVariable(name), Value(round));
        }
        EXPECT_EQ(system->valueForVariable(String(prefix) + "last"), Value(rounds - 1));
    }
    EXPECT_EQ(system->valueForVariable("s:before"), Value("kept"));
}
