/*
 * Checks where the folder lookups point under different environment variables, how paths are
 * joined and which files may be read by name. The tests that depend on variables change them
 * through a ScopedEnvironment; those that create folders first point ORVEX_HOME at a temporary
 * directory, so the lookups land there and the expected strings are built from the same base. The
 * application folder carries the name of the running program, so those expectations hold only
 * while the test binary is called test_foundation.
 */
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "loop/RunLoop.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace Orvex;

namespace {

using OrvexTest::ScopedEnvironment;

} // namespace

// ORVEX_HOME wins and is used as it stands, with nothing appended. XDG_DATA_HOME comes next and
// gets "/orvex", but only if it is absolute: "relative/xdg" falls through to HOME. An empty
// variable counts as absent, and a trailing slash is not doubled, so "/xdg/" gives "/xdg/orvex".
TEST(Paths, DataRootResolutionOrder)
{
    struct Case {
        const char* orvexHome;
        const char* xdgDataHome;
        const char* home;
        const char* expected;
    } cases[] = {
        { "/srv/orvex", "/xdg", "/home/u", "/srv/orvex" },
        { nullptr, "/xdg", "/home/u", "/xdg/orvex" },
        { "", "/xdg/", "/home/u", "/xdg/orvex" },
        { nullptr, "relative/xdg", "/home/u", "/home/u/.local/share/orvex" },
        { nullptr, nullptr, "/home/u", "/home/u/.local/share/orvex" },
        { nullptr, "", "/home/u/", "/home/u/.local/share/orvex" },
    };
    for (const auto& c : cases) {
        ScopedEnvironment environment;
        // The three variables are set for each row, null ones included, so that neither the
        // caller's shell nor an earlier row decides the result.
        environment.set("ORVEX_HOME", c.orvexHome);
        environment.set("XDG_DATA_HOME", c.xdgDataHome);
        environment.set("HOME", c.home);
        EXPECT_EQ(Paths::dataRoot(), String(c.expected))
            << (c.orvexHome ? c.orvexHome : "-") << " " << (c.xdgDataHome ? c.xdgDataHome : "-");
    }
}

TEST(Paths, ContainersAndDocumentsLiveUnderTheDataRoot)
{
    OrvexTest::TemporaryDirectory root;
    ScopedEnvironment environment;
    environment.set("ORVEX_HOME", root.path().c_str());
    String base(root.path().string());

    String shared = Paths::containerForGroup("group.61lanterns.orvex.sharedData");
    EXPECT_EQ(shared, base + "/Containers/group.61lanterns.orvex.sharedData");
    // The test never creates this folder, so the lookup itself must have done so.
    EXPECT_TRUE(FileSystem::isDirectory(shared));
    EXPECT_NE(Paths::containerForGroup("group.61lanterns.orvex.localStorage"), shared);

    // A group name has to be a single path component. With the last name,
    // Containers/group/../../etc would climb out of Containers, so the answer is a null string
    // instead of a folder.
    for (const char* invalid : { "", ".", "..", "group/../../etc" })
        EXPECT_TRUE(Paths::containerForGroup(invalid).isNull()) << invalid;

    EXPECT_EQ(Paths::executableName(), String("test_foundation"));
    String documents = Paths::documentsFolder();
    EXPECT_EQ(documents, base + "/Applications/test_foundation/Documents");
    EXPECT_TRUE(FileSystem::isDirectory(documents));
    EXPECT_EQ(Paths::preferencesFolder(), base + "/Preferences");

    // The root is read on every call.
    OrvexTest::TemporaryDirectory other;
    environment.set("ORVEX_HOME", other.path().c_str());
    EXPECT_TRUE(Paths::documentsFolder().startsWith(String(other.path().string())));
}

// A thread's run loop drops its pending work as the thread ends, after the thread's later locals are
// gone: what that work's destructors ask of the folders is still answered right.
TEST(Paths, FoldersAreAnsweredWhileAThreadEnds)
{
    OrvexTest::TemporaryDirectory root;
    ScopedEnvironment environment;
    environment.set("ORVEX_HOME", root.path().c_str());
    String base(root.path().string());
    struct AskWhenDropped {
        // Points at a vector outside the thread, which must outlive the drop. The join below sees
        // to that.
        std::vector<String>* answers;
        ~AskWhenDropped() { *answers = { Paths::dataRoot(), Paths::preferencesFolder(), Paths::applicationFolder() }; }
    };
    std::vector<String> answers;
    std::thread([&] {
        // The loop is fetched before the first folder lookup. Thread-locals are destroyed in
        // reverse order of construction, so whatever the lookup sets up for this thread is gone
        // before the loop drops its tasks.
        RunLoop& loop = RunLoop::current();
        EXPECT_EQ(Paths::dataRoot(), base);
        // The loop is never run, so the task stays pending until the thread ends. The shared
        // pointer lets copies of the closure share one asker, whose destructor runs once.
        loop.post([asker = std::make_shared<AskWhenDropped>(&answers)] { });
    }).join();
    EXPECT_EQ(answers, (std::vector<String> { base, base + "/Preferences", base + "/Applications/test_foundation" }));
}

