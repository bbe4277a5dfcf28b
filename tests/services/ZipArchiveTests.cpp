/*
 * Exercises ZipWriter and ZipReader on real files and checks them against unzip, zip and Python's
 * zipfile, so an error shared by our writer and reader still shows. The fixture builds a small
 * source tree for a test. Tests pack it, or have another tool make an archive, then open that
 * archive, unpack it and compare the result with the source byte for byte. Others change an
 * archive's bytes, names or recorded sizes and check what is reported and what reached the disk.
 * The commands unzip, zip and /usr/bin/python3 have to be installed.
 */
#include "archive/ZipReader.h"
#include "archive/ZipWriter.h"
#include "ServicesTestSupport.h"
#include "support/TestSupport.h"
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <set>

using namespace Orvex;
namespace fs = std::filesystem;
using namespace ServicesTest;
using OrvexTest::readFile;

namespace {

// Single quotes make the shell take spaces and non-ASCII characters literally. A path passed here
// must hold no single quote itself, as that would end the quoting.
std::string shellQuoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

// Random bytes do not compress, text does: both paths of the deflater are exercised.
std::string sampleBytes(size_t length, unsigned seed)
{
    // A fixed seed gives the same bytes on each run, so a failure can be repeated; the cast keeps
    // the low 8 bits of each 32-bit number.
    std::mt19937 random(seed);
    std::string bytes(length, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

// GoogleTest constructs a new fixture object per test, so a test may add to or remove from the
// source without affecting another.
class ZipArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The source is a subfolder of the root, so archives and unpacked copies written beside it
        // do not end up in what is packed.
        m_source = m_root.path() / "source";
        writeFile(m_source / "top.txt", "top level\n");
        // 5000 equal letters shrink to a few bytes, the opposite of random.bin below.
        writeFile(m_source / "Actions" / "index.actions", std::string(5000, 'a') + "\n");
        writeFile(m_source / "Saved Data" / "Grüße ✓.txt", "unicode name\n");
        // 700 KiB that do not shrink outweigh the rest of the tree together. The middle byte of an
        // archive of this tree therefore lies in this file's data, whatever the entry order, and
        // DamagedArchivesAreReported relies on that.
        writeFile(m_source / "Images" / "random.bin", sampleBytes(700 * 1024, 7));
        writeFile(m_source / "empty.txt", "");
        // No file's path implies this folder, so it survives packing only through an entry of its
        // own.
        fs::create_directories(m_source / "Empty Folder");
    }

    // Every file below the source, with its bytes, as the reader unpacked it into the folder.
    void expectSameFiles(const fs::path& unpacked)
    {
        // The comparison goes one way: something missing or different in the unpacked folder
        // fails, something extra does not. The password test needs this, since its second archive
        // holds an entry that the source lacks.
        for (const auto& entry : fs::recursive_directory_iterator(m_source)) {
            auto relative = fs::relative(entry.path(), m_source);
            // Folders are compared by existence alone, which is what covers Empty Folder.
            EXPECT_TRUE(fs::exists(unpacked / relative)) << relative;
            if (entry.is_regular_file()) {
                EXPECT_EQ(readFile(entry.path()), readFile(unpacked / relative)) << relative;
            }
        }
    }

    OrvexTest::TemporaryDirectory m_root;
    fs::path m_source;
};

TEST_F(ZipArchiveTest, FolderArchiveReadsBackAndPassesOtherTools)
{
    fs::path archive = m_root.path() / "out" / "backup.zip";
    // Both numbers of a call are folded into one: done 2 of total 5 becomes 2 * 100 + 5 = 205.
    std::vector<size_t> progress;
    String error;
    ASSERT_TRUE(ZipWriter::zipFolder(
        String(archive.string()), String(m_source.string()), {},
        [&](size_t done, size_t total) { progress.push_back(done * 100 + total); }, &error))
        << error.utf8();
    // Five files give five calls with done rising from 1 to 5. Empty Folder is not counted here,
    // though the reader's count below includes it.
    EXPECT_EQ(progress, (std::vector<size_t> { 105, 205, 305, 405, 505 }));
    // The default-constructed iterator is the end, so the distance is the number of items in the
    // folder: the archive alone.
    EXPECT_EQ(std::distance(fs::directory_iterator(archive.parent_path()), {}), 1) << "no partial file stays";

    EXPECT_EQ(runQuietly("unzip -t " + shellQuoted(archive)), 0);
    // sys.exit turns True into status 1 and False into 0, and testzip returns None when no entry
    // is bad. zipfile reads a name as UTF-8 when the entry's flag says so, so the lookup also
    // checks how the name was recorded.
    EXPECT_EQ(runQuietly("/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                  "sys.exit(z.testzip() is not None or 'Saved Data/Grüße ✓.txt' not in z.namelist())\" "
                  + shellQuoted(archive)),
        0);

    ZipReader reader(String(archive.string()));
    ASSERT_TRUE(reader.open(&error)) << error.utf8();
    size_t announced = 0;
    std::vector<String> written;
    fs::path unpacked = m_root.path() / "unpacked";
    ASSERT_TRUE(reader.extractTo(String(unpacked.string()),
        { [&](size_t count) { announced = count; }, [&](const String& path) { written.push_back(path); } }, &error))
        << error.utf8();
    // The count covers entries, five files and Empty Folder, while the second callback reports
    // files: hence 6 here and 5 below.
    EXPECT_EQ(announced, 6u);
    EXPECT_EQ(written.size(), 5u);
    expectSameFiles(unpacked);

    // A second unpacking by another tool shows that the archive itself is right, not merely that
    // our reader agrees with our writer.
    fs::path byUnzip = m_root.path() / "byUnzip";
    ASSERT_EQ(runQuietly("unzip -q " + shellQuoted(archive) + " -d " + shellQuoted(byUnzip)), 0);
    expectSameFiles(byUnzip);
}

// Goes both ways: other tools read what ZipWriter encrypted, then ZipReader reads what zip
// encrypted.
TEST_F(ZipArchiveTest, PasswordProtectedArchivesWorkBothWays)
{
    fs::path ours = m_root.path() / "ours.zip";
    String error;
    ASSERT_TRUE(ZipWriter::zipFolder(String(ours.string()), String(m_source.string()), "s3cret pass", {}, &error))
        << error.utf8();
    EXPECT_EQ(runQuietly("unzip -P 's3cret pass' -t " + shellQuoted(ours)), 0);
    EXPECT_NE(runQuietly("unzip -P wrong -t " + shellQuoted(ours)), 0);
    // zipfile decrypts the traditional ZIP encryption and no other, so this passes only if
    // ZipWriter uses that kind. It takes the password as bytes, hence the b prefix.
    EXPECT_EQ(runQuietly("/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); z.setpassword(b's3cret "
                  "pass'); "
                  "sys.exit(z.read('top.txt') != b'top level\\n' or z.testzip() is not None)\" "
                  + shellQuoted(ours)),
        0);

    // Info-ZIP's own: from a file (check byte from the CRC) and from a pipe (from the time, with a
    // data descriptor).
    fs::path theirs = m_root.path() / "theirs.zip";
    // Changing into the source first makes the entry names relative to it. The archive's own path
    // must then be absolute, or it would be looked for in the source.
    ASSERT_EQ(runQuietly("cd " + shellQuoted(m_source) + " && zip -q -r -P 's3cret pass' " + shellQuoted(theirs) + " ."), 0);
    // Adds to the archive just made. zip names an entry read from standard input "-", the name
    // read back at the end of the test.
    ASSERT_EQ(runQuietly("printf 'piped bytes' | zip -q -P 's3cret pass' " + shellQuoted(theirs) + " -"), 0);

    for (const auto& archive : { ours, theirs }) {
        SCOPED_TRACE(archive.filename().string());
        fs::path unpacked = m_root.path() / ("unpacked-" + archive.stem().string());
        ZipReader reader(String(archive.string()));
        // Opening needs no password, because this encryption covers the entries' data and not the
        // directory.
        ASSERT_TRUE(reader.open(&error)) << error.utf8();
        EXPECT_FALSE(reader.extractTo(String(unpacked.string()), {}, &error));
        EXPECT_TRUE(error.contains("a password is needed")) << error.utf8();
        // One reader goes through no password, a wrong one and the right one, so a failed attempt
        // must leave it usable and the destination fit for another try. A wrong password can match
        // an entry's check byte by chance, 1 in 256, so no particular message is expected.
        reader.setPassword("wrong");
        EXPECT_FALSE(reader.extractTo(String(unpacked.string()), {}, &error));
        reader.setPassword("s3cret pass");
        ASSERT_TRUE(reader.extractTo(String(unpacked.string()), {}, &error)) << error.utf8();
        expectSameFiles(unpacked);
    }
    EXPECT_EQ(readFile(m_root.path() / "unpacked-theirs" / "-"), "piped bytes");
}

TEST_F(ZipArchiveTest, DamagedArchivesAreReported)
{
    fs::path archive = m_root.path() / "a.zip";
    ASSERT_TRUE(ZipWriter::zipFolder(String(archive.string()), String(m_source.string())));
    std::string bytes = readFile(archive);
    // A byte in the middle of the random file's compressed data.
    bytes[bytes.size() / 2] ^= 0x55;
    writeFile(archive, bytes);

    String error;
    ZipReader reader(String(archive.string()));
    // The directory at the archive's end is intact, so opening succeeds and the damage shows only
    // once the entry's data is read.
    ASSERT_TRUE(reader.open(&error)) << error.utf8();
    EXPECT_FALSE(reader.test(&error));
    EXPECT_TRUE(error.contains("random.bin")) << error.utf8();
    // The reader decompresses each entry afresh: the entries read after the damaged one, in either
    // order, still give their bytes.
    std::vector<size_t> others;
    for (size_t index = 0; index < reader.entries().size(); ++index) {
        const auto& entry = reader.entries()[index];
        if (!entry.isFolder && !entry.name.contains("random.bin"))
            others.push_back(index);
    }
    // The fixture leaves four such files; the check keeps the loops below from passing with
    // nothing to read.
    ASSERT_GE(others.size(), 3u);
    // Both orders start right after a test() that met the damage, the first from the call above
    // and the second from the one ending this loop, so leftover decompression state would show in
    // either.
    for (auto order : { others, std::vector<size_t>(others.rbegin(), others.rend()) }) {
        for (size_t index : order) {
            String name = reader.entries()[index].name;
            std::string read;
            ASSERT_TRUE(reader.readEntry(
                index,
                [&](std::span<const uint8_t> bytes) {
                    // Appended, since an entry may arrive in several pieces.
                    read.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                    return true;
                },
                &error))
                << name.utf8() << ": " << error.utf8();
            EXPECT_EQ(read, readFile(m_source / name.utf8())) << name.utf8();
        }
        EXPECT_FALSE(reader.test(&error));
    }

    // Not an archive at all, and one whose end (its directory) is cut off.
    for (const std::string& content : { std::string("plain text"), bytes.substr(0, bytes.size() - 30) }) {
        // Without an archive comment the end record is 22 bytes, so cutting 30 removes it and the
        // last 8 bytes of the directory before it.
        fs::path notZip = m_root.path() / "not.zip";
        writeFile(notZip, content);
        ZipReader other(String(notZip.string()));
        EXPECT_FALSE(other.open(&error));
        EXPECT_TRUE(error.contains("is not a ZIP archive")) << error.utf8();
    }
}

// Enough files that several threads pack and unpack them: every file arrives whole and in the order
// given (one too large to hold in memory among them), each is announced once, a damaged one fails the
// whole unpacking, and of two entries of one name the last wins.
TEST_F(ZipArchiveTest, LargeArchivesUnpackWhole)
{
    for (int index = 0; index < 400; ++index) {
        // Sizes grow from 0 to 399 * 13 = 5187 random bytes after a line of text, spread over
        // seven folders.
        writeFile(m_source / ("Folder " + std::to_string(index % 7)) / ("file " + std::to_string(index) + ".txt"),
            "file " + std::to_string(index) + "\n" + sampleBytes(size_t(index) * 13, unsigned(index)));
    }
    writeFile(m_source / "Folder 3" / "large.bin", sampleBytes(1536 * 1024, 3));
    fs::path archive = m_root.path() / "large.zip";
    String error;
    size_t progressCalls = 0;
    // The counter advances only when done is exactly one more than before and the total is 406
    // (400 small files, large.bin and the fixture's five). After 1, 2, 4 it would stay at 2, so a
    // skipped or disordered call leaves it short.
    ASSERT_TRUE(ZipWriter::zipFolder(
        String(archive.string()), String(m_source.string()), "pass",
        [&](size_t done, size_t total) { progressCalls += done == progressCalls + 1 && total == 406; }, &error))
        << error.utf8();
    EXPECT_EQ(progressCalls, 406u);
    EXPECT_EQ(runQuietly("unzip -t -P pass " + shellQuoted(archive)), 0);
    ZipReader reader(String(archive.string()));
    // Set before opening here and after opening in the password test: both orders have to work.
    reader.setPassword("pass");
    ASSERT_TRUE(reader.open(&error)) << error.utf8();
    std::set<std::string> written;
    size_t announcements = 0;
    fs::path unpacked = m_root.path() / "unpacked";
    ASSERT_TRUE(reader.extractTo(String(unpacked.string()),
        { {}, [&](const String& path) { ++announcements, written.insert(path.utf8()); } }, &error))
        << error.utf8();
    // The set and the counter are both needed: one file announced twice and another not at all
    // would give 405 names but still 406 announcements.
    EXPECT_EQ(written.size(), 406u);
    EXPECT_EQ(announcements, 406u);
    expectSameFiles(unpacked);

    std::string bytes = readFile(archive);
    bytes[bytes.size() / 2] ^= 0x55;
    writeFile(archive, bytes);
    ZipReader damaged(String(archive.string()));
    damaged.setPassword("pass");
    ASSERT_TRUE(damaged.open(&error)) << error.utf8();
    EXPECT_FALSE(damaged.extractTo(String((m_root.path() / "damaged").string()), {}, &error));
    // Which entry holds the middle byte depends on the packing order, so no file name is expected.
    EXPECT_TRUE(error.contains("is damaged in the archive")) << error.utf8();

    fs::path repeated = m_root.path() / "repeated.zip";
    // 300 entries separate the two of the same name, so the later one must win even when different
    // threads unpack them.
    ASSERT_EQ(runQuietly("/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1], 'w'); "
                         "z.writestr('same.txt', 'old'); [z.writestr('f%d.txt' % i, str(i)) for i in range(300)]; "
                         "z.writestr('same.txt', 'new'); z.close()\" "
            + shellQuoted(repeated)),
        0);
    ZipReader twice(String(repeated.string()));
    ASSERT_TRUE(twice.open(&error)) << error.utf8();
    ASSERT_TRUE(twice.extractTo(String((m_root.path() / "twice").string()), {}, &error)) << error.utf8();
    EXPECT_EQ(readFile(m_root.path() / "twice" / "same.txt"), "new");
    EXPECT_EQ(readFile(m_root.path() / "twice" / "f299.txt"), "299");
}

// A file that cannot be read fails the archive with its name, whichever thread read it, and leaves no
// archive behind.
TEST_F(ZipArchiveTest, AnUnreadableFileAmongManyFailsTheArchive)
{
    std::vector<String> files;
    for (int index = 0; index < 200; ++index) {
        fs::path file = m_source / "many" / ("file " + std::to_string(index) + ".txt");
        writeFile(file, "file " + std::to_string(index));
        files.push_back(String(file.string()));
    }
    // The path stays in the list although its file is gone, so the failure comes when the writer
    // tries to read it.
    fs::remove(m_source / "many" / "file 150.txt");
    fs::path archive = m_root.path() / "out" / "many.zip";
    {
        // The block destroys the writer before the folder is inspected, and with it the archive
        // that was begun but not completed.
        ZipWriter writer(String(archive.string()));
        String error;
        ASSERT_TRUE(writer.open(&error)) << error.utf8();
        EXPECT_FALSE(writer.addFiles(files, String(m_source.string()), {}, &error));
        EXPECT_TRUE(error.contains("file 150.txt")) << error.utf8();
    }
    EXPECT_TRUE(fs::is_empty(archive.parent_path())) << "the abandoned archive is gone";
}

// Hostile archives are made by Python's zipfile, which writes whatever names and modes it is given.
TEST_F(ZipArchiveTest, HostileEntriesRefuseTheWholeArchive)
{
    // The entries are Python source, pasted as they stand into the script below.
    struct Case {
        const char* label;
        const char* entries; // Python list of (name, mode) pairs
        bool shareBytes; // every entry's directory record points at the first entry's bytes
    };
    // The first case begins with a harmless entry, which must not be written either. The
    // backslashes are unescaped twice, by C++ and by Python, leaving one in the name. The link
    // case makes a link to "..", then an entry that would be written through it.
    const Case cases[] = {
        { "parent", "[('fine.txt', 0o100644), ('../escaped.txt', 0o100644)]", false },
        { "nested parent", "[('a/../../escaped.txt', 0o100644)]", false },
        { "absolute", "[('/tmp/orvex-escaped.txt', 0o100644)]", false },
        { "backslash", "[('..\\\\escaped.txt', 0o100644)]", false },
        { "symbolic link", "[('link', 0o120777), ('link/escaped.txt', 0o100644)]", false },
        { "entries sharing bytes", "[('one.txt', 0o100644), ('two.txt', 0o100644), ('six.txt', 0o100644)]", true },
    };
    // System 3 is Unix, which makes the upper 16 bits of the attributes a file mode; 0o120777 >>
    // 12 is 0o12, a symbolic link, whose content is its target. For shared bytes, the local header
    // offset, at 42 in a directory record, is set to 0, where the first entry starts.
    std::string script = "import sys, zipfile\n"
                         "def make(path, entries, shareBytes):\n"
                         "    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                         "        for name, mode in entries:\n"
                         "            info = zipfile.ZipInfo(name)\n"
                         "            info.create_system = 3\n"
                         "            info.external_attr = mode << 16\n"
                         "            z.writestr(info, '..' if mode >> 12 == 0o12 else 'payload' * 1000)\n"
                         "    if not shareBytes: return\n"
                         "    data = bytearray(open(path, 'rb').read())\n"
                         "    at = data.find(b'PK\\x01\\x02')\n"
                         "    while at >= 0:\n"
                         "        data[at + 42:at + 46] = bytes(4)\n"
                         "        at = data.find(b'PK\\x01\\x02', at + 46)\n"
                         "    open(path, 'wb').write(data)\n";
    for (size_t index = 0; index < std::size(cases); ++index) {
        script += "make(sys.argv[1] + '/hostile" + std::to_string(index) + ".zip', " + cases[index].entries + ", "
            + (cases[index].shareBytes ? "True" : "False") + ")\n";
    }
    writeFile(m_root.path() / "make.py", script);
    ASSERT_EQ(runQuietly("/usr/bin/python3 " + shellQuoted(m_root.path() / "make.py") + " " + shellQuoted(m_root.path())), 0);

    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(cases[index].label);
        fs::path archive = m_root.path() / ("hostile" + std::to_string(index) + ".zip");
        // Two levels deep, so that one step up from the destination lands in stage, where
        // escaped.txt is looked for below.
        fs::path destination = m_root.path() / "stage" / "inner";
        String error;
        ZipReader reader(String(archive.string()));
        ASSERT_TRUE(reader.open(&error)) << error.utf8();
        EXPECT_FALSE(reader.extractTo(String(destination.string()), {}, &error));
        EXPECT_FALSE(error.isEmpty());
        // Even the destination folder must be absent, so the names are judged before the first
        // write.
        EXPECT_FALSE(fs::exists(destination)) << "nothing is written";
        EXPECT_FALSE(fs::exists(m_root.path() / "stage" / "escaped.txt"));
        EXPECT_FALSE(fs::exists("/tmp/orvex-escaped.txt"));
        // Gives the same verdict without unpacking.
        EXPECT_FALSE(reader.checkEntries());
    }
}

