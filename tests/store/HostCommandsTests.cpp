// The store commands of the host stand-in, run as the built program on a data root of their own.

#include "crypto/UUID.h"
#include "defaults/UserDefaults.h"
#include "fs/Paths.h"
#include "model/KPActionBase.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionFolder.h"
#include "model/KPJSONSerializer.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "support/ScopedEnvironment.h"
#include "support/TerminalRun.h"
#include "support/TestSupport.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <csignal>
#include <fcntl.h>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

using namespace Orvex;
namespace fs = std::filesystem;

namespace {

using OrvexTest::readFile;

struct Outcome {
    int status { -1 };
    std::string out;
    std::string err;
};

fs::path sampleFolder()
{
    return fs::path(Paths::resourcesFolder().utf8()) / "App Data" / "Sample Actions" / "Actions";
}

Value rawJSON(const std::string& text)
{
    return KPJSONSerializer().deSerializeFromUTF8(text, true);
}

using OrvexTest::keysOf;

// An action whose main workflow is `depth` IF blocks one inside the other (each with its ELSE), the
// innermost evaluating 40 + 2.
std::string nestedIfAction(size_t depth)
{
    std::string inner = R"({"$class$":"KPTask_Evaluate","defaultValue":"40 + 2"})";
    for (size_t level = 0; level < depth; ++level) {
        inner = R"({"$class$":"KPTask_If","expression":"1 == 1","showElseBlock":true,"blocks":[)"
                R"({"$class$":"KPTask_ControlFlowBlock","tasks":[)"
            + inner + R"(,{"$class$":"KPTask_ControlFlowBlockEnd","title":"Add Task to IF"}]},)"
                      R"({"$class$":"KPTask_ControlFlowBlock","displayName":"else","tasks":[)"
                      R"({"$class$":"KPTask_ControlFlowBlockStart","title":"ELSE"},)"
                      R"({"$class$":"KPTask_ControlFlowBlockEnd","title":"Add Task to ELSE"}]}]})";
    }
    return R"([{"$class$":"KPAction","uid":"6A2B1C3D-0000-4000-8000-000000000001","shortUID":"nested",)"
           R"("name":"Nested","runtimeTasks":{"$class$":"KPTasks","tasks":[)"
        + inner + "]}}]";
}

// A document of `count` actions, each with a few tasks.
std::string manyActions(size_t count)
{
    std::string text = "[";
    for (size_t index = 0; index < count; ++index) {
        if (index)
            text += ",";
        text += R"({"$class$":"KPAction","uid":")" + UUID::createString().utf8() + R"(","shortUID":"many)"
            + std::to_string(index) + R"(","name":"Many )" + std::to_string(index)
            + R"(","runtimeTasks":{"$class$":"KPTasks","tasks":[)";
        for (int step = 0; step < 8; ++step) {
            text += std::string(step ? "," : "") + R"({"$class$":"KPTask","title":"Step )" + std::to_string(step)
                + R"j(","localInVariable":"a:input","localOutVariable":"+a:results","defaultValue":"Hello $(name)"})j";
        }
        text += "]}}";
    }
    return text + "]";
}

class HostCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_program = fs::path(ORVEX_BINARY_DIR) / "bin" / "orvex";
        ASSERT_TRUE(fs::exists(m_program)) << "build the orvex target first: " << m_program;
        m_home = m_root.path() / "home";
        fs::create_directories(m_home);
    }

    // `environment` holds further NAME=value words for the command (a PATH of stand-ins).
    Outcome run(const std::vector<std::string>& arguments, const std::string& environment = {})
    {
        fs::path out = m_root.path() / "out.txt";
        fs::path err = m_root.path() / "err.txt";
        // Bounded, so that a command that never ends fails the test instead of hanging it.
        std::string command = "ORVEX_HOME=" + OrvexTest::shellQuoted(m_home.string()) + " ORVEX_RESOURCES="
            + OrvexTest::shellQuoted(Paths::resourcesFolder().utf8()) + " timeout 60 env " + environment + " "
            + OrvexTest::shellQuoted(m_program.string());
        for (const auto& argument : arguments)
            command += " " + OrvexTest::shellQuoted(argument);
        // No terminal to read from, as a command started from a schedule or another program has none.
        command += " </dev/null >" + OrvexTest::shellQuoted(out.string()) + " 2>" + OrvexTest::shellQuoted(err.string());
        int status = std::system(command.c_str());
        Outcome outcome;
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = readFile(out);
        outcome.err = readFile(err);
        return outcome;
    }

    // A store that exists and holds nothing, so that the samples are not installed into it.
    void makeEmptyStore()
    {
        OrvexTest::ScopedEnvironment environment("ORVEX_HOME", m_home.c_str());
        auto suite = UserDefaults::suite("group.61lanterns.orvex.actionDataSource");
        suite->setObject(Data::create(std::string_view("[]")), "actionDataSource_index");
    }

    const fs::path& scratch() const { return m_root.path(); }
    const fs::path& home() const { return m_home; }
    const fs::path& program() const { return m_program; }

