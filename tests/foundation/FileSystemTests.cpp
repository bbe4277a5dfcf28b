/*
 * Runs the FileSystem functions against real files, with a fresh temporary folder per test so that
 * tests share no files. Paths come from pathIn and written text is read back through contents,
 * while std::filesystem, stat and chmod prepare files and check results independently of
 * FileSystem. Within a test the steps build on one another: later checks count entries and rely on
 * names and modes left by earlier writes, so a write added in the middle changes the numbers
 * expected below it. Failing calls are covered too, mostly by their error text and by what they
 * leave on disk.
 */
#include "fs/FileSystem.h"
#include "support/TestSupport.h"
#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <thread>

using namespace Orvex;
namespace fs = std::filesystem;

namespace {

// Nothing is created on disk; the path is just joined. The relative part may hold several
// components, such as "logs/run.log", but must not begin with a slash, because std::filesystem
// then drops the folder's own path and the test would work outside it.
String pathIn(const OrvexTest::TemporaryDirectory& folder, const char* relative)
{
    return String((folder.path() / relative).string());
}

// A failed read becomes a marker text instead of a dereferenced empty result, so it shows up as a
// plain mismatch in EXPECT_EQ and the test goes on.
std::string contents(const String& path)
{
    auto data = FileSystem::readFile(path);
    return data ? std::string(data->asStringView()) : std::string("<unreadable>");
}

} // namespace

TEST(FileSystem, AtomicWriteReplacesWholeAndLeavesNoTemporaryFile)
{
    OrvexTest::TemporaryDirectory folder;
    String path = pathIn(folder, "settings.data");

    // The first write creates the file and the second, after the chmod, has to replace it, so both
    // ways through writeAtomically are taken.
    ASSERT_TRUE(FileSystem::writeAtomically(path, std::string_view("first")));
    EXPECT_EQ(contents(path), "first");
    ::chmod(path.utf8().c_str(), 0640);
    ASSERT_TRUE(FileSystem::writeAtomically(path, std::string_view("second, longer")));
    EXPECT_EQ(contents(path), "second, longer");

    // The struct keyword is needed because stat also names the function called next.
    struct stat info { };
    ASSERT_EQ(::stat(path.utf8().c_str(), &info), 0);
    // The mask drops the file type bits that st_mode holds beside the permissions. 0640 was chosen
    // over the common default of 0644, so a kept mode can be told from a newly given one.
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "an existing file keeps its mode";
    // Comparing the exact listing catches a leftover temporary file whatever its name is.
    EXPECT_EQ(
        *FileSystem::subpathsOfDirectory(String(folder.path().string())), std::vector<String> { "settings.data" });

    // The parent folder "missing" does not exist, and the write is expected to fail rather than
    // create it.
    String error;
    EXPECT_FALSE(FileSystem::writeAtomically(pathIn(folder, "missing/file"), std::string_view("x"), &error));
    EXPECT_TRUE(error.contains("missing/file")) << error.utf8();
    // Here the target is an existing folder, which a file cannot replace. The count of one entry
    // afterwards shows that neither failed write left anything in the folder.
    EXPECT_FALSE(FileSystem::writeAtomically(String(folder.path().string()), std::string_view("x")));
    EXPECT_EQ(FileSystem::subpathsOfDirectory(String(folder.path().string()))->size(), 1u);
}

