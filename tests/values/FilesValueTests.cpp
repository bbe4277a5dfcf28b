/*
 * Checks how KPFilesValue turns the elements of a value into files: the name, extension, folder
 * and bytes they get, which files are used where they lie, and what clean-up removes. The fixture
 * moves the data root and the temporary folder into a scratch directory and gives the run context
 * a fresh UUID, which names the run's folder below the documents folder. Tests build an object
 * through filesValue() and walk it with nextFile(), which moves on by one element and returns a
 * path or a null string. An object remembers the names it gave out, so the order of calls decides
 * the names expected.
 */
#include "ValueTestSupport.h"
#include "crypto/UUID.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "image/ImageCodec.h"
#include "images/ImageTestSupport.h"
#include "net/URLProtocol.h"
#include "runtime/Array.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "types/TypeIdentifiers.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPFilesValue.h"
#include "utilities/KPImageValueHolder.h"
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>

using namespace Orvex;
namespace fs = std::filesystem;

namespace {

// Serves "fstub:" links without a network: "fstub:/status/<code>/<name>" answers that HTTP status with
// the body "page", any other link the body "served:<path>".
class StubProtocol final : public URLProtocol {
public:
    using URLProtocol::URLProtocol;
    static bool canInitWithRequest(const URLRequest& request)
    {
        // The scheme alone decides, whatever its case; requests with other schemes, such as file:,
        // are turned down here.
        return request.url()->scheme().equalsIgnoringCase("fstub");
    }
    void startLoading() override
    {
        String path = request().url()->path();
        URLResponse response(request().url(), "text/plain", -1, {});
        std::string body = "served:" + path.utf8();
        if (path.startsWith("/status/")) {
            // substring(8) drops the eight characters of "/status/", and atoi stops at the next
            // slash: "/status/404/missing.png" leaves "404/missing.png", which gives 404.
            response.setStatusCode(std::atoi(path.substring(8).utf8().c_str()));
            body = "page";
        }
        // The client gets everything within this call, in the order response, data, end. The span
        // points into the local body, so the bytes are valid only until startLoading returns.
        client().didReceiveResponse(response);
        client().didLoadData(std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
        client().didFinishLoading();
    }
};

// A data root and a temporary folder of their own, so that the rest of the data root is neither
// documents, containers nor temp, and a run context with a UUID run uid.
class FilesValueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_scratch.path() / "tmp");
        // Both variables are redirected before the context is made and before a test asks Paths
        // for a folder.
        m_environment.set("ORVEX_HOME", (m_scratch.path() / "home").c_str());
        m_environment.set("TMPDIR", (m_scratch.path() / "tmp").c_str());
        URLProtocol::registerClass<StubProtocol>();
        m_context = make<KPRuntimeActionContext>();
        // The uid has to be a UUID: with another value tempFolder() is null and nextFile() yields
        // no path, as NothingIsWrittenWithoutARunFolder shows.
        m_context->setValueForVariable("$uid", m_runUID);
    }
    void TearDown() override
    {
        // The registration belongs to the class, not to the fixture object, so without this call
        // the stub would stay registered for the tests that follow.
        URLProtocol::unregisterClass<StubProtocol>();
    }

    RefPtr<KPFilesValue> filesValue(Value value, const String& fileName = "noname", const String& extension = {})
    {
        return KPFilesValue::valueWithValue(std::move(value), fileName, extension, m_context);
    }
    String runFolder() const { return Paths::documentsFolder() + "/Temp/" + m_runUID; }
    // A file with that content at a path below the data root or the temporary folder.
    static String writeFile(const fs::path& path, std::string_view content)
    {
        // Tests name folders that need not exist yet, such as "Keychain" below the data root, so
        // the parents are made before the write.
        fs::create_directories(path.parent_path());
        FileSystem::writeAtomically(String(path.string()), content);
        return String(path.string());
    }
    String documentsFile(const char* name, std::string_view content)
    {
        return writeFile(fs::path(Paths::documentsFolder().utf8()) / name, content);
    }
    fs::path home() const { return m_scratch.path() / "home"; }
    fs::path temp() const { return m_scratch.path() / "tmp"; }

    static std::string contentOf(const String& path)
    {
        RefPtr<Data> data = FileSystem::readFile(path);
        // The marker keeps a file that could not be read apart from an empty one, which gives "",
        // and makes a failed comparison readable.
        return data ? std::string(data->span().begin(), data->span().end()) : std::string("<missing>");
    }
    static std::string nameOf(const String& path) { return fs::path(path.utf8()).filename().string(); }
    static String folderOf(const String& path) { return String(fs::path(path.utf8()).parent_path().string()); }

    // GoogleTest builds a new fixture object for each test, so each test has its own uid. SetUp()
    // and runFolder() must use the same one for the folder checks to hold.
    String m_runUID { UUID::createString() };
    RefPtr<KPRuntimeActionContext> m_context;