private:
    OrvexTest::TemporaryDirectory m_root;
    fs::path m_home;
    fs::path m_program;
};

} // namespace

TEST_F(HostCommands, AFreshRootListsTheSamplesOnceAndShowsOne)
{
    auto index
        = KPJSONSerializer().deSerializeFromUTF8(readFile(sampleFolder() / "index.actions"), true).asRef<Array>();
    ASSERT_TRUE(index);

    Outcome first = run({ "list" });
    ASSERT_EQ(first.status, 0) << first.err;
    for (const Value& element : *index) {
        auto* entry = element.as<Dictionary>();
        ASSERT_TRUE(entry);
        EXPECT_NE(first.out.find(entry->get("actionUID").string().utf8()), std::string::npos);
        EXPECT_NE(first.out.find(entry->get("actionShortUID").string().utf8()), std::string::npos);
    }
    // The second start finds a store and installs nothing more.
    Outcome second = run({ "list" });
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, first.out);

    Outcome shown = run({ "show", "HELLO" });
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("Name:        Hello"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("Main Workflow:"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("1. Your Name\n  2. Hello\n"), std::string::npos) << shown.out;
}

TEST_F(HostCommands, ImportThenExportGivesBackTheRecord)
{
    // Into a store that already holds the samples (the uid and short uid are taken), and into an empty one.
    size_t checked = 0;
    for (bool intoEmptyStore : { false, true }) {
        SCOPED_TRACE(intoEmptyStore ? "empty store" : "store with the samples");
        fs::remove_all(scratch() / "home");
        fs::create_directories(scratch() / "home");
        if (intoEmptyStore)
            makeEmptyStore();

        for (const auto& file : fs::directory_iterator(sampleFolder())) {
            // Every sample into the empty store; one is enough to show the renaming.
            if (file.path().extension() != ".action")
                continue;
            if (!intoEmptyStore && readFile(file.path()).find("\"shortUID\" : \"hello\"") == std::string::npos)
                continue;
            SCOPED_TRACE(file.path().filename().string());
            auto original = rawJSON(readFile(file.path())).asRef<Dictionary>();
            ASSERT_TRUE(original);
            ++checked;

            Outcome imported = run({ "import", file.path().string() });
            ASSERT_EQ(imported.status, 0) << imported.err;
            std::smatch match;
            ASSERT_TRUE(std::regex_search(imported.out, match, std::regex("Imported ([0-9A-F-]+)"))) << imported.out;
            std::string uid = match[1];

            fs::path exportedFile = scratch() / "exported.action";
            Outcome exported = run({ "export", uid, exportedFile.string() });
            ASSERT_EQ(exported.status, 0) << exported.err;
            auto copy = rawJSON(readFile(exportedFile)).asRef<Dictionary>();
            ASSERT_TRUE(copy);

            EXPECT_EQ(keysOf(*copy), keysOf(*original));
            String originalUID = original->get("uid").string();
            String originalShortUID = original->get("shortUID").string();
            EXPECT_TRUE(UUID::isUUIDShaped(String::fromUTF8(uid)));
            if (intoEmptyStore) {
                EXPECT_EQ(String::fromUTF8(uid), originalUID);
                EXPECT_EQ(copy->get("shortUID"), Value(originalShortUID));
            } else {
                EXPECT_NE(String::fromUTF8(uid), originalUID) << "the sample's uid is taken";
                // The short identifier is taken too: the next free form of it.
                EXPECT_EQ(copy->get("shortUID"), Value(originalShortUID + "1"));
            }
            EXPECT_EQ(copy->get("uid"), Value(String::fromUTF8(uid)));

            // What an import and a share file reset on purpose.
            EXPECT_EQ(copy->get("promptToLaunch"), Value(true));
            EXPECT_EQ(copy->get("initialized"), Value(false));
            EXPECT_FALSE(copy->get("accessGranted"));
            // The action's own "a:" variables stay home: the file has a fresh context.
            auto context = copy->get("actionContext").asRef<Dictionary>();
            ASSERT_TRUE(context);
            EXPECT_EQ(context->get("$class$"), Value(String("KPLocalActionContext")));
            if (auto variables = context->get("variables").asRef<Dictionary>()) {
                for (const auto& [name, value] : variables->entries())
                    EXPECT_FALSE(name.string().startsWith("a:")) << name.string().utf8() << " left with the file";
            }

            // Everything else, workflows and tasks first, as it was.
            for (const auto& key : keysOf(*original)) {
                if (key == "uid" || key == "shortUID" || key == "actionContext" || key == "promptToLaunch"
                    || key == "initialized" || key == "accessGranted")
                    continue;
                EXPECT_EQ(KPJSONSerializer().serializeToString(copy->get(key), false),
                    KPJSONSerializer().serializeToString(original->get(key), false))
                    << key.utf8();
            }
        }
    }
    size_t samples = 0;
    for (const auto& file : fs::directory_iterator(sampleFolder()))
        samples += file.path().extension() == ".action";
    EXPECT_EQ(checked, samples + 1) << "every sample into the empty store, one beside the samples";
}

