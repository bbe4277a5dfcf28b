/*
 * Checks which stored image files a clean-up deletes. Each test fills the images folder with files
 * of a chosen age, runs retainAssets or removeAllAssets and looks at what is left. With
 * retainAssets a file stays if a name covers it or if it changed too recently, and nothing goes
 * when the names can't be learned. The names come as a list or from a function that is called
 * while the folder is locked; the fork test checks that lock against a second process.
 */
#include "ImageStoreTestSupport.h"
#include "utilities/KPImageFolderLock.h"
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Orvex;
using namespace ImageTest;

namespace {

// Ages in seconds on either side of the default grace period: a file changed an hour ago may be
// deleted, one changed five seconds ago may not.
constexpr double old = 3600;
constexpr double recent = 5;

class ImageCleanupTest : public DataRootTest {
protected:
    static bool exists(const char* relative) { return FileSystem::fileExists(inImages(relative)); }
};

} // namespace

TEST_F(ImageCleanupTest, KeepsWhatNamesCoverAndWhatWasJustWritten)
{
    struct Entry {
        const char* path;
        double age;
        bool kept;
    } entries[] = {
        { "ABC.jpg", old, true }, { "ABC@2x.png", old, true }, // the scale-suffixed file of the identity
        { "ABCD.jpg", old, true }, // names are prefixes
        { "XABC.jpg", old, false }, { "DEF.heif", old, true }, // covered by "DEF.png": extensions do not count
        { "sub/ABC.jpg", old, false }, // paths are relative to the folder
        { "NEW.png", recent, true }, // another process may not have saved its record yet
    };
    for (const auto& entry : entries)
        writeImageFile(entry.path, entry.age);

    std::vector<String> names { "ABC", "DEF.png", "" };
    EXPECT_TRUE(KPImageValueHolder::retainAssets(names));
    for (const auto& entry : entries)
        EXPECT_EQ(exists(entry.path), entry.kept) << entry.path;
    EXPECT_FALSE(FileSystem::isDirectory(inImages("sub"))) << "emptied folders go too";
}

TEST_F(ImageCleanupTest, AnEmptyListDeletesEveryOldFile)
{
    writeImageFile("A.jpg", old);
    writeImageFile("B.png", recent);
    EXPECT_TRUE(KPImageValueHolder::retainAssets(std::vector<String> {}));
    EXPECT_FALSE(exists("A.jpg"));
    EXPECT_TRUE(exists("B.png"));
    // With no grace period, a fresh file goes as well.
    EXPECT_TRUE(
        KPImageValueHolder::retainAssets([] { return std::optional<std::vector<String>>(std::vector<String> {}); }, 0));
    EXPECT_FALSE(exists("B.png"));
}

// No answer differs from an empty answer: an empty list deletes every old file, while a missing
// list or an exception makes retainAssets return false and leave the folder alone.
TEST_F(ImageCleanupTest, NothingIsDeletedWhenTheStoreFailedToLoad)
{
    writeImageFile("A.jpg", old);
    OrvexTest::LogCapture log;
    EXPECT_FALSE(KPImageValueHolder::retainAssets([] { return std::optional<std::vector<String>>(); }));
    EXPECT_FALSE(KPImageValueHolder::retainAssets(
        []() -> std::optional<std::vector<String>> { throw std::runtime_error("damaged store"); }));
    EXPECT_TRUE(exists("A.jpg"));
    EXPECT_TRUE(log.contains("Skipped the image clean-up"));
}

TEST_F(ImageCleanupTest, NamesAreGatheredWhileTheFolderIsLocked)
{
    writeImageFile("A.jpg", old);
    bool lockedWhileGathering = false;
    // Asking from inside the callback shows that the lock is taken before the names are gathered.
    // Otherwise an image stored between the two steps could be missing from the list.
    EXPECT_TRUE(KPImageValueHolder::retainAssets([&] {
        lockedWhileGathering = KPImageFolderLock::isHeldElsewhere(KPImageFolderLock::Mode::Shared);
        return std::optional<std::vector<String>>(std::vector<String> { "A" });
    }));
    EXPECT_TRUE(lockedWhileGathering);
    EXPECT_FALSE(KPImageFolderLock::isHeldElsewhere(KPImageFolderLock::Mode::Exclusive));
}

TEST_F(ImageCleanupTest, WaitsForAnotherProcessWritingAnImage)
{
    writeImageFile("OLD.jpg", old);
    // Both paths become plain strings before the fork, so the child has nothing left to allocate.
    std::string lockPath = KPImageFolderLock::lockFilePath().utf8();
    std::string written = inImages("WRITTEN.png").utf8();
    int toChild[2];
    int toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);

    // The child stands for another executable storing an image: it holds the images lock shared while
    // it writes, and goes on to save its record later. Only system calls run in it.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child opens the lock file itself, as flock locks belong to an open file and not to a
        // path. The exit codes 2, 3 and 4 tell which step failed.
        int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0644);
        if (lock < 0 || ::flock(lock, LOCK_SH) != 0)
            _exit(2);
        int file = ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0 || ::write(file, "png", 3) != 3)
            _exit(3);
        ::close(file);
        // The byte sent tells the parent that the lock is held and the file written. The read then
        // blocks with the lock still held, until the parent answers; exiting releases it.
        char signal = 'w';
        if (::write(toParent[1], &signal, 1) != 1 || ::read(toChild[0], &signal, 1) != 1)
            _exit(4);
        _exit(0);
    }
    char signal;
    ASSERT_EQ(::read(toParent[0], &signal, 1), 1);

    std::atomic<bool> finished { false };
    std::thread cleanup([&] {
        KPImageValueHolder::retainAssets(std::vector<String> {});
        finished = true;
    });
    // Gives the clean-up time to reach the lock. A slow thread can't fail the check, since
    // finished is then still false.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(finished) << "the clean-up must wait for the write";
    signal = 'd';
    ASSERT_EQ(::write(toChild[1], &signal, 1), 1);
    cleanup.join();
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int descriptor : { toChild[0], toChild[1], toParent[0], toParent[1] })
        ::close(descriptor);

    EXPECT_TRUE(FileSystem::fileExists(String(written))) << "just written, not yet in any record";
    EXPECT_FALSE(exists("OLD.jpg"));
}

// Unlike retainAssets, this spares neither fresh files nor subfolders. The folder itself has to
// remain, as is_empty throws for a path that doesn't exist.
TEST_F(ImageCleanupTest, RemoveAllAssetsEmptiesTheFolder)
{
    writeImageFile("A.jpg", old);
    writeImageFile("B.png", recent);
    writeImageFile("sub/C.png", old);
    KPImageValueHolder::removeAllAssets();
    EXPECT_TRUE(std::filesystem::is_empty(imageFolder().utf8()));
}