private:
    // Members are destroyed in reverse order, so m_environment goes before the directory that its
    // variables point into. Keep this declaration first.
    OrvexTest::TemporaryDirectory m_scratch;
    OrvexTest::ScopedEnvironment m_environment;
};

} // namespace

// Asks a single object for names directly, without elements, so its counts carry over from one row
// of the table to the next.
TEST_F(FilesValueTest, FreshNamesAreSafeAndUniqueInsideTheFolder)
{
    auto files = filesValue({}, "photo");
    String folder = files->tempFolder();
    ASSERT_FALSE(folder.isNull());
    EXPECT_EQ(folderOf(folder), runFolder());
    // The folder is settled by the first call; a second call must not make another.
    EXPECT_EQ(files->tempFolder(), folder);
    // A file someone else left in the folder is never replaced.
    FileSystem::writeAtomically(folder + "/taken.txt", std::string_view("kept"));

    // The rows depend on those above them. "photo" with "png" gives "photo-3.png" although
    // "photo.png" is free, because the count belongs to the name and not to the name with its
    // extension. "escape" with "../x" is joined as "escape", "." and "..-x", hence three dots. A
    // name of ".." or "" falls back to "noname", and an extension of ".." is dropped. The explicit
    // length 4 keeps the characters after the NUL in the test string.
    struct Case {
        String name;
        String extension;
        std::string expected;
    } cases[] = {
        { "photo", "jpg", "photo.jpg" },
        { "photo", "jpg", "photo-1.jpg" },
        { "photo", "jpg", "photo-2.jpg" },
        // A name that a count already produced gets a count of its own.
        { "photo-1", "jpg", "photo-1-1.jpg" },
        { "photo", "png", "photo-3.png" },
        { "report.pdf", {}, "report.pdf" },
        { "notes", "<none>", "notes" },
        { "archive.tar", "<none>", "archive.tar" },
        { "plain", {}, "plain" },
        // Separators become "-" before names are compared, so "a/b" and "a-b" stay apart.
        { "a/b", "txt", "a-b.txt" },
        { "a-b", "txt", "a-b-1.txt" },
        { "../../../etc/passwd", "txt", "..-..-..-etc-passwd.txt" },
        { "..", "txt", "noname.txt" },
        { "", "txt", "noname-1.txt" },
        { String(std::u16string_view(u"x\0y\n", 4)), "txt", "xy.txt" },
        { "escape", "../x", "escape...-x" },
        { "dots", "..", "dots" },
        { "taken", "txt", "taken-1.txt" },
    };
    std::set<std::string> seen;
    for (const auto& c : cases) {
        String path = files->temporaryFileWithName(c.name, c.extension);
        EXPECT_EQ(nameOf(path), c.expected) << c.name.utf8() << " / " << c.extension.utf8();
        EXPECT_EQ(folderOf(path), folder) << path.utf8();
        // insert() reports false for a name seen before, so a repeated name fails here even if the
        // table expected it twice.
        EXPECT_TRUE(seen.insert(nameOf(path)).second) << path.utf8();
    }
    EXPECT_EQ(contentOf(folder + "/taken.txt"), "kept");

    // Names beyond the file system's limit are cut, keeping the count and the extension.
    String longName(std::string(300, 'n'));
    // 300 letters and ".txt" make 304 bytes, above the limit of 255. For the second name the
    // suffix "-1.txt" takes 6 of them, so at most 249 letters can stay.
    String first = files->temporaryFileWithName(longName, "txt");
    String second = files->temporaryFileWithName(longName, "txt");
    EXPECT_LE(nameOf(first).size(), 255u);
    EXPECT_NE(first, second);
    EXPECT_TRUE(nameOf(second).ends_with("-1.txt"));
    // The write proves that the file system itself accepts the shortened name, which the length
    // check alone does not.
    EXPECT_TRUE(FileSystem::writeAtomically(second, std::string_view("x")));
}

