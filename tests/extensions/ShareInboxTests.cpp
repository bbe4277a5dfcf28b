#include "ExtensionProcess.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "runtime/Data.h"
#include "support/TestSupport.h"
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sys/stat.h>

using namespace Orvex;
namespace fs = std::filesystem;

namespace {

class ShareInbox : public ::testing::Test {
protected:
    fs::path inbox() const { return m_home.path() / "Containers" / "group.61lanterns.orvex.sharedData" / "Shared Data"; }
    std::set<std::string> inboxNames() const
    {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(inbox(), error))
            names.insert(entry.path().filename().string());
        return names;
    }
    fs::path write(const std::string& name, std::string_view bytes)
    {
        fs::path path = m_files.path() / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    fs::path writePNG(const std::string& name)
    {
        RefPtr<Data> png = ImageCodec::encodePNG(*Image::create(Bitmap::create(8, 6), 1));
        return write(name, std::string_view(reinterpret_cast<const char*>(png->bytes()), png->length()));
    }
    std::string share(const std::vector<std::string>& arguments)
    {
        return OrvexTest::runProgram(m_home.path(), ORVEX_SHARE_PROGRAM, arguments);
    }
    std::string host(const std::vector<std::string>& arguments)
    {
        return OrvexTest::runProgram(m_home.path(), ORVEX_HOST_PROGRAM, arguments);
    }

    OrvexTest::TemporaryDirectory m_home;
    OrvexTest::TemporaryDirectory m_files;
};

const std::regex uuidName("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.(jpeg|jpg|url|vcf)");

size_t countMatching(const std::set<std::string>& names, const std::string& extension)
{
    return std::count_if(names.begin(), names.end(), [&](const std::string& name) {
        std::smatch match;
        return std::regex_match(name, match, uuidName) && match[1] == extension;
    });
}

} // namespace

TEST_F(ShareInbox, ImagesLinksCardsAndFilesLandUnderTheirNamesWithTheTypedText)
{
    fs::path first = writePNG("one.png");
    fs::path second = writePNG("two.png");
    fs::path card = write("card.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ada\r\nEND:VCARD\r\n");
    fs::path pdf = write("Report.pdf", "%PDF-1.4\n");
    fs::path action = write("Tool.action", "{}");
    std::string output = share({ "--text", "Look at these", "--image", first.string(), "--image", second.string(), "--contact",
        card.string(), "https://example.com/page?q=1", pdf.string(), "file://" + action.string() });
    ASSERT_NE(output.find("exit=0"), std::string::npos) << output;

    auto names = inboxNames();
    EXPECT_EQ(countMatching(names, "jpeg") + countMatching(names, "jpg"), 2u) << output;
    EXPECT_EQ(countMatching(names, "url"), 1u) << output;
    EXPECT_EQ(countMatching(names, "vcf"), 1u) << output;
    EXPECT_TRUE(names.count("Report.pdf")) << output;
    EXPECT_TRUE(names.count("Tool.action")) << output;
    EXPECT_EQ(OrvexTest::readFile(inbox() / "description.txt"), "Look at these");
    EXPECT_EQ(names.size(), 7u) << output;
    for (const auto& name : names) {
        if (name.ends_with(".url"))
            EXPECT_EQ(OrvexTest::readFile(inbox() / name), "https://example.com/page?q=1");
        if (name.ends_with(".jpeg") || name.ends_with(".jpg")) {
            std::string bytes = OrvexTest::readFile(inbox() / name);
            auto decoded = ImageCodec::decode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
            ASSERT_TRUE(decoded) << name;
            EXPECT_EQ(ImageCodec::formatOf(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())), ImageFormat::JPEG);
            EXPECT_EQ(decoded->pixelWidth(), 8);
        }
        if (name.ends_with(".vcf"))
            EXPECT_EQ(OrvexTest::readFile(inbox() / name), OrvexTest::readFile(card));
    }
    EXPECT_EQ(OrvexTest::readFile(inbox() / "Report.pdf"), "%PDF-1.4\n");
}