// Files written under free names, flushing the folder after each or leaving it to one flush after all,
// take the first free name, pass over taken ones and get the umask's mode.
TEST(FileSystem, WritesUnderFreeNamesWithTheFolderFlushedOnceOrEachTime)
{
    OrvexTest::TemporaryDirectory folder;
    String path(folder.path().string());
    // Attempt 0 gives "item", attempt 1 gives "item 2" and attempt 2 gives "item 3", so the plain
    // name counts as the first. Widening before the addition keeps it from overflowing at
    // INT32_MAX.
    auto numbered = [](int32_t attempt) { return attempt ? "item " + String::number(int64_t(attempt) + 1) : String("item"); };
    // The span points into the text without copying it, so the text must outlive the call; the
    // string literals passed here do.
    auto bytes = [](std::string_view text) { return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()); };
    for (auto sync : { FileSystem::FolderSync::AfterWrite, FileSystem::FolderSync::ByCaller }) {
        SCOPED_TRACE(sync == FileSystem::FolderSync::ByCaller ? "by caller" : "after write");
        // Both names have to be free again for the second round to expect the same results. In the
        // first round there is nothing to remove and the failing unlink is ignored.
        for (const char* name : { "item", "item 2" })
            ::unlink((folder.path() / name).c_str());
        // The result is the chosen name, not a full path. The second call finds "item" taken and
        // goes on to attempt 1, "item 2".
        EXPECT_EQ(FileSystem::writeUnderFreeName(path, numbered, bytes("one"), nullptr, sync), "item");
        EXPECT_EQ(FileSystem::writeUnderFreeName(path, numbered, bytes("two"), nullptr, sync), "item 2");
        EXPECT_EQ(contents(pathIn(folder, "item")), "one");
        EXPECT_EQ(contents(pathIn(folder, "item 2")), "two");
        // After the ByCaller round this is the flush the caller still owes; after the other round
        // it merely has to succeed as well.
        EXPECT_TRUE(FileSystem::syncFolder(path));
    }
    // The umask belongs to the whole process, so the old one is put back right after the one write
    // that needs this one. Clearing the bits of 027 from 0666 leaves 0640, the mode expected
    // below.
    mode_t mask = ::umask(027);
    ::unlink((folder.path() / "item").c_str());
    // With "item" removed, its name is taken again although "item 2" still exists: the search
    // starts from attempt 0, not after the highest number in use.
    EXPECT_EQ(FileSystem::writeUnderFreeName(path, numbered, bytes("three")), "item");
    ::umask(mask);
    struct stat info { };
    ASSERT_EQ(::stat((folder.path() / "item").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(FileSystem::subpathsOfDirectory(path)->size(), 2u) << "no temporary file is left";

    String error;
    EXPECT_FALSE(FileSystem::syncFolder(pathIn(folder, "missing"), &error));
    EXPECT_TRUE(error.contains("missing")) << error.utf8();
}

// Several files written together take free names in their order (each passing over the names taken
// before it, its own batch's too); one that finds no name, or a folder that cannot be flushed, is reported
// and leaves the others written, and no temporary file stays.
TEST(FileSystem, WritesSeveralNewFilesTogetherUnderFreeNames)
{
    OrvexTest::TemporaryDirectory folder;
    String path(folder.path().string());
    // Takes the plain name beforehand, so the batch has to start at "item 2".
    std::ofstream(folder.path() / "item") << "before";
    auto numbered = [](int32_t attempt) { return attempt ? "item " + String::number(int64_t(attempt) + 1) : String("item"); };
    auto bytes = [](std::string_view text) { return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()); };
    // The second entry offers "a/b" at every attempt, which cannot name a file directly in the
    // folder, so its search has to end in an error. It stands between good entries to show that
    // the later ones are still written.
    const FileSystem::NewFile files[] = {
        { bytes("one"), numbered },
        { bytes("nowhere"), [](int32_t) { return String("a/b"); } },
        { bytes("two"), numbered },
        { bytes("text"), [](int32_t attempt) { return attempt ? String("text 2") : String("text"); } },
    };
    String missing = pathIn(folder, "missing");
    // One folder that exists and one that does not: the failed flush is expected in flushError,
    // apart from the errors of the single files.
    const String flushed[] = { String(folder.path().parent_path().string()), missing };
    FileSystem::NewFilesWritten written = FileSystem::writeUnderFreeNames(path, files, flushed);
    // Names and errors keep the order of the input, with a null name where a file was not written.
    // "one" passes over "item" and takes "item 2"; "two" passes over both and takes "item 3".
    EXPECT_EQ(written.names, (std::vector<String> { "item 2", String(), "item 3", "text" }));
    ASSERT_EQ(written.errors.size(), 4u);
    EXPECT_TRUE(written.errors[0].isNull());
    EXPECT_TRUE(written.errors[1].contains("free name")) << written.errors[1].utf8();
    EXPECT_TRUE(written.errors[2].isNull() && written.errors[3].isNull());
    EXPECT_TRUE(written.flushError.contains("missing")) << written.flushError.utf8();
    EXPECT_EQ(contents(pathIn(folder, "item")), "before");
    EXPECT_EQ(contents(pathIn(folder, "item 2")), "one");
    EXPECT_EQ(contents(pathIn(folder, "item 3")), "two");
    EXPECT_EQ(contents(pathIn(folder, "text")), "text");
    EXPECT_EQ(FileSystem::subpathsOfDirectory(path)->size(), 4u) << "no temporary file is left";

    // The first entry is written alone, with no folders listed to flush. "item" to "item 3" are
    // taken by now, so it becomes "item 4".
    EXPECT_TRUE(FileSystem::writeUnderFreeNames(path, std::span(files).first(1)).flushError.isNull());
    EXPECT_EQ(contents(pathIn(folder, "item 4")), "one");
    // A missing target folder is reported as the error of the file itself, at the file's own
    // index.
    FileSystem::NewFilesWritten intoMissing = FileSystem::writeUnderFreeNames(missing, std::span(files).first(1));
    EXPECT_TRUE(intoMissing.names[0].isNull());
    EXPECT_TRUE(intoMissing.errors[0].contains("missing")) << intoMissing.errors[0].utf8();
}

