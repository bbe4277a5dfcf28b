/*
 * Checks how text, paths and MIME types are mapped to type identifiers and back, and how those
 * identifiers lead to runtime classes. The earlier tests call the functions behind the alias S
 * directly and compare the answers. The last test goes through the runtime instead: it looks up
 * properties on the string class and reads them by key from a Value, which covers the binding
 * between expressions and text operations. The tests share no state of their own.
 */
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "support/TestSupport.h"
#include "utilities/NSStringExtended.h"
#include <gtest/gtest.h>

using namespace Orvex;
namespace S = NSStringExtended;

TEST(StringTypes, TextKinds)
{
    // In these cases a closing tag, in either letter case, makes the text HTML. An opening tag
    // alone leaves it plain, as does empty text.
    struct Case {
        const char* text;
        const char* mimeType;
        const char* uti;
    } cases[] = {
        { "<P>x</P>", "text/html", "public.html" },
        { "<p>x", "text/plain", "public.plain-text" },
        { "<HTML><body>x</body></Html>", "text/html", "public.html" },
        { "<html>", "text/plain", "public.plain-text" },
        { "", "text/plain", "public.plain-text" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S::mimeTypeForText(c.text), String(c.mimeType)) << c.text;
        EXPECT_EQ(S::utiForText(c.text), String(c.uti)) << c.text;
    }
    EXPECT_EQ(S::extensionForTextMimeType("TEXT/HTML"), String("html"));
    EXPECT_EQ(S::extensionForTextMimeType("text/plain"), String("txt"));
    // A null MIME type falls back to the plain text extension instead of giving a null result.
    EXPECT_EQ(S::extensionForTextMimeType(String()), String("txt"));
}

TEST(StringTypes, PathsAndBackups)
{
    // Letter case is ignored, and other text may stand between the backup marker and the ".zip"
    // ending.
    EXPECT_TRUE(S::isOrvexBackup("/x/My.OrvexBackup-2020.ZIP"));
    EXPECT_TRUE(S::isOrvexBackup("a.orvexbackup.zip"));
    // The ending of the whole path decides, so a file below a folder with a backup's name is not a
    // backup.
    EXPECT_FALSE(S::isOrvexBackup("/x/My.OrvexBackup-2020.ZIP/inner.txt"));
    EXPECT_FALSE(S::isOrvexBackup("backup.zip"));
    EXPECT_EQ(S::utiForPath("/x/My.OrvexBackup-2020.ZIP"), String(UTI_BACKUP));
    EXPECT_EQ(S::utiForPath("link.URL"), String("public.url"));
    EXPECT_EQ(S::utiForPath("/photos/IMG_1.JPG"), String("public.jpeg"));
    EXPECT_EQ(S::utiForPath("page.html"), String("public.html"));
    // An unknown extension still yields some identifier; its exact text is left open here.
    EXPECT_FALSE(S::utiForPath("file.unknownext").isEmpty());
    EXPECT_EQ(S::mimeTypeForPath("/a/b/photo.png"), String("image/png"));
    EXPECT_TRUE(S::mimeTypeForPath("/a/b/noextension").isNull());
    EXPECT_EQ(S::utiForMimeType("image/jpeg"), String("public.jpeg"));
    EXPECT_EQ(S::extensionForUti("public.png"), String("png"));
    EXPECT_TRUE(S::extensionForUti("com.example.nothing").isNull());
}

TEST(StringTypes, MIMETypesOfIdentifiers)
{
    EXPECT_EQ(S::mimeTypeForUti("public.jpeg"), String("image/jpeg"));
    // Our own document types fall back to JSON, in any letter case.
    EXPECT_EQ(S::mimeTypeForUti("com.61lanterns.orvex.action"), String("application/json"));
    EXPECT_EQ(S::mimeTypeForUti("COM.61LANTERNS.ORVEX.ACTIONS"), String("application/json"));
    EXPECT_TRUE(S::mimeTypeForUti("com.example.unknown").isEmpty());
}

