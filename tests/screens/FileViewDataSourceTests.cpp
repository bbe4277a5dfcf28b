/*
 * Checks the data sources beneath the file browser without opening one: how a folder tree and the
 * local storage are listed, sorted and filtered, and what renaming and deleting do to the disk.
 * Sources are called directly, and a failed rename is recognised by its null result. The tests on
 * the root folder place files and a symbolic link around it to prove that changes stay inside. Two
 * table-driven tests at the end cover the icon names and the size texts.
 */
#include "ScreensTestSupport.h"
#include "fs/Paths.h"
#include "image/Image.h"
#include "net/URL.h"
#include "runtime/Data.h"
#include "services/KPFileViewController.h"
#include "services/KPLocalFileViewDataSource.h"
#include "services/KPLocalStorageDataSource.h"
#include "services/KPLocalStorageFileViewDataSource.h"
#include "viewers/KPDataDescriptor_Data.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace ScreensTest;

namespace {

class FileSources : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        root = dataRoot() / "tree";
        std::filesystem::create_directories(root);
        source = KPLocalFileViewDataSource::sourceWithRootPath(path(root));
    }
    static String path(const std::filesystem::path& path) { return String(path.string()); }
    // Keeps the order of the list, since most of the checks here are about sorting.
    std::vector<std::string> names(const std::vector<String>& files)
    {
        std::vector<std::string> result;
        for (const String& file : files)
            result.push_back(std::filesystem::path(file.utf8()).filename().string());
        return result;
    }
    // Lists the root by passing no folder. The flag starts as true, so the check passes only if
    // the source itself clears it.
    std::vector<std::string> listed()
    {
        bool async = true;
        auto files = source->list({}, async);
        EXPECT_FALSE(async);
        return names(files);
    }
    // Takes the date as an argument so that sorting by date does not depend on when the test runs.
    // The name that addFile returns is compared because the file is later looked up under it.
    void addToStorage(const char* name, double unixTime)
    {
        String stored = KPLocalStorageDataSource::localStorageDataSource()->addFile(
            name, *Data::create(std::string_view("stored")), Date::fromUnixTime(unixTime));
        ASSERT_EQ(stored, String(name));
    }

    std::filesystem::path root;
    RefPtr<KPLocalFileViewDataSource> source;
};

} // namespace

TEST_F(FileSources, ListsFoldersFirstThenNamesCapitalsFirst)
{
    writeText(root / "beta.txt", "b");
    writeText(root / "Zeta.txt", "z");
    writeText(root / ".hidden", "h");
    writeText(root / "alpha.txt", "a");
    std::filesystem::create_directories(root / "zfolder");
    std::filesystem::create_directories(root / "Afolder");
    // Folders come first, and within each group names are ordered by character code: the dot (46)
    // comes before Z (90), and Z before a (97). Hidden files are listed too.
    EXPECT_EQ(listed(), (std::vector<std::string> { "Afolder", "zfolder", ".hidden", "Zeta.txt", "alpha.txt", "beta.txt" }));

    EXPECT_TRUE(source->isFolder(path(root / "zfolder")));
    EXPECT_FALSE(source->isFolder(path(root / "beta.txt")));
    EXPECT_EQ(source->fileSize(path(root / "beta.txt")), 1);
    // A missing file has size 0 and raises no error, so callers cannot tell it from an empty file
    // by size alone.
    EXPECT_EQ(source->fileSize(path(root / "missing")), 0);

    bool async = true;
    EXPECT_TRUE(source->list(path(root / "missing"), async).empty()) << "an unreadable folder lists empty";
}

// The two files with equal times are written in the order b, a, so only a tie broken by name puts
// a-same.txt first.
TEST_F(FileSources, ListsNewestFirstByDateWithTiesByName)
{
    writeText(root / "old.txt", "o");
    writeText(root / "b-same.txt", "b");
    writeText(root / "a-same.txt", "a");
    std::filesystem::create_directories(root / "newest");
    setModified(root / "old.txt", 1000000);
    setModified(root / "b-same.txt", 2000000);
    setModified(root / "a-same.txt", 2000000);
    setModified(root / "newest", 3000000);
    source->setSortByDate(true);
    EXPECT_EQ(listed(), (std::vector<std::string> { "newest", "a-same.txt", "b-same.txt", "old.txt" }));
}

// The filter is split at commas, and the space before the second pattern does not count.
// Report.PDF matches the first pattern and notes.txt the second despite the different case, and
// they come out by name with the capital first.
TEST_F(FileSources, StorageFilterMatchesAnyPatternIgnoringCase)
{
    addToStorage("Report.PDF", 1000);
    addToStorage("photo.jpg", 3000);
    addToStorage("notes.txt", 2000);
    auto storage = make<KPLocalStorageFileViewDataSource>();
    storage->setFilter("*.pdf, *.TXT");
    bool async = true;
    EXPECT_EQ(storage->list({}, async), (std::vector<String> { "Report.PDF", "notes.txt" }));
    EXPECT_FALSE(async);

    storage->setFilter({});
    // By date the order is 3000, 2000, 1000: photo.jpg, notes.txt, Report.PDF.
    storage->setSortByDate(true);
    EXPECT_EQ(storage->list({}, async), (std::vector<String> { "photo.jpg", "notes.txt", "Report.PDF" }));
    EXPECT_TRUE(storage->rootPath().isNull());
    // The space has to be escaped for the name to form a valid URL.
    EXPECT_EQ(storage->previewURL("my file.txt")->absoluteString(), "lfile:my%20file.txt");
    EXPECT_TRUE(storage->canDeleteFile("notes.txt"));
    EXPECT_FALSE(storage->canDeleteFile("missing.txt"));
    EXPECT_FALSE(storage->canDeleteFiles()) << "the storage offers no bulk delete";
}