// A name is never written over: not by a file of the same name in this share or a later one, and
// "description.txt" is the typed text's alone; the typed text of a later share does not replace it
// either.
TEST_F(ShareInbox, SameNamesAndTheDescriptionNameNeverReplaceAnItem)
{
    fs::path first = write("a/notes.txt", "first");
    fs::path second = write("b/notes.txt", "second");
    fs::path description = write("c/description.txt", "a shared file");
    // A path relative to the folder the program starts in (the data root here).
    fs::copy_file(second, m_home.path() / "notes.txt");
    std::string output = share({ "--text", "typed", first.string(), "notes.txt", description.string() });
    ASSERT_NE(output.find("exit=0"), std::string::npos) << output;
    output = share({ first.string() });
    ASSERT_NE(output.find("exit=0"), std::string::npos) << output;
    output = share({ "--text", "typed later", second.string() });
    ASSERT_NE(output.find("exit=0"), std::string::npos) << output;

    EXPECT_EQ(inboxNames(), (std::set<std::string> { "notes.txt", "notes 2.txt", "notes 3.txt", "notes 4.txt", "description 2.txt",
                                "description.txt", "description 3.txt" }));
    EXPECT_EQ(OrvexTest::readFile(inbox() / "description 3.txt"), "typed later");
    EXPECT_EQ(OrvexTest::readFile(inbox() / "notes.txt"), "first");
    EXPECT_EQ(OrvexTest::readFile(inbox() / "notes 2.txt"), "second");
    EXPECT_EQ(OrvexTest::readFile(inbox() / "notes 3.txt"), "first");
    EXPECT_EQ(OrvexTest::readFile(inbox() / "description 2.txt"), "a shared file");
    EXPECT_EQ(OrvexTest::readFile(inbox() / "description.txt"), "typed");
}

TEST_F(ShareInbox, NothingButTextOrItemsThatCannotBeReadWriteNothing)
{
    std::string output = share({ "--text", "only words" });
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_TRUE(inboxNames().empty());

    fs::path notAnImage = write("fake.png", "not an image");
    output = share({ "--text", "words", "--image", notAnImage.string(), (m_files.path() / "missing.pdf").string(), m_files.path().string() });
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_NE(output.find("is no image"), std::string::npos) << output;
    EXPECT_NE(output.find("cannot be read"), std::string::npos) << output;
    EXPECT_TRUE(inboxNames().empty()) << output;
}

// `orvex inbox` lists what was shared; importing puts action documents into the store and the rest, the
// typed text too, into local file storage, then empties the inbox.
TEST_F(ShareInbox, TheHostImportsTheInboxAndClearsIt)
{
    fs::path actions = fs::path(ORVEX_TEST_FIXTURES) / "extensions" / "intents.actions";
    fs::path pdf = write("Report.pdf", "%PDF-1.4\n");
    std::string output = share({ "--text", "For later", actions.string(), pdf.string(), "https://example.com/" });
    ASSERT_NE(output.find("exit=0"), std::string::npos) << output;
    // A link planted in the inbox leads out of it: it is no item.
    fs::create_symlink(m_files.path() / "Report.pdf", inbox() / "planted.pdf");

    output = host({ "inbox" });
    EXPECT_NE(output.find("intents.actions  com.61lanterns.orvex.Actions"), std::string::npos) << output;
    EXPECT_NE(output.find("Report.pdf  com.adobe.pdf"), std::string::npos) << output;
    EXPECT_NE(output.find(".url  public.url"), std::string::npos) << output;
    EXPECT_NE(output.find("Text: For later"), std::string::npos) << output;
    EXPECT_EQ(output.find("planted"), std::string::npos) << output;

    output = host({ "inbox", "import" });
    std::string imported = output;
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_NE(output.find("Greeting"), std::string::npos) << output;
    EXPECT_NE(output.find("Saved Report.pdf"), std::string::npos) << output;
    EXPECT_EQ(inboxNames(), std::set<std::string> { "planted.pdf" });

    output = host({ "list" });
    EXPECT_NE(output.find("siritext"), std::string::npos) << output;
    EXPECT_NE(imported.find("Saved description.txt"), std::string::npos) << imported;
    fs::path storage = m_home.path() / "Containers" / "group.61lanterns.orvex.localStorage" / "Local Storage";
    EXPECT_EQ(OrvexTest::readFile(storage / "Report.pdf"), "%PDF-1.4\n");
    EXPECT_EQ(OrvexTest::readFile(storage / "description.txt"), "For later");

    // The text of a share alone is kept too, under a name of its own.
    std::ofstream(inbox() / "description.txt") << "Only words";
    output = host({ "inbox", "import" });
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_EQ(OrvexTest::readFile(storage / "description-1.txt"), "Only words") << output;
    EXPECT_EQ(inboxNames(), std::set<std::string> { "planted.pdf" });

    share({ pdf.string() });
    EXPECT_NE(host({ "inbox", "clear" }).find("exit=0"), std::string::npos);
    EXPECT_TRUE(inboxNames().empty() || inboxNames() == std::set<std::string> { "planted.pdf" });
    EXPECT_NE(host({ "inbox", "bogus" }).find("exit=2"), std::string::npos);

    // An inbox that cannot be read is no empty one: listing, importing and clearing it fail.
    fs::remove_all(inbox());
    std::ofstream(inbox()) << "no folder";
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>> { { "inbox" }, { "inbox", "import" }, { "inbox", "clear" } }) {
        output = host(command);
        EXPECT_NE(output.find("exit=1"), std::string::npos) << output;
        EXPECT_NE(output.find("the share inbox cannot be read"), std::string::npos) << output;
    }
}

