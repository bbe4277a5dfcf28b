// Compress and Uncompress: a round trip checked by Info-ZIP, base-folder entry names, archives that
// escape or are no ZIP at all, and runs that unpack side by side.
#include "TextTaskTestSupport.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "runtime/Data.h"
#include "tasks/textweb/KPTask_Compress.h"
#include "tasks/textweb/KPTask_Uncompress.h"
#include "utilities/KPDataValueHolder.h"
#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace Orvex;
using namespace OrvexTest;

namespace {

using ArchiveTasks = FlowTest;

// Builds a file below the test's documents folder and hands back its full path, which is the form
// the tasks take as input. Missing parent folders are made on the way, so "base/sub/b.txt" needs
// no preparation.
String writeDocument(const std::string& relative, const std::string& text)
{
    // Keep the relative part free of a leading slash: joining an absolute path with this operator
    // drops the left side, and the file would land outside the documents folder.
    std::filesystem::path path = std::filesystem::path(Paths::documentsFolder().utf8()) / relative;
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // file is complete before a task or a shell command opens it.
    std::ofstream(path) << text;
    return String(path.string());
}

// Reduces a task's list of paths to bare file names. The folders differ from run to run and cannot
// be written into an expectation.
std::vector<String> lastComponents(const Value& paths)
{
    std::vector<String> names;
    for (const String& path : textsOf(paths))
        names.push_back(PathText::lastPathComponent(path));
    // Sorted, so a comparison does not hang on the order in which entries were unpacked.
    // Duplicates stay in, so a file listed twice still fails a comparison.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ArchiveEntryNames, BaseFolderOnlyForPathsBelowIt)
{
    // With or without the closing slash the base folder must give the same name, "sub/a.txt", with
    // no slash left in front.
    EXPECT_EQ(KPTask_Compress::entryName("/d/base/sub/a.txt", "/d/base/"), String("sub/a.txt"));
    EXPECT_EQ(KPTask_Compress::entryName("/d/base/sub/a.txt", "/d/base"), String("sub/a.txt"));
    // Cut by length alone, "/d/basement/x.txt" lost "/d/base" and became "ment/x.txt".
    EXPECT_EQ(KPTask_Compress::entryName("/d/basement/x.txt", "/d/base"), String("x.txt"));
    // This path is shorter than the base folder, so cutting by the base's length would run past
    // its end. Like other paths outside the base, it keeps just its last component.
    EXPECT_EQ(KPTask_Compress::entryName("/x.txt", "/d/base/"), String("x.txt"));
    // An empty base folder does not mean "keep the whole path": the entry is again named by the
    // last component.
    EXPECT_EQ(KPTask_Compress::entryName("/d/base/a.txt", ""), String("a.txt"));
}

// Packs two files and a typed text, lets an independent tool judge the archive, then unpacks it
// with the matching task. Checking with Info-ZIP in between keeps an error that both tasks share
// from cancelling itself out.
TEST_F(ArchiveTasks, CompressUncompressRoundTrip)
{
    String a = writeDocument("base/a.txt", "alpha");
    String b = writeDocument("base/sub/b.txt", "beta");
    auto compress = KPTask::newTask<KPTask_Compress>(1);
    // The slash is deliberate: the archive is expected as "my-set.zip" below, one file name and
    // not a file "set" in a folder "my".
    compress->setFileName("my/set");
    compress->setBaseFolder(Paths::join(Paths::documentsFolder(), "base") + "/");
    // The third item is no path but plain text. It has no file name of its own, so its entry is
    // expected as "noname.txt", with the ending taken from the ".txt" set below.
    auto list = Array::create({ Value(a), Value(b), Value(String("typed text")) });
    compress->setFileNameToCompress(".txt");
    auto compressed = runTextTask(compress, Value(list));
    ASSERT_EQ(compressed.result, 0);
    String archive = compressed.value.description();
    EXPECT_EQ(PathText::lastPathComponent(archive), String("my-set.zip"));

    // Info-ZIP tests the archive and lists the entry names.
    EXPECT_EQ(commandOutput("unzip -tq '" + archive.utf8() + "'").find("No errors detected"), 0u);
    // This form of the command prints one entry name per line. The newline in the searches below
    // therefore marks the end of a name, and "a.txt.bak" would not pass for "a.txt".
    std::string listing = commandOutput("unzip -Z1 '" + archive.utf8() + "'");
    EXPECT_NE(listing.find("a.txt\n"), std::string::npos);
    EXPECT_NE(listing.find("sub/b.txt\n"), std::string::npos);
    EXPECT_NE(listing.find("noname.txt\n"), std::string::npos);

    auto uncompress = KPTask::newTask<KPTask_Uncompress>(1);
    auto unpacked = runTextTask(uncompress, Value(archive));
    ASSERT_EQ(unpacked.result, 0);
    EXPECT_EQ(lastComponents(unpacked.value), (std::vector<String> { "a.txt", "b.txt", "noname.txt" }));
    // Bare names cannot show that folders survive, so the file from the subfolder is found by its
    // ending "sub/b.txt" and its content compared.
    for (const String& path : textsOf(unpacked.value)) {
        if (path.endsWith("sub/b.txt"))
            EXPECT_EQ(String(FileSystem::readFile(path)->asStringView()), String("beta"));
    }
}

// Two rules in one test: of a list just the first path is unpacked, and two runs over the same
// archive must not share a destination.
TEST_F(ArchiveTasks, UncompressOfAListTakesTheFirstPathAndRunsUnpackApart)
{
    String text = writeDocument("one.txt", "one");
    auto compress = KPTask::newTask<KPTask_Compress>(1);
    String archive = runTextTask(compress, Value(text)).value.description();
    auto uncompress = KPTask::newTask<KPTask_Uncompress>(1);
    // The second path names a file that is not there. Had the task tried it as well, the run could
    // not simply deliver the one file of the first archive.
    auto first = runTextTask(uncompress, Value(Array::create({ Value(archive), Value(String("/nowhere.zip")) })));
    auto second = runTextTask(uncompress, Value(archive));
    // These sizes are asserted, not just expected, because the comparison below indexes element 0
    // of both lists.
    ASSERT_EQ(textsOf(first.value).size(), 1u);
    ASSERT_EQ(textsOf(second.value).size(), 1u);
    // Same task, same archive, different paths: with a shared folder the second run would
    // overwrite files that a caller of the first may still be reading.
    EXPECT_NE(textsOf(first.value)[0], textsOf(second.value)[0]);
}

// Covers input that must be refused with result 1 and no output, and between those a holder with a
// hostile name that must still unpack.
TEST_F(ArchiveTasks, UncompressRefusesWhatIsNoSafeArchive)
{
    // The one task object serves all runs of this test, so a refusal must leave nothing behind
    // that spoils the next run.
    auto uncompress = KPTask::newTask<KPTask_Uncompress>(1);
    // No ZIP: a failure, never an empty success.
    String notZip = writeDocument("fake.zip", "this is text");
    auto plain = runTextTask(uncompress, Value(notZip));
    EXPECT_EQ(plain.result, 1);
    EXPECT_FALSE(plain.written);

    // An entry leaving the destination refuses the whole archive before anything is written.
    std::filesystem::path work = std::filesystem::path(Paths::documentsFolder().utf8()) / "evil";
    std::filesystem::create_directories(work / "inner");
    std::ofstream(work / "escape.txt") << "out";
    // Zipping from inside "inner" makes the tool store the name as given, "../escape.txt".
    // Unpacked literally, that entry would land one folder above the destination.
    commandOutput("cd '" + (work / "inner").string() + "' && zip -q ../evil.zip ../escape.txt");
    String evil = String((work / "evil.zip").string());
    ASSERT_TRUE(FileSystem::fileExists(evil));
    // Confirms that the stored name still begins with "../". If the tool had stripped it, the
    // archive would be harmless and the refusal below would prove nothing.
    ASSERT_NE(commandOutput("unzip -Z1 '" + evil.utf8() + "'").find("../escape.txt"), std::string::npos);
    auto refused = runTextTask(uncompress, Value(evil));
    EXPECT_EQ(refused.result, 1);
    EXPECT_FALSE(refused.written);

    // Data and holders are written into the task's own folder under a safe name.
    auto compress = KPTask::newTask<KPTask_Compress>(1);
    String archive = runTextTask(compress, Value(writeDocument("two.txt", "two"))).value.description();
    // The archive's bytes travel in memory here. The holder's name would climb two folders if it
    // were joined to a path as it stands, yet the run must succeed and yield "two.txt".
    auto holder = KPDataValueHolder::holderWithData(Value(FileSystem::readFile(archive)), "public.zip-archive", "../../x.zip");
    auto fromHolder = runTextTask(uncompress, Value(holder));
    EXPECT_EQ(fromHolder.result, 0);
    EXPECT_EQ(lastComponents(fromHolder.value), (std::vector<String> { "two.txt" }));

    // Kept last because the flag stays on the task. A missing file then has to end the run with
    // result 1.
    uncompress->setMandatory(true);
    EXPECT_EQ(runTextTask(uncompress, Value(String("/does/not/exist.zip"))).result, 1);
}

// Runs a Python script that writes an archive to the path given as its one argument.
String pythonArchive(const std::string& name, const std::string& script)
{
    // The script is stored beside its archive under the same stem: "twice.zip" is written by
    // "twice.py". Two archives in one test therefore need different stems.
    std::filesystem::path path = std::filesystem::path(Paths::documentsFolder().utf8()) / name;
    std::filesystem::path program = path;
    program.replace_extension(".py");
    // Supplies the imports the scripts rely on, so they begin directly with their own code.
    // Warnings are silenced because zipfile complains when one name is written twice, which is
    // what one script does on purpose.
    std::ofstream(program) << "import struct, sys, warnings, zipfile\nwarnings.simplefilter('ignore')\n" << script;
    // The command's outcome is not looked at here. A script that fails leaves no usable archive,
    // and the callers notice that through their own checks.
    commandOutput("python3 '" + program.string() + "' '" + path.string() + "'");
    return String(path.string());
}

// Each archive here is built by script because ordinary tools do not readily produce them: a
// repeated name, sizes moved into the ZIP64 field, and a size that is a lie.
TEST_F(ArchiveTasks, UncompressReadsZip64SizesChecksThemAndListsEachFileOnce)
{
    auto uncompress = KPTask::newTask<KPTask_Uncompress>(1);

    // One name twice: the later entry is the file, listed once.
    String twice = pythonArchive("twice.zip",
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    z.writestr('a.txt', 'one')\n"
        "    z.writestr('a.txt', 'two')\n");
    auto repeated = runTextTask(uncompress, Value(twice));
    EXPECT_EQ(repeated.result, 0);
    ASSERT_EQ(textsOf(repeated.value).size(), 1u);
    // Both entries unpack to the same path, so the content tells which one won: "two", the later.
    EXPECT_EQ(String(FileSystem::readFile(textsOf(repeated.value)[0])->asStringView()), String("two"));

    // Sizes kept in the directory record's ZIP64 field, as archivers write them for entries past 4 GB
    // (the 32-bit fields hold 0xFFFFFFFF): a valid archive.
    String wide = pythonArchive("wide.zip",
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.writestr('data.txt', 'zip64 sizes ' * 10000)\n"
        "data = bytearray(open(sys.argv[1], 'rb').read())\n"
        "central = data.rindex(b'PK\\x01\\x02')\n"
        "compressed, size, names, extras = struct.unpack_from('<IIHH', data, central + 20)\n"
        "struct.pack_into('<II', data, central + 20, 0xFFFFFFFF, 0xFFFFFFFF)\n"
        "struct.pack_into('<H', data, central + 30, extras + 20)\n"
        "at = central + 46 + names + extras\n"
        "data[at:at] = struct.pack('<HHQQ', 1, 16, size, compressed)\n"
        "end = data.rindex(b'PK\\x05\\x06')\n"
        "struct.pack_into('<I', data, end + 12, struct.unpack_from('<I', data, end + 12)[0] + 20)\n"
        "open(sys.argv[1], 'wb').write(data)\n");
    // The script changes just the directory record. The real size, 12 x 10000 = 120000 bytes,
    // moves into an extra field of 20 bytes: 4 for its header and 8 for each size. The record's
    // extra length and the directory size in the end record both grow by 20, or the archive would
    // not parse. Info-ZIP's approval shows the edit is sound before the task is judged by it.
    ASSERT_NE(commandOutput("unzip -t '" + wide.utf8() + "'").find("No errors detected"), std::string::npos);
    auto widened = runTextTask(uncompress, Value(wide));
    EXPECT_EQ(widened.result, 0);
    ASSERT_EQ(textsOf(widened.value).size(), 1u);
    std::string expected;
    for (int i = 0; i < 10000; ++i)
        expected += "zip64 sizes ";
    // Comparing the whole text, and not just its length, catches data that was cut short or
    // inflated wrongly.
    EXPECT_EQ(std::string(FileSystem::readFile(textsOf(widened.value)[0])->asStringView()), expected);

    // An entry whose directory record declares 2^60 bytes (in a ZIP64 field): more than any disk here
    // holds, so nothing is written.
    String huge = pythonArchive("huge.zip",
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
        "    z.writestr('big.bin', 'ten bytes!')\n"
        "data = bytearray(open(sys.argv[1], 'rb').read())\n"
        "central = data.rindex(b'PK\\x01\\x02')\n"
        "names, extras = struct.unpack_from('<HH', data, central + 28)\n"
        "struct.pack_into('<I', data, central + 24, 0xFFFFFFFF)\n"
        "struct.pack_into('<H', data, central + 30, extras + 12)\n"
        "at = central + 46 + names + extras\n"
        "data[at:at] = struct.pack('<HHQ', 1, 8, 1 << 60)\n"
        "end = data.rindex(b'PK\\x05\\x06')\n"
        "struct.pack_into('<I', data, end + 12, struct.unpack_from('<I', data, end + 12)[0] + 12)\n"
        "open(sys.argv[1], 'wb').write(data)\n");
    // Here just the uncompressed size is widened, so the extra field takes 4 + 8 = 12 bytes and
    // the end record grows by 12. The number is 1 << 60; seeing it in the listing proves that the
    // field is read as intended.
    ASSERT_NE(commandOutput("unzip -v '" + huge.utf8() + "'").find("1152921504606846976"), std::string::npos);
    // Must exist before the run starts, so that the message logged during the run is captured.
    LogCapture log;
    auto refused = runTextTask(uncompress, Value(huge));
    EXPECT_EQ(refused.result, 1);
    EXPECT_FALSE(refused.written);
    // Result 1 alone could come from some other failure. The logged size ties the refusal to the
    // declared 2^60 bytes; on a mismatch the last log line is printed, if there is one.
    EXPECT_TRUE(log.contains("unpacks to 1152921504606846976 bytes")) << (log.lines().empty() ? std::string() : log.lines().back().utf8());
}

// A prompt is demanded in a run that has no means of showing one. The run has to end with result 1
// and no output instead of waiting for an answer that cannot come.
TEST_F(ArchiveTasks, BrowsingWhereNothingCanBeShownFailsWithoutWaiting)
{
    auto compress = KPTask::newTask<KPTask_Compress>(1);
    String archive = runTextTask(compress, Value(writeDocument("three.txt", "three"))).value.description();
    auto uncompress = KPTask::newTask<KPTask_Uncompress>(1);
    uncompress->setAlwaysPrompt(true);
    auto outcome = runTextTask(uncompress, Value(archive));
    EXPECT_EQ(outcome.result, 1);
    EXPECT_FALSE(outcome.written);
}

} // namespace