TEST(FileSystem, ReadersNeverSeeAPartialAtomicWrite)
{
    OrvexTest::TemporaryDirectory folder;
    String path = pathIn(folder, "big");
    // Each text is one letter repeated over a mebibyte, so a shortened read or a mix of old and
    // new bytes equals neither of them.
    const std::string a(1 << 20, 'a');
    const std::string b(1 << 20, 'b');
    // The file must exist before the reader starts, because the reader counts a failed read as
    // torn.
    ASSERT_TRUE(FileSystem::writeAtomically(path, a));

    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 };
    std::atomic<int> reads { 0 };
    std::thread reader([&] {
        // Reads without pause until told to stop. A file that is missing for a moment counts as
        // torn too, so replacing it must not leave a gap in which the path leads nowhere.
        while (!done) {
            auto data = FileSystem::readFile(path);
            if (!data || (data->asStringView() != a && data->asStringView() != b))
                ++torn;
            ++reads;
        }
    });
    // Even rounds write b and odd ones a. As the file starts out holding a, every write changes
    // its contents.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(FileSystem::writeAtomically(path, i % 2 ? a : b));
    // Has to come before the join, since the reader loops until it sees this flag.
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
}

TEST(FileSystem, ReadAppendAndCreateDirectories)
{
    OrvexTest::TemporaryDirectory folder;
    // The folder "logs" does not exist yet, so the read below fails for want of the folder as well
    // as the file.
    String log = pathIn(folder, "logs/run.log");
    String error;
    EXPECT_FALSE(FileSystem::readFile(log, &error));
    EXPECT_FALSE(error.isEmpty());

    ASSERT_TRUE(FileSystem::createDirectory(pathIn(folder, "logs")));
    // The first append creates the file and the second adds to its end.
    ASSERT_TRUE(FileSystem::appendToFile(log, std::string_view("one\n")));
    ASSERT_TRUE(FileSystem::appendToFile(log, std::string_view("two\n")));
    EXPECT_EQ(contents(log), "one\ntwo\n");

    // Missing parents are created on the way, and asking again for a folder that exists counts as
    // success.
    EXPECT_TRUE(FileSystem::createDirectory(pathIn(folder, "a/b/c")));
    EXPECT_TRUE(FileSystem::createDirectory(pathIn(folder, "a/b/c")));
    EXPECT_TRUE(FileSystem::isDirectory(pathIn(folder, "a/b/c")));
    EXPECT_FALSE(FileSystem::createDirectory(log, &error)) << "a file is in the way";
    // Here the file stands in the middle of the path instead of at its end. The checks that follow
    // show the log is still a plain file after both refusals.
    EXPECT_FALSE(FileSystem::createDirectory(pathIn(folder, "logs/run.log/sub")));
    EXPECT_TRUE(FileSystem::fileExists(log));
    EXPECT_FALSE(FileSystem::isDirectory(log));
    EXPECT_FALSE(FileSystem::fileExists(pathIn(folder, "nothing")));
}