TEST_F(HostCommands, BadArgumentsFailWithAMessage)
{
    fs::path notJSON = scratch() / "broken.action";
    std::ofstream(notJSON) << "{ not json";
    fs::path textFile = scratch() / "notes.txt";
    std::ofstream(textFile) << "[]";
    fs::path emptyList = scratch() / "empty.actions";
    std::ofstream(emptyList) << "[]";

    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* message;
    };
    const std::vector<Case> cases = {
        { { "show", "NO-SUCH-ACTION" }, 1, "no action with the uid or short uid 'NO-SUCH-ACTION'" },
        { { "show" }, 2, "usage: orvex show" },
        { { "list", "extra" }, 2, "usage: orvex list" },
        { { "import", (scratch() / "missing.action").string() }, 1, "no such file" },
        { { "import", textFile.string() }, 1, "is not an .action or .actions file" },
        { { "import", notJSON.string() }, 1, "holds no action" },
        { { "import", emptyList.string() }, 1, "holds no action" },
        { { "export", "NO-SUCH-ACTION", (scratch() / "x.action").string() }, 1, "no action with the uid" },
        { { "export", "hello", (scratch() / "no-folder" / "x.action").string() }, 1, "unable to write" },
        { { "export", "hello" }, 2, "usage: orvex export" },
        { { "frobnicate" }, 2, "unknown command 'frobnicate'" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.arguments[0] + (test.arguments.size() > 1 ? " " + test.arguments[1] : ""));
        Outcome outcome = run(test.arguments);
        EXPECT_EQ(outcome.status, test.status);
        EXPECT_NE(outcome.err.find(test.message), std::string::npos) << outcome.err;
    }
    EXPECT_FALSE(fs::exists(scratch() / "x.action"));
}

TEST_F(HostCommands, NestedBlocksImportAndRun)
{
    // Linking each level used to walk the levels below it twice: 24 levels took seconds, 40 never ended.
    // The store's records hold 512 levels of JSON, four of them for each IF; deeper is refused whole.
    struct Case {
        size_t depth;
        int importStatus;
        const char* said;
    };
    const Case cases[] = {
        { 40, 0, "Imported 6A2B1C3D-0000-4000-8000-000000000001  Nested" },
        { 125, 0, "Imported 6A2B1C3D-0000-4000-8000-000000000001  Nested" },
        { 130, 1, "Nesting too deep" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE("depth " + std::to_string(test.depth));
        fs::remove_all(home());
        fs::create_directories(home());
        makeEmptyStore();
        fs::path file = scratch() / "nested.actions";
        std::ofstream(file) << nestedIfAction(test.depth);

        Outcome imported = run({ "import", file.string() });
        EXPECT_EQ(imported.status, test.importStatus) << imported.err;
        EXPECT_NE((imported.out + imported.err).find(test.said), std::string::npos) << imported.out << imported.err;
        if (test.importStatus) {
            Outcome listed = run({ "list" });
            EXPECT_EQ(listed.out, "No actions.\n") << "a refused file adds nothing";
            continue;
        }
        // The run goes through every level into the innermost block.
        Outcome ran = run({ "run", "nested", "--yes" });
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.out, "42\n") << ran.err;
    }
}

// A run that changes nothing of its action writes nothing: no new modification date, no record and no
// index written again, so the store's file stays as it was and nothing is synced.
TEST_F(HostCommands, ARunThatChangesNothingLeavesTheStoreAsItWas)
{
    makeEmptyStore();
    fs::path file = scratch() / "one.action";
    std::ofstream(file) << R"({"$class$":"KPAction","uid":"B0000000-0000-4000-8000-000000000001","shortUID":"onetask",)"
                           R"("name":"One Task","runtimeTasks":{"$class$":"KPTasks","tasks":[)"
                           R"({"$class$":"KPTask_Evaluate","defaultValue":"6*7"}]}})";
    ASSERT_EQ(run({ "import", file.string() }).status, 0);
    // The first run clears the action's "new" mark: a change, written.
    Outcome first = run({ "run", "onetask", "--yes" });
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "42\n");

    fs::path store = home() / "Preferences" / "group.61lanterns.orvex.actionDataSource.sqlite";
    std::string before = readFile(store);
    auto modified = fs::last_write_time(store);
    ASSERT_FALSE(before.empty());
    Outcome second = run({ "run", "onetask", "--yes" });
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, "42\n");
    EXPECT_TRUE(readFile(store) == before) << "the store's file was written";
    EXPECT_EQ(fs::last_write_time(store), modified);
}

