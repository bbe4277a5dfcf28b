/*
 * Checks the database that maps type identifiers to filename extensions and MIME types, and back,
 * and that knows which types conform to which. The first two tests use the shared database and its
 * declared types. The third builds databases of its own, one from a small mime.types file and one
 * from an empty path, to see how unknown tags get dynamic identifiers. Lookups there combine the
 * declared table with the file, and the table takes precedence.
 */
#include "support/TestSupport.h"
#include "types/TypeDatabase.h"
#include "types/TypeIdentifiers.h"
#include <fstream>
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

using OrvexTest::orNull;

} // namespace

// Each row is checked in both directions, which need not mirror each other: "jpg", "jpe" and
// "jpeg" all lead to the JPEG type, but that type gives back only "jpeg" as its preferred
// extension.
TEST(TypeDatabase, TagsOfDeclaredIdentifiersBothWays)
{
    const TypeDatabase& database = TypeDatabase::shared();
    struct Case {
        const char* identifier;
        const char* extension; // preferred, or null
        const char* mimeType; // preferred, or null
        // Tags that must resolve to the identifier of the row. An empty list means that nothing is
        // checked in that direction, not that no tag leads there.
        std::vector<const char*> extensionsLeadingHere;
        std::vector<const char*> mimeTypesLeadingHere;
    } cases[] = {
        { kUTTypeJPEG, "jpeg", "image/jpeg", { "jpg", "JPG", "jpeg", "jpe" }, { "image/jpeg", "IMAGE/JPEG" } },
        { kUTTypePNG, "png", "image/png", { "png" }, { "image/png" } },
        { kUTTypeGIF, "gif", "image/gif", { "gif" }, { "image/gif" } },
        { kUTTypeTIFF, "tiff", "image/tiff", { "tif", "tiff" }, { "image/tiff" } },
        { kUTTypeBMP, "bmp", "image/bmp", { "bmp" }, { "image/bmp", "image/x-ms-bmp" } },
        { kUTTypeHEIC, "heic", "image/heic", { "heic" }, { "image/heic" } },
        { kUTTypeHEIF, "heif", "image/heif", { "heif" }, { "image/heif" } },
        { kUTTypeScalableVectorGraphics, "svg", "image/svg+xml", { "svg" }, { "image/svg+xml" } },
        { kUTTypePlainText, "txt", "text/plain", { "txt", "text" }, { "text/plain" } },
        { kUTTypeHTML, "html", "text/html", { "html", "htm" }, { "text/html" } },
        { kUTTypeXML, "xml", "application/xml", { "xml" }, { "application/xml", "text/xml" } },
        { kUTTypeRTF, "rtf", "text/rtf", { "rtf" }, { "text/rtf" } },
        { kUTTypeCHeader, "h", "text/x-chdr", { "h" }, {} },
        { kUTTypeJavaSource, "java", "text/x-java", { "java" }, {} },
        { kUTTypeVCard, "vcf", "text/vcard", { "vcf", "vcard" }, { "text/vcard", "text/x-vcard" } },
        { kUTTypePropertyList, "plist", "application/x-plist", { "plist" }, {} },
        { kUTTypePDF, "pdf", "application/pdf", { "pdf" }, { "application/pdf" } },
        { kUTTypeZipArchive, "zip", "application/zip", { "zip" }, { "application/zip" } },
        { kUTTypeURL, nullptr, nullptr, {}, {} },
        { kUTTypeRawImage, nullptr, nullptr, {}, {} },
        { "com.61lanterns.orvex.Action", "action", nullptr, { "action", "ACTION" }, {} },
        { "com.61lanterns.orvex.Actions", "actions", nullptr, { "actions" }, {} },
        { "com.61lanterns.orvex.Backup", nullptr, nullptr, {}, {} },
    };
    for (const auto& c : cases) {
        // Adds the identifier to every failure message in this round, since the checks below share
        // the same source lines for all rows.
        SCOPED_TRACE(c.identifier);
        EXPECT_TRUE(database.isDeclared(c.identifier));
        // Both sides go through orNull, so that a null pointer in the table can be compared with a
        // null answer from the database.
        EXPECT_EQ(orNull(database.preferredFilenameExtension(c.identifier)), orNull(c.extension));
        EXPECT_EQ(orNull(database.preferredMIMEType(c.identifier)), orNull(c.mimeType));
        // Rows such as "JPG" and "ACTION" make sure that the case of an extension does not matter.
        for (const char* extension : c.extensionsLeadingHere)
            EXPECT_EQ(database.identifierForFilenameExtension(extension), c.identifier) << extension;
        for (const char* mimeType : c.mimeTypesLeadingHere)
            EXPECT_EQ(database.identifierForMIMEType(mimeType), c.identifier) << mimeType;
    }
    // Identifiers compare without regard to case.
    EXPECT_EQ(database.preferredFilenameExtension("com.61lanterns.orvex.action"), "action");
    // The type is declared but has no MIME type, which must come back as null and not as some
    // default.
    EXPECT_TRUE(database.preferredMIMEType("com.61lanterns.orvex.action").isNull());
    EXPECT_EQ(database.preferredMIMEType("PUBLIC.JPEG"), "image/jpeg");
    // A null extension gives a null identifier. It must not be turned into a dynamic one, as an
    // unknown extension is.
    EXPECT_TRUE(database.identifierForFilenameExtension(String()).isNull());
}