TEST(FileSystem, RecursiveListingAndRemoval)
{
    OrvexTest::TemporaryDirectory folder;
    fs::path root = folder.path() / "Downloads";
    fs::create_directories(root / "b" / "inner");
    fs::create_directories(root / "a");
    FileSystem::writeAtomically(String((root / "z.txt").string()), std::string_view("z"));
    FileSystem::writeAtomically(String((root / "b" / "inner" / "deep.bin").string()), std::string_view("d"));
    FileSystem::writeAtomically(String((root / "b" / "c.txt").string()), std::string_view("c"));
    // A link to a folder is listed, not followed, and removing it leaves its target alone.
    fs::create_directory_symlink(folder.path() / "outside", root / "link");
    // The link was made before its target existed, which a symbolic link allows. From here on it
    // leads to a real folder, so a listing that followed it would show "link/keep".
    fs::create_directories(folder.path() / "outside");
    FileSystem::writeAtomically(String((folder.path() / "outside" / "keep").string()), std::string_view("k"));

    auto listed = FileSystem::subpathsOfDirectory(String(root.string()));
    ASSERT_TRUE(listed);
    // Paths are relative to the listed folder and sorted, with a folder ahead of what it holds.
    // Folders are listed as well as files.
    std::vector<String> expected { "a", "b", "b/c.txt", "b/inner", "b/inner/deep.bin", "link", "z.txt" };
    EXPECT_EQ(*listed, expected);

    String error;
    EXPECT_FALSE(FileSystem::subpathsOfDirectory(pathIn(folder, "none"), &error));
    EXPECT_FALSE(error.isEmpty());

    // One level, with each entry's kind; the link is not followed.
    auto entries = FileSystem::contentsOfDirectory(String(root.string()));
    ASSERT_TRUE(entries);
    // Collecting into a map leaves the order of the entries out of the comparison.
    std::map<String, FileSystem::EntryKind> kinds;
    for (const auto& entry : *entries)
        kinds[entry.name] = entry.kind;
    using Kind = FileSystem::EntryKind;
    std::map<String, Kind> expectedKinds { { "a", Kind::Folder }, { "b", Kind::Folder }, { "link", Kind::Link },
        { "z.txt", Kind::File } };
    EXPECT_EQ(kinds, expectedKinds);
    // Clears the message of the earlier failure, which would otherwise satisfy the check after the
    // next call.
    error = String();
    EXPECT_FALSE(FileSystem::contentsOfDirectory(pathIn(folder, "none"), &error));
    EXPECT_FALSE(error.isEmpty());

    // A file, and a link by itself.
    ASSERT_TRUE(FileSystem::removeItem(String((root / "z.txt").string())));
    ASSERT_TRUE(FileSystem::removeItem(String((root / "link").string())));
    EXPECT_FALSE(fs::exists(root / "z.txt"));
    // is_symlink looks at the link itself, whereas exists would follow it to its target.
    EXPECT_FALSE(fs::is_symlink(root / "link"));
    EXPECT_TRUE(fs::exists(folder.path() / "outside" / "keep"));
    // Put back so that the recursive removal below meets a link inside the tree and has to spare
    // what it leads to.
    fs::create_directory_symlink(folder.path() / "outside", root / "link");

    ASSERT_TRUE(FileSystem::removeItem(String(root.string())));
    EXPECT_FALSE(fs::exists(root));
    EXPECT_TRUE(fs::exists(folder.path() / "outside" / "keep"));
    // An item that is already gone is an error, not a success.
    EXPECT_FALSE(FileSystem::removeItem(String(root.string()), &error));

    fs::path scratch = folder.path() / "Temp";
    fs::create_directories(scratch / "a" / "b");
    FileSystem::writeAtomically(String((scratch / "a" / "b" / "f").string()), std::string_view("f"));
    FileSystem::removeItemInBackground(String(scratch.string()));
    // The removal may still be running when the call returns, so the test polls until the folder
    // has vanished.
    EXPECT_TRUE(OrvexTest::waitUntil([&] { return !fs::exists(scratch); }));
    EXPECT_TRUE(fs::exists(folder.path() / "outside" / "keep"));
}