// Loops that go past the loop guard's 10,001 passes, run where nobody can answer its question: --yes
// answers it as a person who says "Yes" would, every time it comes; without --yes it counts as "No".
// A While counting to 20,050, and a For Each over 20,050 items split from the run's input.
TEST_F(HostCommands, YesLetsALongLoopPastTheGuard)
{
    makeEmptyStore();
    fs::path file = scratch() / "counting.action";
    std::ofstream(file) << R"j([{"$class$":"KPAction","uid":"B0000000-0000-4000-8000-000000000011","shortUID":"counting",)j"
                           R"j("name":"Counting","runtimeTasks":{"$class$":"KPTasks","tasks":[)j"
                           R"j({"$class$":"KPTask_InitVariables","statements":[{"$class$":"KPNamedValue","name":"n","value":"0"}]},)j"
                           R"j({"$class$":"KPTask_While","expression":"$(n) < 20050","blocks":[{"$class$":"KPTask_ControlFlowBlock","tasks":[)j"
                           R"j({"$class$":"KPTask_Evaluate","localOutVariable":"n","defaultValue":"$(n) + 1"},)j"
                           R"j({"$class$":"KPTask_ControlFlowBlockEnd"}]}]},)j"
                           R"j({"$class$":"KPTask_Evaluate","defaultValue":"$(n)"}]}},)j"
                           R"j({"$class$":"KPAction","uid":"B0000000-0000-4000-8000-000000000012","shortUID":"eachitem",)j"
                           R"j("name":"Each Item","runtimeTasks":{"$class$":"KPTasks","tasks":[)j"
                           R"j({"$class$":"KPTask_ConvertText","function":7,"delimiter":",","localOutVariable":"items"},)j"
                           R"j({"$class$":"KPTask_InitVariables","statements":[{"$class$":"KPNamedValue","name":"n","value":"0"}]},)j"
                           R"j({"$class$":"KPTask_ForEach","localInVariable":"items","blocks":[{"$class$":"KPTask_ControlFlowBlock","tasks":[)j"
                           R"j({"$class$":"KPTask_Evaluate","localOutVariable":"n","defaultValue":"$(n) + $(element)"},)j"
                           R"j({"$class$":"KPTask_ControlFlowBlockEnd"}]}]},)j"
                           R"j({"$class$":"KPTask_Evaluate","defaultValue":"$(n)"}]}}])j";
    ASSERT_EQ(run({ "import", file.string() }).status, 0);
    fs::path items = scratch() / "items.txt";
    {
        std::ofstream list(items);
        for (int item = 0; item < 20050; ++item)
            list << (item ? ",1" : "1");
    }
    const std::string input = "@" + items.string();
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* printed;
    };
    const Case cases[] = {
        // Asked twice, at 10,001 passes and 10,001 after the first "Yes".
        { { "--headless", "run", "counting", "--yes" }, 0, "20050\n" },
        { { "--headless", "run", "counting" }, 1, "10002\n" },
        { { "--headless", "run", "eachitem", "--input", input, "--yes" }, 0, "20050\n" },
        { { "--headless", "run", "eachitem", "--input", input }, 1, "10002\n" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.arguments[2] + " " + test.arguments.back());
        Outcome ran = run(test.arguments);
        EXPECT_EQ(ran.status, test.status) << ran.err;
        EXPECT_EQ(ran.out, test.printed) << ran.err;
        bool asked = ran.err.find("repeating indefinitely") != std::string::npos;
        EXPECT_EQ(asked, test.status != 0) << ran.err;
    }
}