// The new name is given without an extension and takes over the old one, so "summary" becomes
// summary.txt. A failed rename answers null and leaves the file where it was.
TEST_F(FileSources, RenameKeepsTheExtensionAndReportsFailure)
{
    writeText(root / "report.txt", "r");
    EXPECT_EQ(source->renameFile(path(root / "report.txt"), "summary"), path(root / "summary.txt"));
    EXPECT_TRUE(std::filesystem::exists(root / "summary.txt"));

    // A move that fails answers no path, where it used to answer the path it never reached.
    writeText(root / "taken.txt", "t");
    // Fails because taken.txt exists; an existing file is not overwritten.
    EXPECT_TRUE(source->renameFile(path(root / "summary.txt"), "taken").isNull());
    EXPECT_TRUE(source->renameFile(path(root / "gone.txt"), "other").isNull());
    EXPECT_TRUE(std::filesystem::exists(root / "summary.txt"));
}

// Each path below leaves the root in its own way: through dot-dot, through a link, through both,
// to the parent itself, or by naming an outside file directly. Neither operation may follow it.
TEST_F(FileSources, RenamesAndDeletesStayInsideTheRoot)
{
    std::filesystem::path outside = dataRoot() / "outside";
    writeText(outside / "secret.txt", "secret");
    std::filesystem::create_directory_symlink(outside, root / "link");
    writeText(root / "mine.txt", "m");

    // As plain text "link/.." reads like the root, but the file system follows the link first and
    // arrives at the parent of the outside folder. Checking the text alone would not catch that.
    for (const String& file : { path(root / ".." / "outside" / "secret.txt"), path(root / "link" / "secret.txt"),
             path(root / "link" / ".."), path(root / ".."), path(outside / "secret.txt") }) {
        source->deleteFile(file);
        EXPECT_TRUE(source->renameFile(file, "renamed").isNull()) << file.utf8();
    }
    EXPECT_TRUE(std::filesystem::exists(outside / "secret.txt"));
    EXPECT_FALSE(std::filesystem::exists(outside / "renamed.txt"));

    // The first two names hold a slash, the third names the parent folder and the last is empty.
    // Each must answer null and leave mine.txt in place.
    for (const char* name : { "../escaped", "sub/name", "..", "" })
        EXPECT_TRUE(source->renameFile(path(root / "mine.txt"), name).isNull()) << name;
    EXPECT_TRUE(std::filesystem::exists(root / "mine.txt"));

    // The link itself lies inside the root: deleting it removes the link, never what it points to.
    source->deleteFile(path(root / "link"));
    // exists() follows links, so a link whose target had vanished would also answer false. The
    // next check, that the target is still there, shows that it was the link that went.
    EXPECT_FALSE(std::filesystem::exists(root / "link"));
    EXPECT_TRUE(std::filesystem::exists(outside / "secret.txt"));
    source->deleteFile(path(root / "mine.txt"));
    EXPECT_FALSE(std::filesystem::exists(root / "mine.txt"));
}

// The extension is compared in lower case and the folders do not matter. A file without an
// extension and one with an unknown extension both get the plain document icon.
TEST(FileTypeIcons, ImageNamesByLowerCasedExtension)
{
    struct Case {
        const char* file;
        const char* image;
    } cases[] = {
        { "/a/photo.JPG", "file-type-image" },
        { "/a/README", "document" },
        { "/a/archive.tar", "file-type-zip" },
        { "song.mp3", "file-type-music" },
        { "table.csv", "file-type-tabular-data" },
        { "movie.unknown", "document" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(KPFileViewController::thumbnailFileName(c.file), String(c.image)) << c.file;
    EXPECT_TRUE(KPFileViewController::thumbnail("photo.jpg"));
    // Registered in capitals and looked up in small letters, so added extensions ignore case as
    // well.
    KPFileViewController::addThumbnail({ "ORX" }, "file-type-code");
    EXPECT_EQ(KPFileViewController::thumbnailFileName("flow.orx"), "file-type-code");
}

// The unit moves up once the value reaches 500 in the current one, not 1024. So 500 bytes are 500
// / 1024 = 0.488, shown as 0.49 KB, while 511999 bytes still round to 500.00 KB and one byte more
// gives 0.49 MB.
TEST(DataSizeText, TwoDecimalsAndTheUnit)
{
    struct Case {
        int64_t bytes;
        const char* text;
    } cases[] = {
        { 1, "1.00 B" },
        { 499, "499.00 B" },
        { 500, "0.49 KB" },
        { 511999, "500.00 KB" },
        { 512000, "0.49 MB" },
        { 524288000, "0.49 GB" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(KPDataDescriptor_Data::formatDataSize(c.bytes), String(c.text)) << c.bytes;
    // Zero has no text at all, so callers that want to show it must supply their own.
    EXPECT_TRUE(KPDataDescriptor_Data::formatDataSize(0).isNull());
}
