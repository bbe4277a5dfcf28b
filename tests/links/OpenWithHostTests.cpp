// `orvex open` of a document that is no action document: the shipped open-with action asks at the
// terminal which action takes it, and runs that one once the person lets an imported action run.

#include "fs/Paths.h"
#include "support/TerminalRun.h"
#include "support/TestSupport.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace Orvex;
using namespace OrvexTest;
namespace fs = std::filesystem;

namespace {

fs::path hostProgram()
{
    return fs::path(ORVEX_BINARY_DIR) / "bin" / "orvex";
}

// An action that takes text files and says so; its name sorts before the sample actions'.
constexpr const char* jotAction = R"({
    "$class$": "KPAction",
    "uid": "6B1E0F52-3C7D-4A9E-8F21-5D4C3B2A1908",
    "shortUID": "jot",
    "name": "Aardvark Jot",
    "acceptFileExtensions": "txt",
    "runtimeTasks": {
        "$class$": "KPTasks",
        "uid": "main",
        "tasksType": 1,
        "tasks": [
            {
                "$class$": "KPTask_Message",
                "uid": "0C9D8E7F-6A5B-4C3D-9E2F-1A0B9C8D7E6F",
                "title": "Jot",
                "message": "Jotted it down.",
                "defaultValue": "Jotted it down."
            }
        ]
    }
})";

// A data root holding the action that takes text files, and a text file; gives the file.
fs::path prepare(const TemporaryDirectory& root)
{
    fs::path action = root.path() / "jot.action";
    std::ofstream(action) << jotAction;
    fs::path notes = root.path() / "notes.txt";
    std::ofstream(notes) << "milk, eggs";
    TerminalOutcome imported = runAtTerminal(hostProgram(), root.path(), { "import", action.string() }, {});
    EXPECT_EQ(imported.status, 0) << imported.output;
    return notes;
}

} // namespace

TEST(OpenWithHost, ATextFileAtATerminalGoesToTheActionPicked)
{
    TemporaryDirectory root;
    fs::path notes = prepare(root);
    TerminalOutcome run = runAtTerminal(hostProgram(), root.path(), { "open", notes.string() },
        { { "1. Aardvark Jot", "1" }, { "Choose", "OK" }, { "launch it?", "Yes" }, { "[OK]", "" } });
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Jotted it down."), std::string::npos) << run.output;
}

// Nothing is picked for the person: nothing runs and nothing waits, and `orvex open` exits with the
// open-with run's status, as `orvex run` does: without anybody to ask the run fails, and `--yes`, which
// confirms the card as it stands with nothing picked, cancels it.
TEST(OpenWithHost, WithoutATerminalNothingIsPickedForThePerson)
{
    TemporaryDirectory root;
    fs::path notes = prepare(root);
    struct Case {
        const char* yes;
        const char* ending;
    };
    const Case cases[] = {
        { "", "orvex: Nobody can be asked here to pick an action\nexit=1\n" },
        { " --yes", "orvex: the run was cancelled\nexit=2\n" },
    };
    for (const auto& test : cases) {
        std::string command = "cd " + root.path().string() + " && env -u DISPLAY -u WAYLAND_DISPLAY ORVEX_HOME='"
            + root.path().string() + "' ORVEX_RESOURCES='" + Paths::resourcesFolder().utf8() + "' timeout 60 '"
            + hostProgram().string() + "' open '" + notes.string() + "'" + test.yes + " </dev/null 2>&1; echo \"exit=$?\"";
        std::string output = commandOutput(command);
        SCOPED_TRACE(output);
        EXPECT_TRUE(output.ends_with(test.ending));
        EXPECT_EQ(output.find("Jotted it down."), std::string::npos);
    }
}