TEST_F(HostCommands, AKilledImportLeavesNothingOrEverything)
{
    // The actions came in one transaction each: an import killed half way left part of the file.
    constexpr size_t count = 2000;
    fs::path file = scratch() / "many.actions";
    std::ofstream(file) << manyActions(count);
    const std::vector<std::vector<std::string>> commands = {
        { "import", file.string() },
        { "open", file.string(), "--yes" },
    };
    for (const auto& arguments : commands) {
        SCOPED_TRACE(arguments[0]);
        fs::remove_all(home());
        fs::create_directories(home());
        makeEmptyStore();
        OrvexTest::ScopedEnvironment environment("ORVEX_HOME", home().c_str());
        auto suite = UserDefaults::suite("group.61lanterns.orvex.actionDataSource");
        auto storedCount = [&]() -> size_t {
            auto data = suite->dataForKey("actionDataSource_index");
            auto index = data ? KPJSONSerializer().deSerializeFromNSData(data.get()).asRef<Array>() : nullptr;
            return index ? index->count() : 0;
        };

        std::string resources = "ORVEX_RESOURCES=" + Paths::resourcesFolder().utf8();
        std::string homeVariable = "ORVEX_HOME=" + home().string();
        std::vector<char*> environmentList { resources.data(), homeVariable.data(), nullptr };
        std::vector<std::string> words { program().string() };
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t child = -1;
        int spawned = posix_spawn(&child, argv[0], &quiet, nullptr, argv.data(), environmentList.data());
        posix_spawn_file_actions_destroy(&quiet);
        ASSERT_EQ(spawned, 0);
        // Killed as soon as the store shows any of the file, or left to end.
        bool exited = false;
        EXPECT_TRUE(OrvexTest::waitUntil([&] {
            int status = 0;
            exited = waitpid(child, &status, WNOHANG) == child;
            return exited || storedCount() > 0;
        }, std::chrono::seconds(60)));
        if (!exited) {
            kill(child, SIGKILL);
            OrvexTest::waitForExit(child);
        }

        size_t stored = storedCount();
        EXPECT_TRUE(stored == 0 || stored == count) << stored << " of " << count << " actions were left";
        if (exited)
            EXPECT_EQ(stored, count) << "an import left to end adds the whole file";
        if (!stored) {
            for (const auto& key : suite->allKeys())
                EXPECT_TRUE(key == "actionDataSource_index" || key == "actionDataSource_modificationDate") << key.utf8();
        }
    }
}

namespace {

// An action of one main workflow, and optionally one more workflow ("other", uid 0FF1CE00-...-0002),
// from the tasks' records.
std::string actionWith(const char* shortUID, const std::string& mainTasks, const std::string& otherTasks = {})
{
    char tail[16];
    std::snprintf(tail, sizeof tail, "%012llx", static_cast<unsigned long long>(std::hash<std::string> {}(shortUID) & 0xffffffffffffull));
    std::string text = R"({"$class$":"KPAction","uid":"0FF1CE00-0000-4000-8000-)" + std::string(tail) + R"(","shortUID":")" + shortUID + R"(","name":")" + shortUID
        + R"(","runtimeTasks":{"$class$":"KPTasks","uid":"0FF1CE00-0000-4000-8000-000000000001","tasksType":1,"tasks":[)" + mainTasks
        + "]}";
    if (!otherTasks.empty()) {
        text += R"(,"workflows":[{"$class$":"KPTasks","uid":"0FF1CE00-0000-4000-8000-000000000002","displayName":"other",)"
                R"("tasksType":16,"tasks":[)"
            + otherTasks + "]}]";
    }
    return text + "}";
}

} // namespace

// A task's link reaches the desktop's opener once its run has ended (a stand-in on the PATH records what
// it is handed); an opener that fails, or none at all, fails the command with the reason.
TEST_F(HostCommands, LinksOfTasksGoToTheDesktopOpener)
{
    makeEmptyStore();
    fs::path file = scratch() / "links.actions";
    std::ofstream(file) << "[" << actionWith("openpage", R"({"$class$":"KPTask_OpenURL","url":"https://example.com/page?q=1"})")
                        << "," << actionWith("search", R"({"$class$":"KPTask_WebSearch","defaultValue":"orvex links",)"
                                  R"j("searchEngine":"https://www.google.com/search?q=$(term.urlEncode)"})j") << "]";
    ASSERT_EQ(run({ "import", file.string() }).status, 0);

    fs::path bin = scratch() / "bin";
    fs::path handed = scratch() / "handed.txt";
    fs::create_directories(bin);
    auto script = [&](const char* name, const std::string& body) {
        fs::path path = bin / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
    };
    // The desktop knows a handler for every scheme.
    script("xdg-mime", "echo browser.desktop");
    struct Case {
        const char* action;
        const char* opener;
        int status;
        const char* handed;
        const char* said;
    };
    const Case cases[] = {
        { "openpage", "printf '%s\\n' \"$*\" >> " "HANDED", 0, "https://example.com/page?q=1\n", "" },
        { "search", "printf '%s\\n' \"$*\" >> " "HANDED", 0, "https://www.google.com/search?q=orvex%20links\n", "" },
        { "openpage", "exit 3", 1, "", "the desktop's opener could not open https://example.com/page?q=1" },
        { "openpage", nullptr, 1, "", "no program opens links here (xdg-open is not installed): https://example.com/page?q=1" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.action) + " with " + (test.opener ? test.opener : "no opener"));
        fs::remove(handed);
        fs::remove(bin / "xdg-open");
        if (test.opener) {
            std::string body = test.opener;
            if (auto at = body.find("HANDED"); at != std::string::npos)
                body.replace(at, 6, OrvexTest::shellQuoted(handed.string()));
            script("xdg-open", body);
        }
        Outcome ran = run({ "run", test.action, "--yes" }, "PATH=" + OrvexTest::shellQuoted(bin.string()));
        EXPECT_EQ(ran.status, test.status) << ran.err;
        EXPECT_EQ(readFile(handed), test.handed);
        EXPECT_NE(ran.err.find(test.said), std::string::npos) << ran.err;
    }
}

// A number result is its plain decimal text, alone and inside a list.
TEST_F(HostCommands, NumbersArePrintedAsPlainDecimalText)
{
    makeEmptyStore();
    fs::path file = scratch() / "numbers.actions";
    std::ofstream(file) << "[" << actionWith("large", R"({"$class$":"KPTask_Evaluate","defaultValue":"1000 * 100"})") << ","
                        << actionWith("whole", R"({"$class$":"KPTask_Evaluate","defaultValue":"6 * 7"})") << ","
                        << actionWith("half", R"({"$class$":"KPTask_Evaluate","defaultValue":"1 / 2"})") << "]";
    ASSERT_EQ(run({ "import", file.string() }).status, 0);
    const std::pair<const char*, const char*> cases[] = { { "large", "100000\n" }, { "whole", "42\n" }, { "half", "0.5\n" } };
    for (const auto& [action, printed] : cases) {
        Outcome ran = run({ "run", action, "--yes" });
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.out, printed) << action;
    }
}

