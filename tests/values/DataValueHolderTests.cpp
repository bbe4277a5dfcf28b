/*
 * Exercises the holders that wrap bytes, links and plain resources: how they name and type
 * themselves, where their bytes are written, and which holder a loose value turns into. The
 * fixture gives each test a fresh data root, an action context with its own cache folder, and a
 * URL protocol that answers for one host from an in-memory table. Tests of storage attach a holder
 * to the context, call store, and then look at the data file, the record and the dirty flag. That
 * order matters, because a holder has no data file until it belongs to an action, and it stays
 * dirty until its bytes are written. A holder read back from its record has no action either, so
 * it needs setContext before its bytes can be loaded.
 */
#include "ValueTestSupport.h"
#include "contacts/VCard.h"
#include "crypto/UUID.h"
#include "engine/KPLocalActionContext.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "image/ImageCodec.h"
#include "net/URLProtocol.h"
#include "runtime/Color.h"
#include "runtime/Data.h"
#include "runtime/Format.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "types/TypeIdentifiers.h"
#include "utilities/KPContact.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/KPURL.h"
#include "utilities/KPURLValueHolder.h"
#include "utilities/NSStringDataValueHolder.h"
#include "utilities/UIImageExtended.h"
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sys/stat.h>

using namespace Orvex;

namespace {

namespace fs = std::filesystem;

// Serves "https://files.test/<path>" from a table; a path not in the table fails as a lost connection.
class FilesProtocol final : public URLProtocol {
public:
    using URLProtocol::URLProtocol;

    // The table is static because the protocol objects are made by the loading code, not by the
    // tests, so this is the one place where both sides meet.
    static std::map<std::string, std::string>& served()
    {
        static std::map<std::string, std::string> table;
        return table;
    }
    // Claims one host only, so links to example.com in these tests are never answered from the
    // table.
    static bool canInitWithRequest(const URLRequest& request) { return request.url()->host() == "files.test"; }
    void startLoading() override
    {
        auto found = served().find(request().url()->path().utf8());
        if (found == served().end()) {
            client().didFailWithError({ "NSURLErrorDomain", -1005, "the network connection was lost" });
            return;
        }
        const std::string& body = found->second;
        client().didReceiveResponse(
            URLResponse(request().url(), "application/octet-stream", static_cast<int64_t>(body.size()), String()));
        // The span views the table's own string, so the entry must not change while the client is
        // being called.
        client().didLoadData(std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
        client().didFinishLoading();
    }
};

// Tests compare this text whole after a trip through the data file, and the name in it is where
// "Ada Lovelace.vcf" comes from when a holder is given no name.
const std::string vCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lovelace;Ada;;;\r\nFN:Ada Lovelace\r\nEND:VCARD\r\n";

// A one-page PDF document whose page shows "Hello PDF".
std::string pdfDocument()
{
    // The Length entry below is measured from this string, so the drawing commands can change
    // freely, but ReadingsOfTheBytes searches for the words "Hello PDF".
    std::string stream = "BT /F1 24 Tf 72 720 Td (Hello PDF) Tj ET";
    // Position decides the object number, which is the index plus one, while references are
    // written out by hand. "/Contents 4 0 R" means the fourth entry and "/F1 5 0 R" the fifth, so
    // reordering or inserting entries means renumbering the references too.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
        ">> >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    // Offsets in the cross-reference table count from the first byte of the document. This header
    // is 9 bytes long, so object 1 starts at 9, and as its text with the "obj" and "endobj" lines
    // takes 49 bytes, object 2 starts at 58.
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t index = 0; index < objects.size(); ++index) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
    }
    size_t xref = pdf.size();
    // The count is 6 for five objects, because the table opens with the free entry for object
    // number 0.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[24];
        // The format fixes an entry at 20 bytes: ten digits, a space, five digits, a space, the
        // letter, a space and the newline. Offset 9 becomes "0000000009 00000 n " plus the
        // newline. The space before the newline is part of the 20, and the 24-byte buffer leaves
        // room for the terminator.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    // The number after startxref is where the word "xref" begins, so it has to be taken before the
    // table is appended. Root names object 1, the catalog.
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

RefPtr<Data> bytes(std::string_view text)
{
    return Data::create(text, false);
}

std::string textOf(const RefPtr<Data>& data)
{
    return data ? std::string(data->asStringView()) : std::string("<none>");
}

// Points the data root at a fresh folder and gives the holders an action to belong to.
class DataValueHolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data root, the temporary folder, and a folder outside both.
        fs::create_directories(m_root.path() / "tmp");
        fs::create_directories(m_root.path() / "elsewhere");
        // The home, temporary and "elsewhere" folders are siblings under one root, so a file in
        // the last can be reached from the documents folder only by ".." steps or a link.
        m_environment.set("ORVEX_HOME", (m_root.path() / "home").c_str());
        m_environment.set("TMPDIR", (m_root.path() / "tmp").c_str());
        URLProtocol::registerClass<FilesProtocol>();
        // Assigning the whole table drops whatever an earlier test put there. "/gone.bin" has no
        // entry, which is what makes its download fail later on.
        FilesProtocol::served() = {
            { "/photos/cat.jpg", "jpeg bytes" },
            { "/notes/list.txt", "one\ntwo" },
        };
        // A new UUID for each test. The shape matters, since an action whose uid is no UUID gives
        // its holders no data file.
        m_actionUID = UUID::createString();
        m_context = KPLocalActionContext::initWithActionUID(m_actionUID);
    }
    void TearDown() override
    {
        // Registration outlives the fixture object, so without this the protocol would still be
        // registered for tests that run later in the same process.
        URLProtocol::unregisterClass<FilesProtocol>();
    }

    // Builds the expected folder from the path rules instead of asking a holder, so that
    // dataFile() is checked against an independent answer.
    String cacheFolder() const { return Paths::join(Paths::join(Paths::documentsFolder(), "Data Cache"), m_actionUID); }
    // A file in the documents folder.
    String documentFile(const std::string& name, std::string_view contents) const
    {
        String path = Paths::join(Paths::documentsFolder(), String(name));
        FileSystem::writeAtomically(path, contents);
        return path;
    }
    // Passes a holder through its stored record and back. As this calls store on the original, a
    // holder that belongs to an action also writes its data file here and comes out clean. The
    // json argument, when given, receives the text of the record.
    template<typename Holder> RefPtr<Holder> roundTrip(const RefPtr<Holder>& holder, String* json = nullptr)
    {
        auto restored = ValueTest::roundTrip(Value(holder), json).template asRef<Holder>();
        EXPECT_TRUE(restored);
        return restored;
    }

    // Declared first and therefore destroyed last, after the environment scope and the action
    // context that refer to paths inside it.
    OrvexTest::TemporaryDirectory m_root;
    OrvexTest::ScopedEnvironment m_environment;
    String m_actionUID;
    RefPtr<KPLocalActionContext> m_context;
};

} // namespace