TEST(Paths, ResourcesFromTheEnvironmentElseBesideTheLibrary)
{
    ScopedEnvironment environment;
    environment.set("ORVEX_RESOURCES", "/opt/orvex/resources");
    EXPECT_EQ(Paths::resourcesFolder(), String("/opt/orvex/resources"));

    environment.set("ORVEX_RESOURCES", nullptr);
    // The build tree has the installed layout: lib/ and bin/ beside share/orvex/resources.
    auto expected = std::filesystem::canonical(ORVEX_BINARY_DIR) / "share" / "orvex" / "resources";
    EXPECT_EQ(Paths::resourcesFolder(), String(expected.string()));
}

TEST(Paths, Join)
{
    // One separator stands between the parts, however many of the two sides bring their own. An
    // empty side adds no separator, and two bare slashes collapse into the root.
    EXPECT_EQ(Paths::join("/a", "b"), String("/a/b"));
    EXPECT_EQ(Paths::join("/a/", "/b"), String("/a/b"));
    EXPECT_EQ(Paths::join("/a/", "b"), String("/a/b"));
    EXPECT_EQ(Paths::join("/a", "/b"), String("/a/b"));
    EXPECT_EQ(Paths::join("/", "/"), String("/"));
    EXPECT_EQ(Paths::join(u"/ä", u"ö"), String(u"/ä/ö"));
    EXPECT_EQ(Paths::join("", "b"), String("b"));
    EXPECT_EQ(Paths::join("/a", ""), String("/a"));
}

TEST(Paths, NamedReadsStayInTheDocumentsAndContainers)
{
    OrvexTest::TemporaryDirectory scratch;
    namespace fs = std::filesystem;
    fs::path home = scratch.path() / "home";
    // Lies beside the data root and not in it, so a file here is outside both permitted folders.
    fs::path temp = scratch.path() / "tmp";
    fs::create_directories(temp);
    ScopedEnvironment environment;
    environment.set("ORVEX_HOME", home.c_str());
    environment.set("TMPDIR", temp.c_str());

    String documents = Paths::documentsFolder();
    String container = Paths::containerForGroup("group.61lanterns.orvex.images");
    // Returns the path it wrote, so that the table below names files that exist and a refusal
    // comes from their location.
    auto write = [](const String& path) {
        FileSystem::createDirectory(String(fs::path(path.utf8()).parent_path().string()));
        FileSystem::writeAtomically(path, std::string_view("x"));
        return path;
    };
    String inDocuments = write(documents + "/Temp/a.txt");
    String inContainer = write(container + "/Images/b.png");
    String inTemp = write(String(temp.string()) + "/c.txt");
    String secrets = write(String(home.string()) + "/Keychain/secrets.json");
    String preferences = write(String(home.string()) + "/Preferences/suite.sqlite");
    // "Documents2" shares its leading text with "Documents". A comparison of plain prefixes would
    // let it through.
    String besideDocuments = write(documents + "2/d.txt");
    // The link lies in Documents but leads to the Keychain folder, so the answer must depend on
    // the resolved target.
    fs::create_symlink(secrets.utf8(), (documents + "/link.json").utf8());

    // Dots are resolved before the location is judged: "/Temp/../Temp/a.txt" stays inside, while
    // three steps up from Applications/test_foundation/Documents reach the data root. Folders,
    // missing files, relative paths and the null string are refused too.
    struct Case {
        String path;
        bool readable;
    } cases[] = {
        { inDocuments, true },
        { inContainer, true },
        // The system's temporary folder holds every program's files; the process's own are in "Temp".
        { inTemp, false },
        { "/dev/zero", false },
        { documents + "/Temp/../Temp/a.txt", true },
        { secrets, false },
        { preferences, false },
        { besideDocuments, false },
        { documents + "/../../../Keychain/secrets.json", false },
        { documents + "/link.json", false },
        { documents + "/Temp", false },
        { documents + "/missing.txt", false },
        { "Temp/a.txt", false },
        { "/etc/passwd", false },
        { String(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Paths::isReadableNamedFile(c.path), c.readable) << c.path.utf8();
}