// Walks one object over a mixed array and checks, for each element, the name, the content and
// whether a new file was written or an existing one was handed out.
TEST_F(FilesValueTest, ElementsBecomeFilesByTheirKind)
{
    // The template "$(title)" below reads this variable, so elements without a name of their own
    // are called "Report".
    m_context->setValueForVariable("title", "Report");
    String inDocuments = documentsFile("kept.txt", "mine");
    String picture = documentsFile("pic.png", "png bytes");
    // This file lies in the data root but outside the documents folder. Its path as text must end
    // up as the content of a text file, and its URL must give no file.
    String secret = writeFile(home() / "Keychain" / "secrets.json", "secret");
    auto dataHolder = KPDataValueHolder::holderWithData(
        Data::create(std::string_view("BEGIN:VCARD")), kUTTypeVCard, "card", nullptr);
    auto jpeg = ImageTest::solidImage(4, 4, ImageTest::red);
    auto imageHolder = KPImageValueHolder::holderWithImage(ImageTest::solidImage(4, 4, ImageTest::blue), 1);
    imageHolder->setName("../../cover");

    // Row order matters, as the unnamed elements share one count whatever their extension:
    // "Report.txt", "Report-1.txt", "Report-2.html", "Report-3.data", "Report-4.jpg". An element
    // used in place hands out its own path and is not listed in temporaryFiles(). A file URL held
    // as a URL object is used in place, while the same kind of link given as text is copied under
    // its last path component.
    struct Case {
        Value element;
        std::string expectedName; // empty: the element gives none
        std::string expectedContent; // empty: not compared
        bool inPlace;
    } cases[] = {
        { inDocuments, "kept.txt", "mine", true },
        { URL::fileURLWithPath(inDocuments), "kept.txt", "mine", true },
        // Texts that name files outside the system's folders are just texts.
        { secret, "Report.txt", secret.utf8(), false },
        { "hello", "Report-1.txt", "hello", false },
        { "<html><p>hi</p></html>", "Report-2.html", "", false },
        { Value(URL::fileURLWithPath(secret)), "", "", false },
        // Links are downloaded, named after their last path component.
        { URL::fileURLWithPath(picture)->absoluteString(), "pic.png", "png bytes", false },
        { "fstub:/music/song.mp3", "song.mp3", "served:/music/song.mp3", false },
        { Value(URL::create("fstub:/docs/manual.pdf")), "manual.pdf", "served:/docs/manual.pdf", false },
        { Data::create(std::string_view("raw")), "Report-3.data", "raw", false },
        { dataHolder, "card.vcf", "BEGIN:VCARD", false },
        { jpeg, "Report-4.jpg", "", false },
        { imageHolder, "..-..-cover.png", "", false },
        { Value(int32_t(7)), "", "", false },
        { Value::null(), "", "", false },
    };
    auto elements = Array::create();
    for (const auto& c : cases)
        elements->append(c.element);
    // One object for all: names repeat across elements and get counts.
    auto files = filesValue(elements, "$(title)");
    // The total counts elements, not files that can be made: the number, the null and the refused
    // URL are part of the 15.
    EXPECT_EQ(files->totalFiles(), static_cast<int32_t>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        // Taken before nextFile(), so that the difference afterwards shows what this one element
        // added.
        size_t written = files->temporaryFiles().size();
        String path = files->nextFile();
        // The index counts from one and moves on even when the element gives no file, so a null
        // path does not mean that the walk is over.
        EXPECT_EQ(files->fileIndex(), static_cast<int32_t>(i + 1));
        if (c.expectedName.empty()) {
            EXPECT_TRUE(path.isNull()) << path.utf8();
            continue;
        }
        ASSERT_FALSE(path.isNull());
        EXPECT_EQ(nameOf(path), c.expectedName);
        if (!c.expectedContent.empty()) {
            EXPECT_EQ(contentOf(path), c.expectedContent);
        }
        // Files used in place must stay out of this list, since cleanup() deletes what the object
        // wrote and must leave the user's own files alone.
        EXPECT_EQ(files->temporaryFiles().size(), c.inPlace ? written : written + 1);
        if (!c.inPlace) {
            EXPECT_EQ(folderOf(path), files->tempFolder());
        }
    }
    // A call past the end gives null and still moves the index, here from 15 to 16.
    EXPECT_TRUE(files->nextFile().isNull());
    EXPECT_EQ(files->fileIndex(), static_cast<int32_t>(std::size(cases) + 1));
}

