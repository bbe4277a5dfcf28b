/*
 * Runs the built program as a process of its own on an empty temporary data root, where the sample
 * action "hello" is available. One test plays a person at a terminal, pairing each awaited text
 * with the answer to type. The other goes through a shell with no terminal input and compares
 * standard output together with the exit status.
 */
#include "fs/Paths.h"
#include "support/TerminalRun.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace OrvexTest;
namespace fs = std::filesystem;

namespace {

fs::path hostProgram()
{
    return fs::path(ORVEX_BINARY_DIR) / "bin" / "orvex";
}

} // namespace

// A fresh data root starts with the sample actions; "hello" asks for a name and greets.
TEST(HelloSample, AtATerminalItAsksAndShowsTheGreeting)
{
    TemporaryDirectory root;
    TerminalOutcome run = runAtTerminal(hostProgram(), root.path(), { "run", "hello" },
        { { "What is your name?", "Ada" }, { "Choose", "OK" }, { "[OK]", "" } });
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Hello, Ada! Welcome to Orvex."), std::string::npos) << run.output;
    // The run's own output comes last, after the greeting. A terminal turns each "\n" into "\r\n",
    // hence the ending looked for.
    EXPECT_TRUE(run.output.ends_with("Ada\r\n")) << run.output;
}

TEST(HelloSample, WithoutATerminalTheInputIsTheAnswer)
{
    TemporaryDirectory root;
    // Both display variables are removed and standard input is empty, so nothing can ask. Standard
    // error is discarded, which leaves only the result to compare. A hanging run is ended by
    // timeout after 60 seconds and then prints "exit=124" in place of "exit=0".
    std::string command = "cd " + root.path().string() + " && env -u DISPLAY -u WAYLAND_DISPLAY ORVEX_HOME='"
        + root.path().string() + "' ORVEX_RESOURCES='" + Paths::resourcesFolder().utf8() + "' timeout 60 '"
        + hostProgram().string() + "' run hello --yes --input World </dev/null 2>/dev/null; echo \"exit=$?\"";
    EXPECT_EQ(commandOutput(command), "World\nexit=0\n");
}