// A task whose class this build cannot make fails the run at once, in whichever workflow runs and in the
// workflows it calls, before any task has run.
TEST_F(HostCommands, AnUnknownTaskFailsTheWorkflowThatRunsOrIsCalled)
{
    makeEmptyStore();
    const std::string unknown = R"({"$class$":"KPTask_NoSuchThing"})";
    const std::string marker = R"({"$class$":"KPTask_Evaluate","defaultValue":"6 * 7"})";
    const std::string call = R"({"$class$":"KPTask_CallWorkflow","workflowUID":"0FF1CE00-0000-4000-8000-000000000002"})";
    fs::path file = scratch() / "unknown.actions";
    std::ofstream(file) << "[" << actionWith("chosen", marker, marker + "," + unknown) << ","
                        << actionWith("caller", marker + "," + call, marker + "," + unknown) << ","
                        << actionWith("fine", marker, marker) << "]";
    ASSERT_EQ(run({ "import", file.string() }).status, 0);
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    const Case cases[] = {
        { { "run", "chosen", "--yes", "--workflow", "other" }, 1 },
        { { "run", "chosen", "--yes" }, 0 },
        { { "run", "caller", "--yes" }, 1 },
        { { "run", "fine", "--yes", "--workflow", "other" }, 0 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.arguments[1] + (test.arguments.size() > 3 ? " --workflow other" : ""));
        Outcome ran = run(test.arguments);
        EXPECT_EQ(ran.status, test.status) << ran.err;
        if (test.status) {
            EXPECT_NE(ran.err.find("The task \"NoSuchThing\" is not available in this version of Orvex."), std::string::npos) << ran.err;
            EXPECT_EQ(ran.out, "") << "a task ran before the refusal";
        } else {
            EXPECT_EQ(ran.out, "42\n");
        }
    }
}

// An imported short identifier that is free stays as it is, digits and all, so that links written with
// it reach the action; a taken one is renamed.
TEST_F(HostCommands, ImportKeepsAFreeShortIdentifier)
{
    makeEmptyStore();
    const std::string marker = R"({"$class$":"KPTask_Evaluate","defaultValue":"6 * 7"})";
    fs::path file = scratch() / "short.actions";
    std::ofstream(file) << "[" << actionWith("w", marker) << "," << actionWith("w2", marker) << "," << actionWith("Tool3", marker) << "]";
    ASSERT_EQ(run({ "import", file.string() }).status, 0);
    Outcome listed = run({ "list" });
    for (const char* kept : { "w", "w2", "Tool3" })
        EXPECT_NE(("\n" + listed.out).find("\n" + std::string(kept) + " "), std::string::npos) << kept << " in\n" << listed.out;
    EXPECT_EQ(run({ "run", "w2", "--yes" }).out, "42\n");
    // Imported again, every one of them is taken.
    ASSERT_EQ(run({ "import", file.string() }).status, 0);
    listed = run({ "list" });
    for (const char* renamed : { "w1", "w3", "Tool" })
        EXPECT_NE(("\n" + listed.out).find("\n" + std::string(renamed) + " "), std::string::npos) << renamed << " in\n" << listed.out;
}

