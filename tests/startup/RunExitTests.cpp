#include "StartupTestSupport.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>
#include <string>

using OrvexTest::shellQuoted;

// `orvex run` returns once the run thread has let the run go: exiting while it was still finishing the
// run (the scheduler, the store, the logs) tore down what that thread used, and one run in about ten
// ended in a crash on a busy machine. Many runs at once make that moment likely.
TEST(HostRunExit, ManyRunsAtOnceAllEndCleanly)
{
    OrvexTest::TemporaryDirectory folder;
    constexpr int runs = 32;
    std::string script = "for i in $(seq " + std::to_string(runs)
        + "); do ( home=" + shellQuoted(folder.path().string())
        + "/$i; mkdir -p \"$home\"; env -u DISPLAY -u WAYLAND_DISPLAY ORVEX_HOME=\"$home\" "
        + shellQuoted(ORVEX_HOST_PROGRAM)
        + " run squares >\"$home/out\" 2>&1; echo \"exit=$?\" >>\"$home/out\" ) & done; wait; cat "
        + shellQuoted(folder.path().string()) + "/*/out";
    std::string output = OrvexTest::commandOutput("bash -c " + shellQuoted(script));
    size_t clean = 0;
    for (size_t at = output.find("exit=0"); at != std::string::npos; at = output.find("exit=0", at + 1))
        ++clean;
    EXPECT_EQ(clean, size_t(runs)) << output;
    size_t results = 0;
    for (size_t at = output.find("add up to 55"); at != std::string::npos; at = output.find("add up to 55", at + 1))
        ++results;
    EXPECT_EQ(results, size_t(runs));
}