TEST_F(DataValueHolderTest, ResourceAndURLHoldersKeepNameTypeAndValueWhenStored)
{
    auto resource = KPResourceValueHolder::holderWithName(String(), String());
    resource->setName("Shopping");
    resource->setValue("milk, eggs");
    String json;
    auto restored = roundTrip(resource, &json);
    EXPECT_EQ(restored->name(), "Shopping");
    EXPECT_EQ(restored->uti(), kUTTypePlainText) << "a name given to an untyped resource types it";
    EXPECT_EQ(restored->value(), Value("milk, eggs"));
    // The comparison covers the order of the keys as well as their presence, so a key that is
    // added or moved in the record shows up here.
    EXPECT_EQ(
        ValueTest::keysOf(*resource->store({})), (std::vector<std::string> { "$class$", "uti", "name", "value" }));

    // A stored name never retypes a resource whose record has no type.
    auto untyped = ValueTest::roundTrip(
        Value(KPJSONSerializer().deSerializeFromString("{\"$class$\":\"KPResourceValueHolder\",\"name\":\"Report\"}")))
                       .asRef<KPResourceValueHolder>();
    ASSERT_TRUE(untyped);
    EXPECT_EQ(untyped->name(), "Report");
    EXPECT_TRUE(untyped->uti().isNull());

    auto link = KPURLValueHolder::holderWithUrl(*URL::create("https://example.com/docs/guide.html"), "Guide");
    auto restoredLink = roundTrip(link, &json);
    ASSERT_TRUE(restoredLink->url());
    EXPECT_EQ(restoredLink->url()->absoluteString(), "https://example.com/docs/guide.html");
    EXPECT_EQ(restoredLink->url()->name(), "Guide");
    EXPECT_EQ(restoredLink->name(), "Guide");
    EXPECT_EQ(restoredLink->uti(), kUTTypeURL);
    EXPECT_EQ(restoredLink->description(), "https://example.com/docs/guide.html");
    EXPECT_TRUE(restoredLink->isEqual(*link));
}