TEST_F(ZipArchiveTest, ALinkAlreadyInTheDestinationIsNotFollowed)
{
    fs::path archive = m_root.path() / "a.zip";
    fs::path payload = m_root.path() / "payload";
    writeFile(payload / "Images" / "x.txt", "inside");
    ASSERT_TRUE(ZipWriter::zipFolder(String(archive.string()), String(payload.string())));

    fs::path destination = m_root.path() / "destination";
    fs::path outside = m_root.path() / "outside";
    fs::create_directories(destination);
    fs::create_directories(outside);
    // The entry's name, Images/x.txt, is harmless in itself; it is this link that would carry the
    // file to outside/x.txt.
    fs::create_directory_symlink(outside, destination / "Images");

    String error;
    ZipReader reader(String(archive.string()));
    ASSERT_TRUE(reader.open(&error)) << error.utf8();
    EXPECT_FALSE(reader.extractTo(String(destination.string()), {}, &error));
    EXPECT_TRUE(error.contains("outside the destination")) << error.utf8();
    EXPECT_TRUE(fs::is_empty(outside));
}

// An entry that inflates past the size its records declare (a small archive whose directory lies) gives
// no byte beyond the declared size, stored or deflated, and fails as damaged: the free-space check
// before unpacking trusts the declared sizes.
TEST_F(ZipArchiveTest, AnEntryGivesNoMoreThanItDeclares)
{
    constexpr uint64_t declared = 1000;
    // Packs 4 MiB of zeros, then overwrites the uncompressed size in the local header (offset 22)
    // and in the directory record (offset 24) with 1000. The compressed size and checksum stay
    // true, so the data really goes on past the declared end.
    writeFile(m_root.path() / "make.py",
        "import struct, sys, zipfile\n"
        "for method, name in ((zipfile.ZIP_STORED, 'stored'), (zipfile.ZIP_DEFLATED, 'deflated')):\n"
        "    path = sys.argv[1] + '/' + name + '.zip'\n"
        "    with zipfile.ZipFile(path, 'w', method) as z:\n"
        "        z.writestr('big.bin', bytes(4 << 20))\n"
        "    data = bytearray(open(path, 'rb').read())\n"
        "    struct.pack_into('<I', data, 22, " + std::to_string(declared) + ")\n"
        "    struct.pack_into('<I', data, data.rindex(b'PK\\x01\\x02') + 24, " + std::to_string(declared) + ")\n"
        "    open(path, 'wb').write(data)\n");
    ASSERT_EQ(runQuietly("/usr/bin/python3 " + shellQuoted(m_root.path() / "make.py") + " " + shellQuoted(m_root.path())), 0);

    for (const char* name : { "stored", "deflated" }) {
        SCOPED_TRACE(name);
        fs::path archive = m_root.path() / (std::string(name) + ".zip");
        String error;
        ZipReader reader(String(archive.string()));
        ASSERT_TRUE(reader.open(&error)) << error.utf8();
        ASSERT_EQ(reader.entries().size(), 1u);
        // Makes sure the altered size is what the reader works from; otherwise the limits below
        // would prove nothing.
        ASSERT_EQ(reader.entries()[0].size, declared);
        uint64_t given = 0;
        EXPECT_FALSE(reader.readEntry(
            0,
            [&](std::span<const uint8_t> bytes) {
                given += bytes.size();
                return true;
            },
            &error));
        // Up to 1000 bytes may have been handed over before the failure, so a caller must discard
        // what it received when readEntry returns false.
        EXPECT_LE(given, declared);
        EXPECT_FALSE(error.isEmpty());

        fs::path destination = m_root.path() / (std::string(name) + "-unpacked");
        EXPECT_FALSE(reader.extractTo(String(destination.string()), {}, &error));
        // A failed unpacking may or may not leave the file; if it does, the same limit holds.
        if (fs::exists(destination / "big.bin")) {
            EXPECT_LE(fs::file_size(destination / "big.bin"), declared);
        }
    }
}

} // namespace
