/*
 * Checks how a declaration of acceptable files is read and matched, and how access kinds are named
 * and compared. A declaration such as "Images <image>, pdf" is split into keys, the keys turn into
 * type identifiers, and those are matched against what an input offers; paths and MIME types are
 * tested against the same kind of declaration. The later tests cover numbered access kinds,
 * accounts given as text, and required against granted access. The account name provider is static
 * state, so the test that installs one holds it through AccountNames.
 */
#include "model/KPActionAccess.h"
#include "model/KPActionFileAcceptance.h"
#include "runtime/Array.h"
#include "runtime/Set.h"
#include "support/TestSupport.h"
#include "types/TypeIdentifiers.h"
#include "utilities/NSStringExtended.h"
#include <gtest/gtest.h>

using namespace Orvex;
using Strings = std::vector<String>;

namespace {

// Order matters here: the list is compared element by element with the expansion of "image", as
// well as entry by entry with isImageUTI.
const Strings imageIdentifiers { "public.image", "public.jpeg", "public.png", "public.tiff", "public.jpeg-2000",
    "com.apple.pict", "com.compuserve.gif", "com.apple.quicktime-image", "com.apple.icns", "com.microsoft.bmp",
    "com.microsoft.ico", "public.camera-raw-image", "public.svg-image", "com.apple.uikit.image" };

const Strings textIdentifiers { "public.text", "public.plain-text", "public.utf8-plain-text",
    "public.utf16-external-plain-text", "public.utf16-plain-text", "public.rtf", "public.html", "public.xml",
    "public.source-code", "public.c-source", "public.objective-c-source", "public.c-plus-plus-source",
    "public.objective-c-plus-plus-source", "public.c-header", "public.c-plus-plus-header", "com.sun.java-source" };

// The first list is taken by value, so a shared constant such as imageIdentifiers can be extended
// without being changed.
Strings concatenated(Strings first, const Strings& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

Strings textsOf(const Array& array)
{
    Strings texts;
    for (const auto& value : array)
        texts.push_back(value.string());
    return texts;
}

// Restores the default account naming after a test installs its own.
class AccountNames {
public:
    explicit AccountNames(KPActionAccess::AccountNameProvider provider)
    {
        KPActionAccess::setCustomAccountNameProvider(std::move(provider));
    }
    // Runs even when a failed assertion leaves the test early, so a test's provider does not reach
    // the tests after it.
    ~AccountNames() { KPActionAccess::setCustomAccountNameProvider(nullptr); }
};

} // namespace

TEST(FileAcceptance, KnownExtensionsAndGroups)
{
    // The order is part of the contract: SupportedTypeForAnInput relies on it when "*" has to
    // choose between several offered types.
    EXPECT_EQ(KPActionFileAcceptance::acceptableExtensions(),
        (Strings { "url", "image", "txt", "html", "htm", "doc", "docx", "pages", "xls", "xlsx", "numbers", "ppt",
            "pptx", "keynote", "pdf", "zip", "jar" }));
    EXPECT_EQ(KPActionFileAcceptance::utisForExtensions("url"), Strings { "public.url" });
    EXPECT_EQ(KPActionFileAcceptance::utisForExtensions("image"), imageIdentifiers);
    EXPECT_EQ(KPActionFileAcceptance::utisForExtensions("txt"), textIdentifiers);

    for (const auto& identifier : imageIdentifiers)
        EXPECT_TRUE(KPActionFileAcceptance::isImageUTI(identifier)) << identifier.utf8();
    // Matching is exact: a longer name ("public.images"), another letter case ("PUBLIC.PNG") and
    // the key "image" itself all fail.
    for (const char* other : { "public.heic", "public.text", "public.images", "PUBLIC.PNG", "", "image" })
        EXPECT_FALSE(KPActionFileAcceptance::isImageUTI(other)) << other;
    // A null String is tried apart from the empty one in the loop above.
    EXPECT_FALSE(KPActionFileAcceptance::isImageUTI(String()));
}

TEST(FileAcceptance, DeclarationsExpandToKeys)
{
    // Commas separate items. Inside an item the text between < and > replaces the whole item, and
    // "|" separates its keys, so "Word files < DOC | Docx >" loses its label, its spaces and its
    // capitals and gives "doc" and "docx". Spaces within a key go too, as "P D F" shows.
    struct Case {
        const char* declaration;
        Strings keys;
    } cases[] = {
        { "Images <image>, pdf", { "image", "pdf" } },
        { "jpg|jpeg", { "jpg", "jpeg" } },
        { "Word files < DOC | Docx >", { "doc", "docx" } },
        { "P D F", { "pdf" } },
        // Closing before opening: the whole item is the key.
        { "a>b<c", { "a>b<c" } },
        // Pieces are neither dropped nor merged.
        { "pdf,,pdf|", { "pdf", "", "pdf", "" } },
        { "*", { "*" } },
        { "", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(KPActionFileAcceptance::expandExtensions(c.declaration), c.keys) << c.declaration;
    EXPECT_TRUE(KPActionFileAcceptance::expandExtensions(String()).empty());
}

TEST(FileAcceptance, DeclarationsGiveTypeIdentifiers)
{
    // The identifier is looked up, not written out, so the expectations follow the lookup. The
    // assertion after it stops the test if the lookup yields nothing to compare with.
    String pdf = NSStringExtended::utiForPath("test.pdf");
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_EQ(
        KPActionFileAcceptance::utisForExtensions("Images <image>, pdf"), concatenated(imageIdentifiers, { pdf }));
    // Keys that are already type identifiers pass through in lower case, even an unfamiliar one
    // such as com.example.Custom.
    EXPECT_EQ(KPActionFileAcceptance::utisForExtensions("public.jpeg, com.example.Custom"),
        (Strings { "public.jpeg", "com.example.custom" }));
    // Duplicates stay; everything means just "*".
    EXPECT_EQ(KPActionFileAcceptance::utisForExtensions("pdf, PDF"), (Strings { pdf, pdf }));
    EXPECT_EQ(KPActionFileAcceptance::utisForExtensions("image, All <*>"), Strings { "*" });
    EXPECT_TRUE(KPActionFileAcceptance::utisForExtensions("").empty());
    EXPECT_TRUE(KPActionFileAcceptance::utisForExtensions(String()).empty());
    // An empty key names no extension and so no type.
    EXPECT_EQ(KPActionFileAcceptance::utisForExtensions("pdf,"), Strings { pdf });
}

TEST(FileAcceptance, AvailabilityForTypeIdentifiers)
{
    String pdf = NSStringExtended::utiForPath("test.pdf");
    // One match among the offered types is enough, as in the row with png and pdf. An empty offer
    // is refused even by "*", whereas the MIME check in FilesAndMimeTypes accepts "*" with an
    // empty list.
    struct Case {
        const char* declaration;
        Strings offered;
        bool available;
    } cases[] = {
        { "public.image", { "public.png" }, true },
        { "image", { "public.png" }, true },
        { "public.image", {}, false },
        { "image", {}, false },
        { "*", { "com.example.anything" }, true },
        { "pdf, *", { "public.text" }, true },
        { "*", {}, false },
        { "pdf", { "public.png" }, false },
        { "pdf", { "public.png", pdf.utf8().c_str() }, true },
        // Only the image root takes every image.
        { "public.png", { "public.jpeg" }, false },
        { "txt", { "public.plain-text" }, true },
        { "", { "public.plain-text" }, false },
    };
    // The offered types come first in this call and the declaration second, the reverse of
    // isAcceptsFile and isAvailableForMimeTypes.
    for (const auto& c : cases)
        EXPECT_EQ(KPActionFileAcceptance::isAvailableForUTIs(c.offered, c.declaration), c.available) << c.declaration;
}

TEST(FileAcceptance, FilesAndMimeTypes)
{
    // The last extension decides, without regard to case: "a.PDF" counts as pdf, while
    // "archive.pdf.zip" counts as zip. The group key "image" is not widened to its members here,
    // so "a.png" is refused although the type identifier check accepts public.png for it.
    struct FileCase {
        const char* declaration;
        const char* path;
        bool accepted;
    } files[] = {
        { "pdf", "a.PDF", true },
        { "pdf", "/x/y/a.pdf", true },
        { "pdf", "a.png", false },
        { "image", "a.png", false },
        { "Documents <pdf|doc>", "report.doc", true },
        { "*", "README", true },
        { "", "a.pdf", false },
        // An empty key does not take a file without an extension.
        { "pdf,", "README", false },
        { "pdf", "archive.pdf.zip", false },
    };
    for (const auto& c : files)
        EXPECT_EQ(KPActionFileAcceptance::isAcceptsFile(c.declaration, c.path), c.accepted)
            << c.declaration << " " << c.path;

    // Both MIME types must be known before the table is built, otherwise its rows would compare
    // empty strings.
    String pdfType = NSStringExtended::mimeTypeForPath("test.pdf");
    String pngType = NSStringExtended::mimeTypeForPath("test.png");
    ASSERT_FALSE(pdfType.isEmpty());
    ASSERT_FALSE(pngType.isEmpty());
    struct MimeCase {
        const char* declaration;
        Strings mimeTypes;
        bool available;
    } mimes[] = {
        { "pdf", { pngType, pdfType }, true },
        { "Pictures <PNG>", { pngType }, true },
        { "pdf", { pngType }, false },
        { "image", { pngType }, false },
        { "*", {}, true },
        { "", { pdfType }, false },
    };
    for (const auto& c : mimes)
        EXPECT_EQ(KPActionFileAcceptance::isAvailableForMimeTypes(c.declaration, c.mimeTypes), c.available)
            << c.declaration;
}

TEST(FileAcceptance, SupportedTypeForAnInput)
{
    // Expands the declaration first, because supportedUTI takes type identifiers and not keys.
    auto supported = [](const char* declaration, const Strings& offered) {
        return KPActionFileAcceptance::supportedUTI(KPActionFileAcceptance::utisForExtensions(declaration), offered);
    };
    EXPECT_EQ(supported("txt", { "public.url", "public.plain-text" }), "public.plain-text");
    // Everything: the known extensions are tried from the last to the first, so text wins over a link.
    EXPECT_EQ(supported("*", { "public.url", "public.plain-text" }), "public.plain-text");
    EXPECT_EQ(supported("*", { "public.url" }), "public.url");
    // "image" stands after "url" in the known extensions, so the search from the end reaches
    // public.png first.
    EXPECT_EQ(supported("*", { "public.png", "public.url" }), "public.png");
    // "*" yields no type for an identifier outside the known extensions, although
    // isAvailableForUTIs accepts such an input.
    EXPECT_TRUE(supported("*", { "com.example.unknown" }).isNull());
    // The action's order decides among several matches.
    EXPECT_EQ(supported("url, txt", { "public.plain-text", "public.url" }), "public.url");
    EXPECT_TRUE(supported("pdf", { "public.url" }).isNull());
    EXPECT_TRUE(supported("", { "public.url" }).isNull());
}

TEST(AccessKinds, NamesTable)
{
    // The position is the kind's number: 0 is "Location" and 13 is "Camera". Inserting a name in
    // the middle would shift the ones after it.
    const char* names[] = { "Location", "Photos", "Contacts", "Calendar", "Reminders", "Web", "Dropbox", "Evernote",
        "Microphone", "Local Files", "FTP", "Google Drive", "Microsoft OneDrive", "Camera" };
    auto all = KPActionAccess::accessAll();
    // Fatal on a mismatch, since the loop below indexes both lists by the same number.
    ASSERT_EQ(all->count(), std::size(names));
    for (size_t kind = 0; kind < std::size(names); ++kind) {
        EXPECT_EQ(all->at(kind).longLongValue(), static_cast<int64_t>(kind));
        EXPECT_EQ(KPActionAccess::accessName(kind), names[kind]);
        EXPECT_EQ(KPActionAccess::accessNameForObject(Value(static_cast<int32_t>(kind))), names[kind]);
    }
    // 14 is the first number past the table and -1 the last before it.
    for (int64_t unknown : { -1, 14, 1000 }) {
        EXPECT_TRUE(KPActionAccess::accessName(unknown).isNull()) << unknown;
        EXPECT_TRUE(KPActionAccess::accessNameForObject(Value(unknown)).isNull()) << unknown;
    }

    // Sorted by plain comparison; numbers without a name are left out.
    auto sorted = KPActionAccess::accessNames(
        *Array::create({ Value(13), Value(int64_t(0)), "dropbox-team", Value(99), Value(2.0) }));
    // 13, 0 and 2.0 become Camera, Location and Contacts, 99 is dropped, and the text stays as it
    // is. Capitals sort before small letters, which puts "dropbox-team" last.
    EXPECT_EQ(textsOf(*sorted), (Strings { "Camera", "Contacts", "Location", "dropbox-team" }));
}

TEST(AccessKinds, CustomAccountNames)
{
    // Without a provider an account identifier is its own name. Empty text and an empty Value give
    // "<UNKNOWN>", while an unknown number gives a null name.
    EXPECT_EQ(KPActionAccess::accessNameForObject("ACC-1"), "ACC-1");
    EXPECT_EQ(KPActionAccess::accessNameForObject(""), "<UNKNOWN>");
    EXPECT_EQ(KPActionAccess::accessNameForObject(Value()), "<UNKNOWN>");

    // A null answer from the provider means it has no name for the account, and the identifier is
    // used, as for "ACC-2".
    AccountNames naming([](const String& id) { return id == "ACC-1" ? String("Team Server") : String(); });
    EXPECT_EQ(KPActionAccess::accessNameForObject("ACC-1"), "Team Server");
    EXPECT_EQ(KPActionAccess::accessNameForObject("ACC-2"), "ACC-2");
    EXPECT_EQ(KPActionAccess::accessNameForObject(""), "<UNKNOWN>");
    // The sorted list keeps the identifier "ACC-1" and does not ask the provider for "Team
    // Server".
    EXPECT_EQ(
        textsOf(*KPActionAccess::accessNames(*Array::create({ "ACC-1", Value(1) }))), (Strings { "ACC-1", "Photos" }));
}

TEST(AccessKinds, GrantedAccessCheck)
{
    auto missing = Array::create();
    // The numbers are stored as 32-bit values and the granted one as a 64-bit value; 1 must still
    // match, leaving 2 as the missing kind.
    auto required = Set::create({ Value(1), Value(2) });
    EXPECT_FALSE(
        KPActionAccess::checkAccessGranted(required.get(), Array::create({ Value(int64_t(1)) }).get(), *missing));
    EXPECT_EQ(missing->count(), 1u);
    EXPECT_EQ(missing->at(0).longLongValue(), 2);

    // A new list, so the 2 collected above cannot upset the isEmpty checks below.
    missing = Array::create();
    // Requiring nothing succeeds even when there is no granted list at all.
    EXPECT_TRUE(KPActionAccess::checkAccessGranted(Set::create().get(), nullptr, *missing));
    EXPECT_TRUE(KPActionAccess::checkAccessGranted(nullptr, nullptr, *missing));
    EXPECT_TRUE(missing->isEmpty());

    // Kinds and accounts can be mixed, their order does not matter, and the surplus grant 9 is
    // ignored.
    required = Set::create({ Value(5), "ACC-1" });
    EXPECT_TRUE(KPActionAccess::checkAccessGranted(
        required.get(), Array::create({ "ACC-1", Value(5), Value(9) }).get(), *missing));
    EXPECT_TRUE(missing->isEmpty());
    // A null granted list grants nothing, so both requirements are reported.
    EXPECT_FALSE(KPActionAccess::checkAccessGranted(required.get(), nullptr, *missing));
    EXPECT_EQ(missing->count(), 2u);
}