TEST_F(DataValueHolderTest, URLHoldersNameTheirLinkAndShareIt)
{
    auto holder = KPURLValueHolder::holderWithUrl(*URL::create("https://example.com/a/b.pdf"), "docs/Brochure.pdf");
    // Compares pointers: the holder's value is the very link object that url() returns.
    EXPECT_EQ(holder->value().object(), holder->url().get());
    // The subject is the last path component of the holder's name, not of the address, which would
    // have given "b.pdf".
    EXPECT_EQ(holder->activitySubject(), "Brochure.pdf");
    EXPECT_EQ(holder->activityPlaceholderItem(), Value("Brochure.pdf"));
    Value item = holder->activityItem();
    ASSERT_TRUE(item.as<URL>());
    EXPECT_FALSE(item.as<KPURL>()) << "the share sheet gets a plain link";
    EXPECT_EQ(item.as<URL>()->absoluteString(), "https://example.com/a/b.pdf");
    EXPECT_EQ(holder->activityDataTypeIdentifier(), kUTTypeURL);

    // Holding on to the link across the rename shows that setName puts a new link in the holder
    // instead of changing the one that callers may already have.
    RefPtr<KPURL> before = holder->url();
    holder->setName("Renamed");
    EXPECT_EQ(holder->url()->name(), "Renamed");
    EXPECT_EQ(before->name(), "docs/Brochure.pdf") << "a link already handed out keeps its name";
}