// Checks that setSaveImageAs() picks the encoding and, without an explicit extension, the suffix
// too. Values 0 and 1 both give JPEG.
TEST_F(FilesValueTest, ImagesAreEncodedByTheSaveImageAsChoice)
{
    struct Case {
        int64_t saveImageAs;
        String extension;
        const char* first;
        const char* second;
        ImageFormat format;
    } cases[] = {
        { 0, {}, "photo.jpg", "photo-1.jpg", ImageFormat::JPEG },
        { 1, {}, "photo.jpg", "photo-1.jpg", ImageFormat::JPEG },
        { 2, {}, "photo.png", "photo-1.png", ImageFormat::PNG },
        { 3, {}, "photo.heif", "photo-1.heif", ImageFormat::HEIF },
        { 2, "img", "photo.img", "photo-1.img", ImageFormat::PNG },
        { 2, "<none>", "photo", "photo-1", ImageFormat::PNG },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // A new object for each row has a folder and counts of its own, so the names start again
        // at "photo".
        auto files = filesValue(Array::create({ ImageTest::solidImage(16, 16, ImageTest::red),
                                    ImageTest::solidImage(16, 16, ImageTest::blue) }),
            "photo", c.extension);
        // The choice must be set before the first nextFile(), which is where the image is encoded
        // and named.
        files->setSaveImageAs(c.saveImageAs);
        String first = files->nextFile();
        String second = files->nextFile();
        EXPECT_EQ(nameOf(first), c.first);
        EXPECT_EQ(nameOf(second), c.second);
        for (const auto& path : { first, second }) {
            RefPtr<Data> bytes = FileSystem::readFile(path);
            ASSERT_TRUE(bytes);
            // The format is read from the bytes, because a name like "photo.img" or "photo" says
            // nothing about it.
            EXPECT_EQ(ImageCodec::formatOf(bytes->span()), c.format);
        }
    }
}

TEST_F(FilesValueTest, CountsDestinationsAndTemplates)
{
    // An empty value and an empty array both count zero elements, while a single value that is no
    // array counts as one.
    auto none = filesValue({});
    EXPECT_EQ(none->totalFiles(), 0);
    EXPECT_TRUE(none->nextFile().isNull());
    EXPECT_EQ(none->fileIndex(), 1);
    EXPECT_EQ(filesValue("one")->totalFiles(), 1);
    EXPECT_EQ(filesValue(Array::create())->totalFiles(), 0);

    // Destinations name the files of their elements; the rest take the template.
    auto files = filesValue(Array::create({ "a", "b", "c" }), "noname");
    // Destinations are matched to elements by position and just their last component is used, so
    // "/somewhere/first.txt" does not lead out of the temp folder. The third element has no
    // destination and becomes "noname.txt".
    files->setDestFiles(Array::create({ "/somewhere/first.txt", "out/second.md" }));
    EXPECT_EQ(nameOf(files->nextFile()), "first.txt");
    EXPECT_EQ(nameOf(files->nextFile()), "second.md");
    EXPECT_EQ(nameOf(files->nextFile()), "noname.txt");

    // A name that already ends in the extension does not get it twice.
    auto report = filesValue(Array::create({ Data::create(std::string_view("%PDF")) }), "Report.PDF", "pdf");
    // The suffix is compared without regard to case and written as the given extension spells it:
    // "Report.PDF" with "pdf" becomes "Report.pdf".
    EXPECT_EQ(nameOf(report->nextFile()), "Report.pdf");

    // Variable values in the template cannot take the file out of its folder.
    m_context->setValueForVariable("title", "../../../../outside");
    auto escaping = filesValue("text", "$(title)");
    String path = escaping->nextFile();
    // Separators are replaced after the variable has been filled in, so the four "../" steps end
    // up as plain text in the name.
    EXPECT_EQ(nameOf(path), "..-..-..-..-outside.txt");
    EXPECT_EQ(folderOf(path), escaping->tempFolder());
}