TEST(TypeDatabase, ImageAndTextIdentifiersConform)
{
    const TypeDatabase& database = TypeDatabase::shared();
    // The list holds kUTTypeImage itself, so a type has to conform to itself. It also holds SVG,
    // which must count as an image and not as text.
    const char* images[] = { "com.apple.uikit.image", kUTTypeImage, kUTTypeJPEG, kUTTypePNG, kUTTypeTIFF,
        kUTTypeJPEG2000, kUTTypePICT, kUTTypeGIF, kUTTypeQuickTimeImage, kUTTypeAppleICNS, kUTTypeBMP, kUTTypeICO,
        kUTTypeRawImage, kUTTypeScalableVectorGraphics, kUTTypeHEIC, kUTTypeHEIF };
    const char* texts[] = { kUTTypeText, kUTTypePlainText, kUTTypeUTF8PlainText, kUTTypeUTF16ExternalPlainText,
        kUTTypeUTF16PlainText, kUTTypeRTF, kUTTypeHTML, kUTTypeXML, kUTTypeSourceCode, kUTTypeCSource,
        kUTTypeObjectiveCSource, kUTTypeCPlusPlusSource, kUTTypeObjectiveCPlusPlusSource, kUTTypeCHeader,
        kUTTypeCPlusPlusHeader, kUTTypeJavaSource };
    for (const char* image : images) {
        EXPECT_TRUE(database.isDeclared(image)) << image;
        EXPECT_TRUE(database.conformsTo(image, kUTTypeImage)) << image;
        EXPECT_TRUE(database.conformsTo(image, kUTTypeData)) << image;
        // Data and item are more general than image, so these checks need conformance to be
        // followed upwards through the parents and not just compared with the type asked for.
        EXPECT_TRUE(database.conformsTo(image, kUTTypeItem)) << image;
        EXPECT_FALSE(database.conformsTo(image, kUTTypeText)) << image;
    }
    for (const char* text : texts) {
        EXPECT_TRUE(database.isDeclared(text)) << text;
        EXPECT_TRUE(database.conformsTo(text, kUTTypeText)) << text;
        // Texts are held against kUTTypeContent, where the images above were held against data and
        // item.
        EXPECT_TRUE(database.conformsTo(text, kUTTypeContent)) << text;
        EXPECT_FALSE(database.conformsTo(text, kUTTypeImage)) << text;
    }
    EXPECT_TRUE(database.conformsTo(kUTTypeCPlusPlusHeader, kUTTypePlainText));
    EXPECT_TRUE(database.conformsTo(kUTTypeVCard, kUTTypeText));
    EXPECT_TRUE(database.conformsTo(kUTTypeFileURL, kUTTypeURL));
    // This type has no extension or MIME type in the table above, yet it still has a place in the
    // hierarchy.
    EXPECT_TRUE(database.conformsTo("com.61lanterns.orvex.Backup", kUTTypeZipArchive));
    EXPECT_TRUE(database.conformsTo("Public.JPEG", "public.image"));
    // Conformance runs one way: every image listed above conforms to data, but data is not an
    // image.
    EXPECT_FALSE(database.conformsTo(kUTTypeData, kUTTypeImage));
    EXPECT_FALSE(database.conformsTo(kUTTypeURL, kUTTypeText));
    // An undeclared identifier conforms to nothing, not even to data. Dynamic identifiers differ,
    // as the next test shows.
    EXPECT_FALSE(database.conformsTo("com.example.unknown", kUTTypeData));
}