TEST_F(DataValueHolderTest, NamesTypesAndDescriptions)
{
    auto card = bytes(vCard);
    // Leaving out the name and passing a null name are different calls. Without the argument the
    // holder stays unnamed and does not load links; with it, links are loaded and a null name is
    // filled in from the bytes if the type is a vCard. An empty name is kept as given, but the
    // description then falls back to the type, just as it does for a null name.
    struct Case {
        const char* label;
        RefPtr<KPDataValueHolder> holder;
        const char* name;
        const char* description;
        bool loadURL;
    } cases[] = {
        { "bytes and type only", KPDataValueHolder::holderWithData(Value(card), kUTTypeVCard), nullptr,
            "Data<public.vcard>", false },
        { "vCard without a name", KPDataValueHolder::holderWithData(Value(card), kUTTypeVCard, String()),
            "Ada Lovelace.vcf", "Data<Ada Lovelace.vcf>", true },
        { "other type without a name", KPDataValueHolder::holderWithData(Value(card), kUTTypePlainText, String()),
            nullptr, "Data<public.plain-text>", true },
        { "given name", KPDataValueHolder::holderWithData(Value(card), kUTTypeVCard, "Ada"), "Ada", "Data<Ada>", true },
        { "empty name", KPDataValueHolder::holderWithData(Value(card), kUTTypeVCard, ""), "", "Data<public.vcard>",
            true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        if (test.name)
            EXPECT_EQ(test.holder->name(), test.name);
        else
            EXPECT_TRUE(test.holder->name().isNull());
        EXPECT_EQ(test.holder->description(), test.description);
        EXPECT_EQ(test.holder->loadURL(), test.loadURL);
        // New holders start dirty because their bytes are in no file yet.
        EXPECT_TRUE(test.holder->dirty());
        EXPECT_TRUE(UUID::isUUIDShaped(test.holder->valueIDText()));
    }

    // A plain word types an untyped resource, never a typed one.
    auto untyped = KPResourceValueHolder::holderWithName(String(), String());
    untyped->setName("notes");
    EXPECT_EQ(untyped->uti(), kUTTypePlainText);
    auto typed = KPResourceValueHolder::holderWithName(String(), kUTTypePNG);
    typed->setName("notes");
    EXPECT_EQ(typed->uti(), kUTTypePNG);
    EXPECT_EQ(typed->mimeType(), "image/png");
}

TEST_F(DataValueHolderTest, StoringWritesTheDataFileOnceAndLoadingReadsItBack)
{
    auto metadata = Dictionary::create({ { "PixelWidth", 4 } });
    auto holder = KPDataValueHolder::holderWithData(Value(bytes(vCard)), kUTTypeVCard, "Ada", metadata);
    holder->setContext(m_context.get());
    // The file name is the holder's identity plus an extension that follows from the type, here
    // ".vcf". The name "Ada" plays no part in it, so renaming a holder does not move its file.
    String file = Paths::join(cacheFolder(), holder->valueIDText() + ".vcf");
    EXPECT_EQ(holder->dataFile(), file);
    EXPECT_TRUE(holder->usesAsset(file));
    EXPECT_FALSE(holder->usesAsset(file + "x"));

    String json;
    auto restored = roundTrip(holder, &json);
    EXPECT_FALSE(holder->dirty());
    EXPECT_EQ(textOf(FileSystem::readFile(file)), vCard);
    // There is no "value" key, unlike in a plain resource's record: the identity is what leads
    // back to the bytes.
    EXPECT_EQ(ValueTest::keysOf(*holder->store({})),
        (std::vector<std::string> { "$class$", "valueID", "uti", "name", "metadata" }));
    EXPECT_EQ(json.utf8().find("BEGIN:VCARD"), std::string::npos) << "the bytes are not in the record";

    // A clean holder writes nothing more.
    FileSystem::removeItem(file);
    // The file was just deleted, so a second write would show itself by bringing it back.
    holder->store({});
    EXPECT_FALSE(FileSystem::fileExists(file));
    // Put back by hand, because the restored holder has the same identity and reads this same file
    // further down.
    FileSystem::writeAtomically(file, std::string_view(vCard));

    EXPECT_FALSE(restored->dirty());
    // The flag is not among the stored keys, so a restored holder starts without it. That does no
    // harm to a stored link, whose file already holds the downloaded contents.
    EXPECT_FALSE(restored->loadURL());
    EXPECT_EQ(restored->valueID(), holder->valueID());
    EXPECT_EQ(restored->name(), "Ada");
    EXPECT_EQ(restored->uti(), kUTTypeVCard);
    EXPECT_TRUE(restored->metadata()->isEqual(*metadata));
    EXPECT_FALSE(restored->value()) << "no action yet, so no data file";
    restored->setContext(m_context.get());
    EXPECT_EQ(textOf(restored->data()), vCard);
    EXPECT_EQ(restored->asString(), String(vCard));

    // A missing file gives no bytes, and is tried again on the next read.
    auto later = roundTrip(holder);
    later->setContext(m_context.get());
    FileSystem::removeItem(file);
    // This read fails but is not remembered as the answer. Once the file exists again the same
    // holder returns "again", without a new setContext or setValue.
    EXPECT_FALSE(later->value());
    FileSystem::writeAtomically(file, std::string_view("again"));
    EXPECT_EQ(textOf(later->data()), "again");
}

TEST_F(DataValueHolderTest, TheActionKeepsTheFilesItsHoldersClaim)
{
    auto kept = KPDataValueHolder::holderWithData(Value(bytes("kept")), String());
    // Storing the holder in a variable is enough to attach it to the action, so no setContext call
    // is needed here.
    m_context->setValueForVariable("a:blob", Value(kept));
    EXPECT_EQ(kept->context().get(), m_context.get());
    kept->store({});
    EXPECT_EQ(kept->dataFile(), Paths::join(cacheFolder(), kept->valueIDText()))
        << "bytes without a type are named by their identity alone";
    // The stray file is named just as a real data file would be, a UUID with an extension. What
    // dooms it is that no holder in the action claims it, not the look of its name.
    String stray = Paths::join(cacheFolder(), UUID::createString() + ".txt");
    FileSystem::writeAtomically(stray, std::string_view("stray"));

    m_context->removeUnusedAssets();
    EXPECT_TRUE(FileSystem::fileExists(kept->dataFile()));
    EXPECT_FALSE(FileSystem::fileExists(stray));
    // Removing one holder's assets leaves its data file alone, which matters because clones of a
    // holder use the same file.
    kept->removeAssets();
    EXPECT_TRUE(FileSystem::fileExists(kept->dataFile())) << "data files go with the action's folder";
    m_context->removeAllAssets();
    EXPECT_FALSE(FileSystem::fileExists(cacheFolder()));
}

TEST_F(DataValueHolderTest, AFailedWriteOrDownloadKeepsTheHolderDirty)
{
    OrvexTest::LogCapture log;
    // No action to belong to: kept in memory, written once it belongs to one.
    auto holder = KPDataValueHolder::holderWithData(Value(bytes("abc")), kUTTypePlainText);
    // Storing without an action is not an error. The holder has nowhere to write, so it keeps the
    // bytes and the dirty flag for a later attempt.
    holder->store({});
    EXPECT_TRUE(holder->dirty());
    EXPECT_TRUE(holder->dataFile().isNull());
    EXPECT_EQ(textOf(holder->data()), "abc");

    // The data-cache folder cannot be made: a file stands where it belongs.
    holder->setContext(m_context.get());
    FileSystem::createDirectory(PathText::deletingLastPathComponent(cacheFolder()));
    // Only the parent folder was made above. A plain file now takes the name of the action's own
    // folder, so that folder cannot be created.
    FileSystem::writeAtomically(cacheFolder(), std::string_view("in the way"));
    // The failure is logged and leaves the holder dirty.
    holder->store({});
    EXPECT_TRUE(holder->dirty());
    EXPECT_TRUE(log.contains("Unable to store data"));
    FileSystem::removeItem(cacheFolder());
    // With the obstacle gone, the same call succeeds without setting the value again, because the
    // dirty flag survived the failed attempt.
    holder->store({});
    EXPECT_FALSE(holder->dirty());
    EXPECT_EQ(textOf(FileSystem::readFile(holder->dataFile())), "abc");

    // A link whose download fails, and a value of the URL type that is no link.
    auto link = KPDataValueHolder::holderWithData(
        Value(URL::create("https://files.test/gone.bin")), kUTTypeURL, "gone", nullptr);
    auto notALink = KPDataValueHolder::holderWithData(Value(bytes("x")), kUTTypeURL);
    // Replaces the bytes but leaves the type as URL, so the holder now claims to be a link while
    // its value is a number.
    notALink->setValue(Value(42));
    for (const auto& failing : { link, notALink }) {
        failing->setContext(m_context.get());
        // Both holders yield no bytes, and store must then write nothing. An empty file with a
        // clean flag would pass for a successful save.
        EXPECT_FALSE(failing->data());
        failing->store({});
        EXPECT_TRUE(failing->dirty());
        EXPECT_FALSE(FileSystem::fileExists(failing->dataFile()));
    }
}

TEST_F(DataValueHolderTest, LinksGiveTheirContentsOrTheirText)
{
    auto link = KPDataValueHolder::holderWithData(
        Value(URL::create("https://files.test/notes/list.txt")), kUTTypeURL, "list", nullptr);
    EXPECT_TRUE(link->loadURL());
    EXPECT_EQ(textOf(link->data()), "one\ntwo");
    // The flag is consulted when the data is read, not when the holder is made: the same link
    // gives the file's contents before this line and its own address after it.
    link->setLoadURL(false);
    EXPECT_EQ(textOf(link->data()), "https://files.test/notes/list.txt");

    // Stored, the downloaded contents are the bytes.
    link->setLoadURL(true);
    link->setContext(m_context.get());
    // The link has to be set to load when it is stored, since the file receives whatever data()
    // gives at that moment.
    link->store({});
    EXPECT_FALSE(link->dirty());
    EXPECT_EQ(textOf(FileSystem::readFile(link->dataFile())), "one\ntwo");

    // Only holders of the URL type read links.
    auto other = KPDataValueHolder::holderWithData(
        Value(URL::create("https://files.test/notes/list.txt")), kUTTypePlainText, "list", nullptr);
    EXPECT_FALSE(other->data());
}

TEST_F(DataValueHolderTest, StoredIdentitiesAndActionUIDsNeverNameFilesOutsideTheCache)
{
    // These are pieces of JSON pasted into the record as they stand, hence the quotes inside them.
    // They cover climbing out of the folder, a separator, an empty text, a number instead of a
    // text, and a plain word that is no UUID.
    const char* identities[] = { "\"../../escaped\"", "\"a/b\"", "\"\"", "42", "\"ABC\"" };
    for (const char* identity : identities) {
        SCOPED_TRACE(identity);
        OrvexTest::LogCapture log;
        auto holder = KPJSONSerializer()
                          .deSerializeFromString(
                              format("{\"$class$\":\"KPDataValueHolder\",\"valueID\":%@,\"uti\":\"public.plain-text\"}",
                                  { String(identity) }))
                          .asRef<KPDataValueHolder>();
        ASSERT_TRUE(holder);
        // A stored identity that is no UUID is replaced while the record is read, and the holder
        // stays usable under its new one.
        EXPECT_TRUE(UUID::isUUIDShaped(holder->valueIDText()));
        EXPECT_TRUE(log.contains("cannot name a file"));
        holder->setContext(m_context.get());
        // The record carried no bytes, so the holder needs a value before there is something to
        // write.
        holder->setValue(Value(bytes("text")));
        holder->store({});
        EXPECT_EQ(holder->dataFile(), Paths::join(cacheFolder(), holder->valueIDText() + ".txt"));
        EXPECT_TRUE(FileSystem::fileExists(holder->dataFile()));
    }
    // Pasted into a path, the first identity would have given "Data
    // Cache/<uid>/../../escaped.txt". The two steps up cancel the two folders, which lands in the
    // documents folder, so that is where to look.
    EXPECT_FALSE(fs::exists(fs::path(Paths::documentsFolder().utf8()) / "escaped.txt"));

    // An identity set in memory is not used as a path either, nor an action uid that is no UUID.
    auto holder = KPDataValueHolder::holderWithData(Value(bytes("text")), kUTTypePlainText);
    holder->setContext(m_context.get());
    // Unlike an identity read from a record, one set in memory is not replaced. The holder simply
    // has no data file while it carries it, and stays dirty when stored.
    holder->setValueID("../outside");
    EXPECT_TRUE(holder->dataFile().isNull());
    holder->store({});
    EXPECT_TRUE(holder->dirty());
    // The holder's own identity is sound here. The action's uid alone is enough to leave it
    // without a data file.
    auto badAction = KPLocalActionContext::initWithActionUID("../../Preferences");
    auto other = KPDataValueHolder::holderWithData(Value(bytes("text")), kUTTypePlainText);
    other->setContext(badAction.get());
    EXPECT_TRUE(other->dataFile().isNull());
}

TEST_F(DataValueHolderTest, ClonesShareTheFileAndKeepWhatIsNotWrittenYet)
{
    auto holder = KPDataValueHolder::holderWithData(
        Value(bytes("abc")), kUTTypePlainText, "abc", Dictionary::create({ { "k", "v" } }));
    holder->setQuickLook(true);
    holder->setContext(m_context.get());
    // Cloned before anything is stored, so the clone has to carry the bytes itself and remain
    // dirty.
    auto copy = holder->clone();
    auto* clone = dynamic_cast<KPDataValueHolder*>(copy.get());
    ASSERT_TRUE(clone);
    EXPECT_TRUE(clone->isEqual(*holder));
    EXPECT_EQ(clone->name(), "abc");
    EXPECT_TRUE(clone->quickLook());
    // The clone keeps quickLook but not loadURL, though a holder made with a name starts with
    // loadURL set.
    EXPECT_FALSE(clone->loadURL());
    EXPECT_TRUE(clone->dirty()) << "its bytes are in no file yet";
    clone->setContext(m_context.get());
    // The clone has the same identity, so within the same action both holders resolve to one file.
    EXPECT_EQ(clone->dataFile(), holder->dataFile());

    holder->store({});
    // By now the shared file exists, so a clone of the clean holder has nothing left to write.
    auto cleanCopy = holder->clone();
    EXPECT_FALSE(dynamic_cast<KPDataValueHolder*>(cleanCopy.get())->dirty());
}

TEST_F(DataValueHolderTest, ConversionTable)
{
    String notes = documentFile("notes.txt", "plain notes");
    String inTemp = String((m_root.path() / "tmp" / "scratch.txt").string());
    FileSystem::writeAtomically(inTemp, std::string_view("scratch"));
    String inContainer = Paths::join(Paths::containerForGroup("group.61lanterns.orvex.sharedData"), "shared.txt");
    FileSystem::writeAtomically(inContainer, std::string_view("shared"));
    String outside = String((m_root.path() / "elsewhere" / "secret.txt").string());
    FileSystem::writeAtomically(outside, std::string_view("secret"));
    String escaping = Paths::documentsFolder() + "/../../../../elsewhere/secret.txt";
    // Shows that the path really leads to the file: four steps up from the documents folder reach
    // the test's root. Without this check the row could pass merely because the path was broken.
    ASSERT_TRUE(fs::exists(escaping.utf8()));
    String linked = Paths::join(Paths::documentsFolder(), "linked.txt");
    // As text this path lies inside the documents folder. Only following the link reveals that it
    // leads outside.
    fs::create_symlink(outside.utf8(), linked.utf8());
    String outsideLink = "file://" + outside;
    // The data root holds more than documents and containers: credentials and defaults stay unread.
    String secrets = Paths::join(Paths::join(Paths::dataRoot(), "Keychain"), "secrets.json");
    FileSystem::createDirectory(PathText::deletingLastPathComponent(secrets));
    FileSystem::writeAtomically(secrets, std::string_view("{}"));

    auto image = UIImageExtended::imageWithColor(*Color::create(1, 0, 0), Size { 4, 4 });
    auto pngHolder = KPImageValueHolder::holderWithImage(image, 1);
    pngHolder->setMetadata(Dictionary::create({ { "Orientation", 1 } }));
    auto dataHolder = KPDataValueHolder::holderWithData(Value(bytes("d")), kUTTypePlainText);
    auto urlHolder = KPURLValueHolder::holderWithUrl(*URL::create("https://example.com"), "site");
    auto resource = KPResourceValueHolder::holderWithName("r", kUTTypePlainText);
    auto contact = make<KPContact>();
    contact->setFirstName("Ada");
    contact->setLastName("Lovelace");

    struct Case {
        const char* label;
        Value value;
        bool loadFile;
        const char* kind; // the class made, or null for none
        const char* uti;
        const char* name;
        const char* bytes; // the data holder's bytes, or the value's text for other kinds
    } cases[] = {
        { "file, loaded", notes, true, "KPDataValueHolder", kUTTypePlainText, "notes", "plain notes" },
        { "file, linked", notes, false, "KPURLValueHolder", kUTTypePlainText, "notes", nullptr },
        { "file in the system's temporary folder", inTemp, true, "KPResourceValueHolder", kUTTypePlainText, nullptr,
            nullptr },
        { "file in a container", inContainer, true, "KPDataValueHolder", kUTTypePlainText, "shared", "shared" },
        { "file outside the system's folders", outside, true, "KPResourceValueHolder", kUTTypePlainText, nullptr,
            nullptr },
        { "credentials under the data root", secrets, true, "KPResourceValueHolder", kUTTypePlainText, nullptr,
            nullptr },
        { "path escaping the documents folder", escaping, true, "KPResourceValueHolder", kUTTypePlainText, nullptr,
            nullptr },
        { "link to a file outside", linked, true, "KPResourceValueHolder", kUTTypePlainText, nullptr, nullptr },
        { "file link outside, loaded", outsideLink, true, "KPDataValueHolder", kUTTypePlainText, "secret", "<none>" },
        { "file link outside, not loaded", outsideLink, false, "KPURLValueHolder", kUTTypeURL, "secret", nullptr },
        { "image link", "https://files.test/photos/cat.jpg", true, "KPDataValueHolder", kUTTypeJPEG, "cat",
            "jpeg bytes" },
        { "page link", "https://example.com/docs/page.html", true, "KPURLValueHolder", kUTTypeURL, "page", nullptr },
        { "plain word", "hello", true, "KPResourceValueHolder", kUTTypePlainText, nullptr, "hello" },
        { "bytes", Value(bytes("raw")), true, "KPDataValueHolder", nullptr, nullptr, "raw" },
        { "link object", Value(URL::create("https://files.test/notes/list.txt")), true, "KPDataValueHolder",
            kUTTypePlainText, "list", "one\ntwo" },
        { "number", Value(7), true, nullptr, nullptr, nullptr, nullptr },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        // The value and loadFile together decide the class. The path of notes.txt gives a data
        // holder with its contents when loaded, and otherwise a link holder that still has the
        // plain-text type. Its name is "notes", without the extension. A path outside the readable
        // folders stays ordinary text in a resource holder, even though the file exists.
        RefPtr<KPResourceValueHolder> holder = KPDataValueHolder::holderWithValue(test.value, test.loadFile);
        if (!test.kind) {
            EXPECT_FALSE(holder);
            continue;
        }
        ASSERT_TRUE(holder);
        EXPECT_EQ(holder->className(), test.kind);
        if (test.uti)
            EXPECT_EQ(holder->uti(), test.uti);
        else
            EXPECT_TRUE(holder->uti().isNull());
        if (test.name)
            EXPECT_EQ(holder->name(), test.name);
        else
            EXPECT_TRUE(holder->name().isNull());
        if (auto* data = dynamic_cast<KPDataValueHolder*>(holder.get())) {
            EXPECT_EQ(textOf(data->data()), test.bytes);
            EXPECT_EQ(data->loadURL(), test.name != nullptr) << "named conversions load links";
        } else if (test.bytes) {
            // Only the "plain word" row gets here, as it is the one that fills in the bytes column
            // without making a data holder.
            EXPECT_EQ(holder->value(), Value(test.bytes));
        } else if (holder->className() == "KPResourceValueHolder") {
            // Reached by the path rows that were refused: the path itself must still be the value.
            EXPECT_EQ(holder->value(), test.value) << "the text itself, not the file's contents";
        }
    }

    // Links to files name the file.
    auto linkedNotes = Value(KPDataValueHolder::holderWithValue(notes, false)).asRef<KPURLValueHolder>();
    ASSERT_TRUE(linkedNotes);
    EXPECT_EQ(linkedNotes->url()->path(), notes);

    // Holders come back as they are.
    for (const RefPtr<KPResourceValueHolder>& same :
        { RefPtr<KPResourceValueHolder>(dataHolder), RefPtr<KPResourceValueHolder>(urlHolder), resource })
        EXPECT_EQ(KPDataValueHolder::holderWithValue(Value(same)).get(), same.get());

    auto fromImage = Value(KPDataValueHolder::holderWithValue(Value(image))).asRef<KPDataValueHolder>();
    ASSERT_TRUE(fromImage);
    EXPECT_EQ(fromImage->uti(), kUTTypeJPEG);
    // Looks at the encoded bytes, so the type and the actual format are checked separately. A bare
    // image becomes JPEG, while the image holder below gives PNG and passes its metadata on.
    EXPECT_EQ(ImageCodec::formatOf(fromImage->data()->span()), ImageFormat::JPEG);

    auto fromImageHolder = Value(KPDataValueHolder::holderWithValue(Value(pngHolder))).asRef<KPDataValueHolder>();
    ASSERT_TRUE(fromImageHolder);
    EXPECT_EQ(fromImageHolder->uti(), kUTTypePNG);
    EXPECT_EQ(ImageCodec::formatOf(fromImageHolder->data()->span()), ImageFormat::PNG);
    ASSERT_TRUE(fromImageHolder->metadata());
    EXPECT_EQ(fromImageHolder->metadata()->get("Orientation"), Value(1));

    auto fromContact = Value(KPDataValueHolder::holderWithValue(Value(contact))).asRef<KPDataValueHolder>();
    ASSERT_TRUE(fromContact);
    EXPECT_EQ(fromContact->uti(), kUTTypeVCard);
    // The name is the contact's full name alone. A holder that names itself from vCard bytes gets
    // "Ada Lovelace.vcf" instead.
    EXPECT_EQ(fromContact->name(), "Ada Lovelace");
    auto cards = VCard::parse(fromContact->data()->asStringView());
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0]->fullName(), "Ada Lovelace");
}