// Launch Action hands its link to our own router: the launched action runs in the same command, its reply
// resumes the parked run once the person agrees, and the tasks after the launch run before `orvex run`
// ends with the resumed run's result.
TEST_F(HostCommands, ALaunchedActionsReplyResumesTheRunInTheSameCommand)
{
    makeEmptyStore();
    fs::path file = scratch() / "launch.actions";
    std::ofstream(file) << "[" << actionWith("caller", R"({"$class$":"KPTask_LaunchAction","launchActionUID":"callee"},)"
                                                        R"({"$class$":"KPTask_Evaluate","defaultValue":"2 * 21"})")
                        << "," << actionWith("callee", R"({"$class$":"KPTask_Evaluate","defaultValue":"1"})") << "]";
    ASSERT_EQ(run({ "import", file.string() }).status, 0);
    // Imported actions ask before they run: asked once, with --yes, they no longer do.
    ASSERT_EQ(run({ "run", "callee", "--yes" }).status, 0);
    OrvexTest::TerminalOutcome ran = OrvexTest::runAtTerminal(program(), home(), { "run", "caller", "--yes" },
        { { "Do you want to resume action: \"caller\"?", "1" } });
    EXPECT_EQ(ran.status, 0) << ran.output;
    EXPECT_NE(ran.output.find("Perform time for 'callee' action"), std::string::npos) << ran.output;
    EXPECT_NE(ran.output.find("\n42"), std::string::npos) << "the task after the launch ran: " << ran.output;
}

// Actions imported one after another onto a fresh root (its samples fill the first slots) each take a
// place of their own on the grid: an imported action keeps its slot while it is free and else takes the
// first free one from there, whether it comes alone or with others in one file.
TEST_F(HostCommands, ImportedActionsTakeFreeSlots)
{
    auto action = [](const char* shortUID, const char* slot) {
        std::string text = actionWith(shortUID, R"({"$class$":"KPTask_Evaluate","defaultValue":"1"})");
        return slot ? text.insert(1, std::string(R"("slot":)") + slot + ",") : text;
    };
    struct Import {
        const char* file;
        std::string contents;
    } imports[] = {
        { "first.action", action("first", nullptr) },
        { "second.action", action("second", "0") },
        { "pair.actions", "[" + action("pairone", "1") + "," + action("pairtwo", "1") + "]" },
        { "far.action", action("far", "40") },
        { "clash.action", action("clash", "40") },
    };
    for (const auto& import : imports) {
        fs::path file = scratch() / import.file;
        std::ofstream(file) << import.contents;
        Outcome imported = run({ "import", file.string() });
        ASSERT_EQ(imported.status, 0) << import.file << ": " << imported.err;
    }

    OrvexTest::ScopedEnvironment environment("ORVEX_HOME", home().c_str());
    auto suite = UserDefaults::suite("group.61lanterns.orvex.actionDataSource");
    ASSERT_TRUE(suite);
    auto index = KPJSONSerializer().deSerializeFromNSData(suite->dataForKey("actionDataSource_index").get(), true).asRef<Array>();
    ASSERT_TRUE(index);
    std::map<int64_t, std::string> bySlot;
    std::map<std::string, int64_t> slotOf;
    for (const Value& element : *index) {
        auto* entry = element.as<Dictionary>();
        ASSERT_TRUE(entry);
        int64_t slot = entry->get("actionSlot").intValue();
        std::string name = entry->get("actionShortUID").string().utf8();
        EXPECT_TRUE(bySlot.emplace(slot, name).second) << name << " shares slot " << slot << " with " << bySlot[slot];
        slotOf[name] = slot;
    }
    size_t samples = index->count() - std::size(imports) - 1;
    ASSERT_GT(samples, 0u) << "a fresh root holds the samples";
    EXPECT_EQ(slotOf["first"], int64_t(samples)) << "the first slot after the samples";
    EXPECT_EQ(slotOf["second"], int64_t(samples) + 1);
    EXPECT_EQ(slotOf["pairone"], int64_t(samples) + 2);
    EXPECT_EQ(slotOf["pairtwo"], int64_t(samples) + 3);
    EXPECT_EQ(slotOf["far"], 40) << "a free slot of its own is kept";
    EXPECT_EQ(slotOf["clash"], 41);
}