// A file's name keeps its leading dot, through the inbox into local storage; a file named as the entry
// that the readers of the inbox and of local storage leave out goes under a name of its own, so that it
// is imported like any other.
TEST_F(ShareInbox, NamesWithALeadingDotAreKeptAndEveryItemIsImported)
{
    fs::path profile = write(".profile", "hidden settings");
    fs::path listing = write(".DS_Store", "a folder's listing");
    std::string output = share({ profile.string(), listing.string() });
    ASSERT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_EQ(inboxNames(), (std::set<std::string> { ".profile", ".DS_Store 2" })) << output;

    output = host({ "inbox", "import" });
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_TRUE(inboxNames().empty()) << output;
    fs::path storage = m_home.path() / "Containers" / "group.61lanterns.orvex.localStorage" / "Local Storage";
    EXPECT_EQ(OrvexTest::readFile(storage / ".profile"), "hidden settings") << output;
    EXPECT_EQ(OrvexTest::readFile(storage / ".DS_Store 2"), "a folder's listing") << output;
}

// A finished share is on disk and never shows a part of a file: every item's bytes, and the text's, are
// flushed before any of them takes its name (all at once, so that they share the file system's commit),
// and the inbox's names once, after the last; the first share also flushes the names of the folders it
// made on the way to the inbox.
TEST_F(ShareInbox, EveryFileIsFlushedBeforeItTakesItsNameAndTheNamesOnceAfterTheLast)
{
    fs::path pdf = write("Report.pdf", "%PDF-1.4\n");
    fs::path log = m_files.path() / "syncs.txt";
    for (bool first : { true, false }) {
        SCOPED_TRACE(first ? "the first share" : "a later share");
        fs::remove(log);
        std::string output = OrvexTest::commandOutput("cd " + OrvexTest::shellQuoted(m_home.path().string())
            + " && env -u DISPLAY -u WAYLAND_DISPLAY ORVEX_HOME=" + OrvexTest::shellQuoted(m_home.path().string())
            + " ORVEX_SYNC_FILE=" + OrvexTest::shellQuoted(log.string()) + " LD_PRELOAD=" + OrvexTest::shellQuoted(ORVEX_SYNC_RECORDER) + " "
            + OrvexTest::shellQuoted(ORVEX_SHARE_PROGRAM) + " --text words https://example.com/ " + OrvexTest::shellQuoted(pdf.string())
            + " 2>&1; echo exit=$?");
        ASSERT_NE(output.find("exit=0"), std::string::npos) << output;

        std::vector<std::string> flushed, renamedFrom;
        size_t firstRename = std::string::npos, lastRename = 0, folderFlushes = 0, folderFlushedAt = 0;
        std::vector<std::string> lines = OrvexTest::linesOf(OrvexTest::readFile(log));
        for (size_t index = 0; index < lines.size(); ++index) {
            const std::string& line = lines[index];
            if (line.starts_with("rename ")) {
                std::string from = line.substr(7, line.find(' ', line.find("/.new-file.")) - 7);
                EXPECT_NE(std::find(flushed.begin(), flushed.end(), from), flushed.end()) << from << " took its name unflushed";
                renamedFrom.push_back(from);
                firstRename = std::min(firstRename, index);
                lastRename = index;
            } else if (line == "fsync " + inbox().string()) {
                ++folderFlushes;
                folderFlushedAt = index;
            } else if (line.starts_with("fsync ")) {
                flushed.push_back(line.substr(6));
                EXPECT_TRUE(firstRename == std::string::npos) << line << " after a rename";
            }
        }
        EXPECT_EQ(renamedFrom.size(), 3u) << OrvexTest::readFile(log);
        EXPECT_EQ(folderFlushes, 1u) << OrvexTest::readFile(log);
        EXPECT_GT(folderFlushedAt, lastRename) << OrvexTest::readFile(log);
        // The folders made: the app group's container, "Containers" and the data root hold new names.
        for (const fs::path& parent : { inbox().parent_path(), inbox().parent_path().parent_path(), m_home.path() }) {
            bool parentFlushed = std::find(flushed.begin(), flushed.end(), parent.string()) != flushed.end();
            EXPECT_EQ(parentFlushed, first) << parent;
        }
    }
}