TEST_F(DataValueHolderTest, ReadingsOfTheBytes)
{
    // A null asString means the bytes are not valid UTF-8, in which case the text must be null,
    // yet Base64 still works. "héllo" is six bytes because é takes two, so it encodes to eight
    // characters without padding; the two bytes FF FE need one "=" to fill the group of four.
    struct Case {
        const char* label;
        std::string bytes;
        const char* asString;
        const char* base64;
    } cases[] = {
        { "text", "héllo", "héllo", "aMOpbGxv" },
        { "not UTF-8", "\xff\xfe", nullptr, "//4=" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        auto holder = KPDataValueHolder::holderWithData(Value(bytes(test.bytes)), String());
        if (test.asString)
            EXPECT_EQ(holder->asString(), test.asString);
        else
            EXPECT_TRUE(holder->asString().isNull());
        EXPECT_EQ(holder->asBase64EncodedString(), test.base64);
        // Bytes that are neither JSON nor a PDF give an empty result from these readings.
        EXPECT_FALSE(holder->asJSON());
        EXPECT_TRUE(holder->asPDFString().isNull());
    }

    auto json = KPDataValueHolder::holderWithData(Value(bytes(R"({"a":[1,2]})")), kUTTypeJSON);
    Value parsed = json->asJSON();
    ASSERT_TRUE(parsed.asDictionary());
    EXPECT_EQ(parsed.asDictionary()->get("a").asArray()->count(), 2u);

    auto pdf = KPDataValueHolder::holderWithData(Value(bytes(pdfDocument())), "com.adobe.pdf");
    // Searches within the extracted text, so spacing or line breaks around the words do not
    // matter.
    EXPECT_NE(pdf->asPDFString().utf8().find("Hello PDF"), std::string::npos) << pdf->asPDFString().utf8();

    // Workflow expressions reach the readings by name.
    Value holder(KPDataValueHolder::holderWithData(Value(bytes("abc")), kUTTypePlainText, "letters"));
    // The keys are plain texts, so renaming a reading would not fail to compile but would break
    // expressions that use it. These lines catch that.
    EXPECT_EQ(holder.valueForKey("asString"), Value("abc"));
    EXPECT_EQ(holder.valueForKey("asBase64EncodedString"), Value("YWJj"));
    EXPECT_EQ(holder.valueForKey("name"), Value("letters"));
    EXPECT_EQ(holder.valueForKey("mimeType"), Value("text/plain"));
}

TEST_F(DataValueHolderTest, TextsAndLinksMakeDataHolders)
{
    Value text("hi");
    // Base64 comes in groups of four characters and "hi" has only two. The "aGk=" below is one
    // full group and decodes to the two bytes of "hi".
    Value fromText = text.valueForKey("base64DecodedData");
    EXPECT_FALSE(fromText.as<KPDataValueHolder>()) << "\"hi\" is no Base64";
    Value decoded = Value("aGk=").valueForKey("base64DecodedData");
    auto* holder = decoded.as<KPDataValueHolder>();
    ASSERT_TRUE(holder);
    EXPECT_EQ(textOf(holder->data()), "hi");
    // Decoded bytes carry no hint of what they are, so the holder has no type.
    EXPECT_TRUE(holder->uti().isNull());

    // A text's bytes go into the action's data cache as any data does, and come back after a reload.
    auto note = NSStringDataValueHolder::asData(String(u"caf\u00E9")).asRef<KPDataValueHolder>();
    ASSERT_TRUE(note);
    note->setContext(m_context.get());
    // The action was attached first, so this trip also writes the data file that the next line
    // looks for.
    auto restoredNote = roundTrip(note);
    EXPECT_TRUE(FileSystem::fileExists(note->dataFile()));
    restoredNote->setContext(m_context.get());
    // The text is stored as UTF-8: four characters become five bytes, with é as C3 A9.
    EXPECT_EQ(textOf(restoredNote->data()), "caf\xC3\xA9");

    Value fromLink = Value(URL::create("https://files.test/photos/cat.jpg")).valueForKey("asData");
    auto* linkHolder = fromLink.as<KPDataValueHolder>();
    ASSERT_TRUE(linkHolder);
    // The type fits the ".jpg" in the address. The table serves this body as
    // "application/octet-stream", which does not override it.
    EXPECT_EQ(linkHolder->uti(), kUTTypeJPEG);
    EXPECT_EQ(textOf(linkHolder->data()), "jpeg bytes");
}