TEST(StringTypes, IdentifierSetsAndRepresentationClasses)
{
    for (const char* uti : { "com.apple.uikit.image", "public.jpeg", "public.svg-image", "com.microsoft.ico" })
        EXPECT_TRUE(S::isImageUTI(uti)) << uti;
    // The set lookups compare exactly, while the class lookups below accept any letter case.
    EXPECT_FALSE(S::isImageUTI("PUBLIC.JPEG")); // exact comparison
    EXPECT_FALSE(S::isImageUTI("public.plain-text"));
    for (const char* uti : { "public.text", "public.utf16-external-plain-text", "com.sun.java-source", "public.html" })
        EXPECT_TRUE(S::isTextUTI(uti)) << uti;
    EXPECT_FALSE(S::isTextUTI("public.jpeg"));

    // Classes are compared by address, so the lookup has to return the registered ClassInfo
    // itself, not an equal copy.
    EXPECT_EQ(S::representationClassForUTI("PUBLIC.PLAIN-TEXT"), &Classes::NSString());
    EXPECT_EQ(S::representationClassForUTI("com.apple.Property-List"), &Dictionary::staticClass());
    EXPECT_EQ(S::representationClassForUTI("public.data"), nullptr);
    EXPECT_EQ(S::representationClassForUTI(String()), nullptr);
    EXPECT_EQ(S::representationClassForUTI("Public.URL"), &URL::staticClass());
    // The name is checked only when an image class is found; a null answer is accepted too.
    if (const ClassInfo* image = S::representationClassForUTI("public.png")) {
        EXPECT_EQ(image->name(), String("UIImage"));
    }
}

TEST(StringProperties, ExpressionsReachTheTextOperations)
{
    const char* names[] = { "trimmedString", "lines", "asMap", "jsonEscapedString", "urlEncode", "urlDecode",
        "base64Encode", "base64Decode", "tokenName", "tokenValue", "evaluate", "asDate", "asURL", "asJSON",
        "base64DecodedData", "domain", "remoteFolder", "parseTaskPaper", "clippedString4kTokens",
        "clippedString4kSafeTokens", "clippedString8kTokens", "clippedString8kSafeTokens", "clippedString16kTokens",
        "clippedString16kSafeTokens", "clippedString32kTokens", "clippedString32kSafeTokens" };
    for (const char* name : names) {
        const PropertyInfo* property = Classes::NSString().findProperty(name);
        // Stops the test on a missing property, because the next line dereferences it.
        ASSERT_TRUE(property) << name;
        EXPECT_TRUE(property->isReadOnly()) << name;
    }

    EXPECT_EQ(Value("a b#c").valueForKey("urlEncode"), Value("a%20b#c"));
    // The path runs left to right. Trimming " \n x \n " leaves " x ", whose two remaining spaces
    // then become "%20".
    EXPECT_EQ(Value(" \n x \n ").valueForKeyPath("trimmedString.urlEncode"), Value("%20x%20"));
    EXPECT_EQ(Value("Home<123>").valueForKey("tokenValue"), Value("123"));
    EXPECT_EQ(Value("6*7").valueForKey("evaluate"), Value(42.0));
    // An incomplete expression gives nil, not the part that could be worked out.
    EXPECT_TRUE(Value("6*").valueForKey("evaluate").isNil());
    // The "www" label goes, but the two-part ending "co.uk" keeps one more label in front of it.
    EXPECT_EQ(Value("https://www.example.co.uk/").valueForKey("domain"), Value("example.co.uk"));
    EXPECT_EQ(Value("Zm9v").valueForKey("base64Decode"), Value("foo"));
    Value lines = Value("a\nb").valueForKey("lines");
    ASSERT_TRUE(lines.asArray());
    EXPECT_EQ(lines.asArray()->count(), 2u);
    Value map = Value("k=v").valueForKey("asMap");
    ASSERT_TRUE(map.asDictionary());
    EXPECT_EQ(map.valueForKey("k"), Value("v"));
}