// A file name takes at most 255 bytes: a long name is cut, between characters, so that its number and its
// type's extension (".jpeg" for ".jpg") still fit, and the second share of it lands beside the first.
TEST_F(ShareInbox, LongNamesAreCutToKeepTheirNumberAndExtension)
{
    std::string longName(251, 'x');
    // Three bytes a character: a cut inside one would leave a broken name.
    std::string wideName = "yy";
    for (int index = 0; index < 83; ++index)
        wideName += "\xE2\x82\xAC";
    fs::path pdf = write("a/" + longName + ".pdf", "%PDF-1.4\n");
    fs::path jpg = write("b/" + longName + ".jpg", "jpeg bytes");
    fs::path wide = write("c/" + wideName + ".pdf", "wide");
    for (int round = 0; round < 2; ++round) {
        std::string output = share({ pdf.string(), jpg.string(), wide.string() });
        ASSERT_NE(output.find("exit=0"), std::string::npos) << output;
        EXPECT_EQ(output.find("Unable to write"), std::string::npos) << output;
    }
    auto names = inboxNames();
    EXPECT_EQ(names, (std::set<std::string> { longName + ".pdf", std::string(249, 'x') + " 2.pdf", std::string(250, 'x') + ".jpeg",
                         std::string(248, 'x') + " 2.jpeg", wideName + ".pdf", wideName.substr(0, 248) + " 2.pdf" }));
    EXPECT_EQ(OrvexTest::readFile(inbox() / (std::string(249, 'x') + " 2.pdf")), "%PDF-1.4\n");
}

// A file being written into the inbox is no item until it is there whole: `orvex inbox` neither lists nor
// takes it, and a shared file of that shape goes under a name of its own.
TEST_F(ShareInbox, FilesStillBeingWrittenAreNoItems)
{
    fs::path shaped = write(".new-file.Ab12Cd", "a shared file");
    std::string output = share({ shaped.string() });
    ASSERT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_EQ(inboxNames(), std::set<std::string> { ".new-file 2.ab12cd" }) << output;

    std::ofstream(inbox() / ".new-file.Xy34Zw") << "half written";
    output = host({ "inbox" });
    EXPECT_EQ(output.find("Xy34Zw"), std::string::npos) << output;
    output = host({ "inbox", "import" });
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_EQ(output.find("Xy34Zw"), std::string::npos) << output;
    EXPECT_EQ(inboxNames(), std::set<std::string> { ".new-file.Xy34Zw" }) << output;
    fs::path storage = m_home.path() / "Containers" / "group.61lanterns.orvex.localStorage" / "Local Storage";
    EXPECT_EQ(OrvexTest::readFile(storage / ".new-file 2.ab12cd"), "a shared file") << output;
}

// Only files are read: a pipe or a device named as an attachment adds no item, and nothing waits on it.
TEST_F(ShareInbox, PipesAndDevicesAreNoFiles)
{
    fs::path pipe = m_files.path() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::path pdf = write("Report.pdf", "%PDF-1.4\n");
    for (const std::vector<std::string>& attachments : std::vector<std::vector<std::string>> {
             { pipe.string() }, { "--image", pipe.string() }, { "--contact", pipe.string() }, { "/dev/null" }, { "file:///dev/zero" } }) {
        std::vector<std::string> arguments { "30", ORVEX_SHARE_PROGRAM };
        arguments.insert(arguments.end(), attachments.begin(), attachments.end());
        arguments.push_back(pdf.string());
        std::string output = OrvexTest::runProgram(m_home.path(), "timeout", arguments);
        EXPECT_NE(output.find("exit=0"), std::string::npos) << attachments.back() << output;
        bool told = output.find("cannot be read") != std::string::npos || output.find("is no image") != std::string::npos;
        EXPECT_TRUE(told) << output;
        EXPECT_EQ(inboxNames(), std::set<std::string> { "Report.pdf" }) << attachments.back() << output;
        fs::remove(inbox() / "Report.pdf");
    }
}

// An action document that holds no action is kept as a file, as any other item is: the import names it,
// fails, and still empties the inbox, so that the next import neither fails on it again nor keeps a
// second copy of the text.
TEST_F(ShareInbox, AnActionDocumentWithoutActionsIsKeptAsAFile)
{
    fs::path broken = write("Broken.action", "not an action");
    fs::path empty = write("Empty.actions", "{}");
    std::string output = share({ "--text", "Tools", broken.string(), empty.string() });
    ASSERT_NE(output.find("exit=0"), std::string::npos) << output;

    output = host({ "inbox", "import" });
    EXPECT_NE(output.find("exit=1"), std::string::npos) << output;
    EXPECT_NE(output.find("'Broken.action' holds no action"), std::string::npos) << output;
    EXPECT_TRUE(inboxNames().empty()) << output;
    fs::path storage = m_home.path() / "Containers" / "group.61lanterns.orvex.localStorage" / "Local Storage";
    EXPECT_EQ(OrvexTest::readFile(storage / "Broken.action"), "not an action");
    EXPECT_EQ(OrvexTest::readFile(storage / "Empty.actions"), "{}");
    EXPECT_EQ(OrvexTest::readFile(storage / "description.txt"), "Tools");

    output = host({ "inbox", "import" });
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(storage / "description-1.txt")) << output;
}
