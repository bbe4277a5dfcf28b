// The store commands of the host stand-in, run as the built program on a data root of their own.

#include "crypto/UUID.h"
#include "defaults/UserDefaults.h"
#include "fs/Paths.h"
#include "model/KPJSONSerializer.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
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

class HostCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_program = fs::path(ORVEX_BINARY_DIR) / "bin" / "orvex";
        ASSERT_TRUE(fs::exists(m_program)) << "build the orvex target first: " << m_program;
        m_home = m_root.path() / "home";
        fs::create_directories(m_home);
    }

    Outcome run(const std::vector<std::string>& arguments)
    {
        fs::path out = m_root.path() / "out.txt";
        fs::path err = m_root.path() / "err.txt";
        std::string command = "ORVEX_HOME=" + OrvexTest::shellQuoted(m_home.string())
            + " ORVEX_RESOURCES=" + OrvexTest::shellQuoted(Paths::resourcesFolder().utf8()) + " " + OrvexTest::shellQuoted(m_program.string());
        for (const auto& argument : arguments)
            command += " " + OrvexTest::shellQuoted(argument);
        command += " >" + OrvexTest::shellQuoted(out.string()) + " 2>" + OrvexTest::shellQuoted(err.string());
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
    EXPECT_NE(shown.out.find("1. EnterText \"Your Name\" -> name"), std::string::npos) << shown.out;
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