TEST(TypeDatabase, DynamicIdentifiersAndTheSystemMimeTypes)
{
    OrvexTest::TemporaryDirectory directory;
    auto path = directory.path() / "mime.types";
    // Each line gives a MIME type and then its extensions. The four cases are a type with two
    // unknown extensions, one whose extension the table declares, one with no extension, and one
    // that mixes a declared extension with an unknown one. The stream is a temporary, so the file
    // is written and closed before the database opens it.
    std::ofstream(path) << "# comment line\n"
                           "application/x-orvex-test\t\totest otest2\n"
                           "image/x-odd-jpeg\t\tjpg\n"
                           "application/x-nothing\n"
                           "audio/x-orvex\t\tjpe orvexaudio\n";
    TypeDatabase database(path.string());

    // The upper-case form is asked for first. The preferred extension comes back as "otest", and
    // asking for "otest" below gives the same identifier, so case is removed before the identifier
    // is made.
    String identifier = database.identifierForFilenameExtension("OTEST");
    EXPECT_TRUE(identifier.startsWith("dyn.a")) << identifier.utf8();
    EXPECT_TRUE(TypeDatabase::isDynamic(identifier));
    // A dynamic identifier is not declared, yet it answers for its tags and conforms to data.
    EXPECT_FALSE(database.isDeclared(identifier));
    EXPECT_EQ(database.preferredFilenameExtension(identifier), "otest");
    // The extension was the only input. The MIME type comes from the line of the system file that
    // lists "otest".
    EXPECT_EQ(database.preferredMIMEType(identifier), "application/x-orvex-test");
    EXPECT_TRUE(database.conformsTo(identifier, kUTTypeData));
    EXPECT_FALSE(database.conformsTo(identifier, kUTTypeImage));
    EXPECT_EQ(database.identifierForFilenameExtension("otest"), identifier);

    String byMIMEType = database.identifierForMIMEType("application/x-orvex-test");
    EXPECT_TRUE(TypeDatabase::isDynamic(byMIMEType));
    EXPECT_EQ(database.preferredMIMEType(byMIMEType), "application/x-orvex-test");
    // The line lists "otest" and "otest2", and the first one is preferred.
    EXPECT_EQ(database.preferredFilenameExtension(byMIMEType), "otest");
    // A type listed without extensions gives an empty list, while its identifier still leads back
    // to the MIME type.
    EXPECT_EQ(
        database.filenameExtensions(database.identifierForMIMEType("application/x-nothing")), std::vector<String>());
    EXPECT_EQ(
        database.preferredMIMEType(database.identifierForMIMEType("application/x-nothing")), "application/x-nothing");

    // A MIME type that only the system file knows reaches a declared identifier through its extension;
    // the table wins for extensions it declares.
    EXPECT_EQ(database.identifierForMIMEType("image/x-odd-jpeg"), kUTTypeJPEG);
    EXPECT_EQ(database.identifierForFilenameExtension("jpe"), kUTTypeJPEG);
    // The result follows the first listed extension, "jpe", even though the MIME type says audio.
    // The unknown "orvexaudio" after it does not change that.
    EXPECT_EQ(database.identifierForMIMEType("audio/x-orvex"), kUTTypeJPEG);

    // Without the system file an unknown extension still gets an identifier, with no MIME type.
    TypeDatabase tableOnly("");
    String bare = tableOnly.identifierForFilenameExtension("otest");
    EXPECT_TRUE(TypeDatabase::isDynamic(bare));
    // The same extension gives another identifier here, because this database knows no MIME type
    // for it. Dynamic identifiers from databases with different system files therefore cannot be
    // assumed equal.
    EXPECT_NE(bare, identifier);
    EXPECT_EQ(tableOnly.preferredFilenameExtension(bare), "otest");
    EXPECT_TRUE(tableOnly.preferredMIMEType(bare).isNull());
    // Has the dynamic prefix, but what follows does not yield an extension. The answer must be
    // null.
    EXPECT_TRUE(tableOnly.preferredFilenameExtension("dyn.a!!").isNull());
    // The shortest extensions must stay distinct, so the encoding may not lose a single letter.
    EXPECT_NE(tableOnly.identifierForFilenameExtension("a"), tableOnly.identifierForFilenameExtension("b"));
}