// The listing names each entry as loading its record would: names read straight from the record, the
// ones only loading can give (a macro, a stored text that reads as another kind of value, a record that
// does not load) and folders with their children.
TEST_F(HostCommands, TheListingNamesEveryEntryAsItsLoadedAction)
{
    struct Record {
        const char* shortUID;
        std::string json;
    };
    auto action = [](const std::string& uid, const std::string& name) {
        return R"({"$class$":"KPAction","uid":")" + uid + R"(",)" + name
            + R"("actionContext":{"$class$":"KPLocalActionContext","variables":{"a:who":"Ann"}},)"
              R"("runtimeTasks":{"$class$":"KPTasks","tasks":[]}})";
    };
    const std::vector<std::pair<std::string, Record>> records = {
        { "7A000000-0000-4000-8000-000000000001", { "plain", action("7A000000-0000-4000-8000-000000000001", R"("name":"Plain \u00e9 \"quoted\"",)") } },
        { "7A000000-0000-4000-8000-000000000002", { "macro", action("7A000000-0000-4000-8000-000000000002", R"j("name":"Hello $(a:who)",)j") } },
        { "7A000000-0000-4000-8000-000000000003", { "datelike", action("7A000000-0000-4000-8000-000000000003", R"j("name":"NSDate(0)",)j") } },
        { "7A000000-0000-4000-8000-000000000004", { "number", action("7A000000-0000-4000-8000-000000000004", R"("name":12,)") } },
        { "7A000000-0000-4000-8000-000000000005", { "unnamed", action("7A000000-0000-4000-8000-000000000005", "") } },
        { "7A000000-0000-4000-8000-000000000006", { "damaged", action("7A000000-0000-4000-8000-000000000006", R"("name":"Cut",)").substr(0, 60) } },
        { "7A000000-0000-4000-8000-000000000007", { "opaque", R"({"$class$":"KPNoSuchClass","name":"Unknown"})" } },
        { "7A000000-0000-4000-8000-000000000008", { "folder", R"j({"$class$":"KPActionFolder","uid":"7A000000-0000-4000-8000-000000000008","name":"Tools $(x)"})j" } },
        { "7A000000-0000-4000-8000-000000000009", { "inner", action("7A000000-0000-4000-8000-000000000009", R"("name":"Inside",)") } },
        { "7A000000-0000-4000-8000-00000000000A", { "missing", "" } },
        // Named, but with a fault past the name, deep in a member the listing does not need.
        { "7A000000-0000-4000-8000-00000000000B",
            { "faultlate", std::regex_replace(action("7A000000-0000-4000-8000-00000000000B", R"("name":"Late",)"), std::regex("\"Ann\""), R"("A\qnn")") } },
    };
    std::string index = "[";
    std::string children;
    int slot = 0;
    for (const auto& [uid, record] : records) {
        std::string entry = R"({"$class$":"KPActionEntry","actionUID":")" + uid + R"(","actionShortUID":")" + record.shortUID
            + R"(","actionSlot":)" + std::to_string(slot++);
        if (std::string(record.shortUID) == "inner") {
            children = entry + "}";
            continue;
        }
        if (std::string(record.shortUID) == "folder")
            entry += R"(,"actionEntries":[CHILDREN])";
        index += (index.size() > 1 ? "," : "") + entry + "}";
    }
    index += "]";
    index.replace(index.find("CHILDREN"), 8, children);
    std::map<std::string, std::string> expected;
    {
        OrvexTest::ScopedEnvironment environment("ORVEX_HOME", home().c_str());
        auto suite = UserDefaults::suite("group.61lanterns.orvex.actionDataSource");
        for (const auto& [uid, record] : records) {
            if (record.json.empty())
                continue;
            auto data = Data::create(std::string_view(record.json));
            ASSERT_TRUE(suite->setObject(data, String(uid)));
            // What loading the record gives, as a store does when it is asked for the action.
            auto loaded = KPActionDataSource::loadActionsFromData(data.get());
            auto* object = loaded && loaded->count() ? loaded->first().as<KPActionBase>() : nullptr;
            std::string name = object ? object->displayName().utf8() : "(record missing)";
            if (dynamic_cast<KPActionFolder*>(object))
                name += "/";
            expected[record.shortUID] = name;
        }
        expected["missing"] = "(record missing)";
        ASSERT_TRUE(suite->setObject(Data::create(std::string_view(index)), "actionDataSource_index"));
    }
    // The cases that only loading resolves, as loading resolves them.
    EXPECT_EQ(expected["macro"], "Hello Ann");
    EXPECT_EQ(expected["plain"], "Plain \xC3\xA9 \"quoted\"");
    EXPECT_EQ(expected["damaged"], "(record missing)");
    EXPECT_EQ(expected["faultlate"], "(record missing)");

    Outcome listed = run({ "list" });
    ASSERT_EQ(listed.status, 0) << listed.err;
    for (const auto& [uid, record] : records) {
        std::string indent = std::string(record.shortUID) == "inner" ? "  " : "";
        char line[256];
        std::snprintf(line, sizeof line, "%s%-14s %s  %s\n", indent.c_str(), record.shortUID, uid.c_str(), expected[record.shortUID].c_str());
        EXPECT_NE(("\n" + listed.out).find(std::string("\n") + line), std::string::npos) << line << "in\n" << listed.out;
    }
}