TEST(FileSystem, ModificationDates)
{
    OrvexTest::TemporaryDirectory folder;
    String path = pathIn(folder, "dated");
    FileSystem::writeAtomically(path, std::string_view("x"));

    auto now = FileSystem::modificationDate(path);
    ASSERT_TRUE(now);
    // Five seconds leave room for a slow run and for time() counting whole seconds.
    EXPECT_NEAR(now->timeIntervalSince(Date::fromUnixTime(static_cast<double>(time(nullptr)))), 0, 5);

    // The first value has a fraction that a timestamp in whole seconds would lose, the second lies
    // before the reference date, and the third is the reference date itself.
    for (double when : { 123456789.25, -86400.5, 0.0 }) {
        ASSERT_TRUE(FileSystem::setModificationDate(path, Date(when)));
        EXPECT_NEAR(FileSystem::modificationDate(path)->timeIntervalSinceReferenceDate(), when, 1e-6);
    }
    EXPECT_TRUE(FileSystem::setModificationDate(String(folder.path().string()), Date(10)));
    EXPECT_NEAR(
        FileSystem::modificationDate(String(folder.path().string()))->timeIntervalSinceReferenceDate(), 10, 1e-6);

    String error;
    EXPECT_FALSE(FileSystem::modificationDate(pathIn(folder, "missing"), &error));
    EXPECT_FALSE(FileSystem::setModificationDate(pathIn(folder, "missing"), Date(1), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(FileSystem, CopyAndMove)
{
    OrvexTest::TemporaryDirectory folder;
    fs::path source = folder.path() / "source";
    fs::create_directories(source / "sub");
    FileSystem::writeAtomically(String((source / "sub" / "file").string()), std::string_view("payload"));
    // A date far from the present lets the copy's date be told from one given at the time of
    // copying.
    FileSystem::setModificationDate(String((source / "sub" / "file").string()), Date(1000));

    String copy = pathIn(folder, "copy");
    ASSERT_TRUE(FileSystem::copyItem(String(source.string()), copy));
    EXPECT_EQ(contents(copy + "/sub/file"), "payload");
    EXPECT_NEAR(FileSystem::modificationDate(copy + "/sub/file")->timeIntervalSinceReferenceDate(), 1000, 1e-6);

    // Nothing is replaced: an existing destination makes copy and move fail and stays as it was.
    String error;
    FileSystem::writeAtomically(pathIn(folder, "taken"), std::string_view("mine"));
    EXPECT_FALSE(FileSystem::copyItem(copy + "/sub/file", pathIn(folder, "taken"), &error));
    EXPECT_FALSE(FileSystem::moveItem(copy + "/sub/file", pathIn(folder, "taken"), &error));
    EXPECT_EQ(contents(pathIn(folder, "taken")), "mine");
    // A missing source must not leave an empty destination behind.
    EXPECT_FALSE(FileSystem::copyItem(pathIn(folder, "missing"), pathIn(folder, "x"), &error));
    EXPECT_FALSE(FileSystem::fileExists(pathIn(folder, "x")));

    // A whole folder moves with its contents. The source is checked last, to show that the copy
    // shared nothing with it.
    ASSERT_TRUE(FileSystem::moveItem(copy, pathIn(folder, "moved")));
    EXPECT_FALSE(FileSystem::fileExists(copy));
    EXPECT_EQ(contents(pathIn(folder, "moved/sub/file")), "payload");
    EXPECT_EQ(contents(String(source.string()) + "/sub/file"), "payload");
}