// Two elements are existing files and two must be written, so after a full walk paths[0] and
// paths[1] are used in place and paths[2] and paths[3] are the object's own.
TEST_F(FilesValueTest, CleanupDeletesOnlyWhatItWrote)
{
    String inDocuments = documentsFile("mine.txt", "mine");
    String inTemp = writeFile(temp() / "theirs.txt", "theirs");
    auto elements
        = Array::create({ inDocuments, URL::fileURLWithPath(inTemp), "written", Data::create(std::string_view("d")) });

    auto partial = filesValue(elements);
    std::vector<String> paths;
    for (int32_t i = 0; i < partial->totalFiles(); ++i)
        paths.push_back(partial->nextFile());
    ASSERT_EQ(partial->temporaryFiles().size(), 2u);
    String folder = partial->tempFolder();
    // With false the written files go but the folder stays; with true, further down, the folder
    // goes as well.
    partial->cleanup(false);
    EXPECT_TRUE(FileSystem::isDirectory(folder));
    EXPECT_FALSE(FileSystem::fileExists(paths[2]));
    EXPECT_FALSE(FileSystem::fileExists(paths[3]));
    EXPECT_EQ(contentOf(inDocuments), "mine");
    EXPECT_EQ(contentOf(inTemp), "theirs");

    // Each object writes into a folder of its own; the whole-folder clean-up removes only that one.
    auto whole = filesValue(elements);
    for (int32_t i = 0; i < whole->totalFiles(); ++i)
        whole->nextFile();
    String wholeFolder = whole->tempFolder();
    EXPECT_NE(wholeFolder, folder);
    whole->cleanup(true);
    EXPECT_FALSE(FileSystem::fileExists(wholeFolder));
    // The first object's folder, left standing by cleanup(false), serves as the neighbour that the
    // second clean-up must not touch.
    EXPECT_TRUE(FileSystem::isDirectory(folder));
    EXPECT_TRUE(FileSystem::isDirectory(runFolder()));
    EXPECT_EQ(contentOf(inDocuments), "mine");
    EXPECT_EQ(contentOf(inTemp), "theirs");
}

// A failed download still returns a path with the expected name, unlike an element that gives no
// file, so callers can't take a non-null path as proof that the file exists.
TEST_F(FilesValueTest, FailedDownloadsLeaveAPathThatNamesNoFile)
{
    // The capture has to be in place before nextFile(), which does the downloading and logs the
    // failures.
    OrvexTest::LogCapture log;
    auto files = filesValue(Array::create({ "fstub:/status/404/missing.png", "file:///etc/passwd", "after" }));
    String missing = files->nextFile();
    String refused = files->nextFile();
    String after = files->nextFile();
    // The error page is not saved as the file, and no file outside the system's folders is copied in.
    EXPECT_EQ(nameOf(missing), "missing.png");
    EXPECT_FALSE(FileSystem::fileExists(missing));
    EXPECT_EQ(nameOf(refused), "passwd");
    EXPECT_FALSE(FileSystem::fileExists(refused));
    EXPECT_EQ(contentOf(after), "after");
    // Failed paths are not listed as written, and the failures do not keep the third element from
    // becoming a file.
    EXPECT_EQ(files->temporaryFiles(), std::vector<String> { after });
    EXPECT_TRUE(log.contains("Unable to download 'fstub:/status/404/missing.png'"));
    EXPECT_TRUE(log.contains("Unable to download 'file:///etc/passwd'"));
}

