/*
 * Exercises the file-backed secret store through its public calls and then looks at the disk. Each
 * test works in its own temporary directory, so the file's path, its permission bits and any
 * set-aside copy can be checked directly. Two stores opened on one path stand in for two
 * processes, and captured log text shows that values stay out of the log.
 */
#include "secrets/FileSecretStore.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Orvex;
namespace fs = std::filesystem;

namespace {

// Masks the file type bits away, leaving only the permissions. A path that cannot be read by stat
// gives 0, so a missing file fails the comparisons with 0600 and 0700.
mode_t modeOf(const fs::path& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

} // namespace

TEST(FileSecretStore, OnlyTheUserCanReadTheSecrets)
{
    OrvexTest::TemporaryDirectory root;
    fs::path file = root.path() / "Keychain" / "secrets.json";
    auto store = make<FileSecretStore>(String(file.string()));
    EXPECT_TRUE(store->secretForKey("ftp.password").isNull());
    ASSERT_TRUE(store->setSecret("pa55", "ftp.password"));
    ASSERT_TRUE(store->setSecret("k3y", "weather.key"));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file.parent_path()), 0700u);

    // A second store on the same file (another process) sees the values; removal is seen too.
    auto other = make<FileSecretStore>(String(file.string()));
    EXPECT_EQ(other->secretForKey("ftp.password"), "pa55");
    ASSERT_TRUE(other->setSecret(String(), "ftp.password"));
    // This store wrote the key itself earlier, so an answer from values kept in memory would fail
    // here.
    EXPECT_TRUE(store->secretForKey("ftp.password").isNull());
    EXPECT_EQ(store->secretForKey("weather.key"), "k3y");

    // A file that was opened up is closed again on the next write.
    fs::permissions(
        file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    ASSERT_TRUE(store->setSecret("new", "weather.key"));
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST(FileSecretStore, DamagedFilesAreSetAsideAndSecretsNeverLogged)
{
    OrvexTest::TemporaryDirectory root;
    fs::path file = root.path() / "secrets.json";
    std::ofstream(file) << "{ not json";
    auto store = make<FileSecretStore>(String(file.string()));
    EXPECT_TRUE(store->secretForKey("any").isNull());

    OrvexTest::LogCapture log;
    ASSERT_TRUE(store->setSecret("hunter2", "account"));
    EXPECT_TRUE(fs::exists(root.path() / "secrets.json.damaged"));
    EXPECT_EQ(store->secretForKey("account"), "hunter2");
    EXPECT_FALSE(log.contains("hunter2"));

    // A store that cannot write says so, by key only.
    auto blocked = make<FileSecretStore>(String((root.path() / "secrets.json" / "inside").string()));
    // By now secrets.json is a regular file, so nothing can be created beneath it, whatever rights
    // the user running the test has.
    EXPECT_FALSE(blocked->setSecret("hunter3", "account"));
    EXPECT_FALSE(log.contains("hunter3"));
}

TEST(FileSecretStore, StandardStoreFollowsTheDataRoot)
{
    OrvexTest::TemporaryDirectory root;
    // Has to be set before standard() is called, and lasts until the test ends.
    OrvexTest::ScopedEnvironment environment("ORVEX_HOME", root.path().c_str());
    auto store = FileSecretStore::standard();
    ASSERT_TRUE(store->setSecret("v", "k"));
    EXPECT_TRUE(fs::exists(root.path() / "Keychain" / "secrets.json"));
}