TEST_F(FilesValueTest, NothingIsWrittenWithoutARunFolder)
{
    // The run's folder is named after "$uid": only a UUID may name it.
    for (const Value& uid : { Value("../../x"), Value("not-a-uuid"), Value(int32_t(42)) }) {
        // A context of its own, since m_context already holds a valid uid. Used as it is,
        // "../../x" would lead from "Temp" to a folder beside the documents folder.
        auto context = make<KPRuntimeActionContext>();
        context->setValueForVariable("$uid", uid);
        auto files = KPFilesValue::valueWithValue(
            Array::create({ "text", Data::create(std::string_view("d")) }), "noname", {}, context);
        EXPECT_TRUE(files->tempFolder().isNull());
        EXPECT_TRUE(files->nextFile().isNull());
        EXPECT_TRUE(files->nextFile().isNull());
        // Elements are still consumed without a folder, so a loop over nextFile() comes to its
        // end.
        EXPECT_EQ(files->fileIndex(), 2);
    }
    auto detached = KPFilesValue::valueWithValue("text", "noname", {}, nullptr);
    EXPECT_TRUE(detached->nextFile().isNull());
    // The data root is new for this test, so a "Temp" folder could only come from the objects
    // above.
    EXPECT_FALSE(FileSystem::fileExists(Paths::documentsFolder() + "/Temp"));
}

TEST_F(FilesValueTest, StoredHoldersBecomeFilesAfterLoading)
{
    // Holders of an action's context, stored as a saved action is, loaded again and bound to the
    // context: their files carry the bytes they had before.
    String actionUID = UUID::createString();
    auto local = KPLocalActionContext::initWithActionUID(actionUID);
    // The run context gets the action's context as parent; the holders are stored in the parent,
    // while files are made through the run context.
    m_context->setParentContext(local);
    auto dataHolder = KPDataValueHolder::holderWithData(
        Data::create(std::string_view("{\"a\":1}")), kUTTypeJSON, "settings", nullptr);
    auto imageHolder = KPImageValueHolder::holderWithImage(ImageTest::solidImage(4, 4, ImageTest::green), 1);
    imageHolder->setName("cover");
    local->setValueForVariable("a:doc", dataHolder);
    local->setValueForVariable("a:image", imageHolder);

    auto stored = Array::create({ dataHolder, imageHolder });
    Value loaded = ValueTest::roundTrip(stored);
    ASSERT_TRUE(loaded.isArray());
    auto* loadedData = loaded.as<Array>()->at(0).as<KPDataValueHolder>();
    auto* loadedImage = loaded.as<Array>()->at(1).as<KPImageValueHolder>();
    // as<> gives null for another type, so both pointers are checked before they are used.
    ASSERT_TRUE(loadedData && loadedImage);
    // A different address shows that loading built a new holder and did not hand back the one that
    // still has its bytes in memory.
    EXPECT_NE(loadedData, dataHolder.get());
    // Setting the loaded array in the context comes before its files are asked for, as the holders
    // need the context to find their bytes.
    local->setValueForVariable("a:loaded", loaded);

    auto files = filesValue(loaded, "noname");
    String dataFile = files->nextFile();
    String imageFile = files->nextFile();
    EXPECT_EQ(nameOf(dataFile), "settings.json");
    EXPECT_EQ(contentOf(dataFile), "{\"a\":1}");
    EXPECT_EQ(nameOf(imageFile), "cover.png");
    RefPtr<Data> bytes = FileSystem::readFile(imageFile);
    ASSERT_TRUE(bytes);
    RefPtr<Image> image = ImageCodec::decode(bytes->span());
    ASSERT_TRUE(image);
    // Decoding the file and looking at a pixel inside the 4 by 4 image shows that the picture
    // itself survived, not just its name.
    EXPECT_TRUE(ImageTest::near(image->bitmap().pixel(1, 1), ImageTest::green));
}
