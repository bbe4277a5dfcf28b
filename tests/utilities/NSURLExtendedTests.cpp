#include "DateTestSupport.h"
#include "calendar/CalendarEvent.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "utilities/KPURL.h"
#include "utilities/NSURLExtended.h"
#include <gtest/gtest.h>

using namespace Orvex;
using DateTestSupport::ScopedEnvironment;
namespace U = NSURLExtended;

namespace {

RefPtr<URL> url(const char* text)
{
    auto made = URL::create(text);
    EXPECT_TRUE(made) << text;
    return made;
}

std::vector<std::pair<String, String>> entriesOf(const RefPtr<Dictionary>& dictionary)
{
    std::vector<std::pair<String, String>> entries;
    for (const auto& [key, value] : *dictionary)
        entries.emplace_back(key.string(), value.string());
    return entries;
}

using Entries = std::vector<std::pair<String, String>>;

} // namespace

TEST(URLUtilities, ReadingQueries)
{
    EXPECT_FALSE(U::queryDictionary(String()));
    EXPECT_FALSE(U::queryDictionary(""));
    struct Case {
        const char* query;
        Entries entries;
    } cases[] = {
        { "&&", {} },
        { "a", {} },
        { "a=", { { "a", "" } } },
        { "a=b=c", { { "a", "b=c" } } },
        { "a=1&b=x%20y&a=2&c", { { "a", "2" }, { "b", "x y" } } },
        { "plus=1+2&enc=%2B", { { "plus", "1+2" }, { "enc", "+" } } },
        { "k%3D=v%26w", { { "k=", "v&w" } } },
        { "a=%C3%A9", { { "a", "é" } } },
        // An undecodable value drops its key, an undecodable key its piece.
        { "a=1&a=%ZZ&b=2", { { "b", "2" } } },
        { "%FF=1&b=%", {} },
        { "p=$$$BASE64$$$:aGk=", { { "p", "$$$BASE64$$$:aGk=" } } },
    };
    for (const auto& c : cases) {
        auto dictionary = U::queryDictionary(c.query);
        ASSERT_TRUE(dictionary) << c.query;
        EXPECT_TRUE(dictionary->isMutable());
        EXPECT_EQ(entriesOf(dictionary), c.entries) << c.query;
    }
    EXPECT_EQ(entriesOf(U::queryDictionary("p=$$$BASE64$$$:aGk=", true)), (Entries { { "p", "hi" } }));

    auto link = url("orvex://run?a=1&b=%2B#x=y&z=%20");
    EXPECT_EQ(entriesOf(U::queryDictionary(*link)), (Entries { { "a", "1" }, { "b", "+" } }));
    EXPECT_EQ(entriesOf(U::fragmentDictionary(*link)), (Entries { { "x", "y" }, { "z", " " } }));
    EXPECT_FALSE(U::queryDictionary(*url("orvex://run")));
}

TEST(URLUtilities, PackedValues)
{
    EXPECT_EQ(U::encodeValue("hi"), "$$$BASE64$$$:aGk=");
    EXPECT_EQ(U::decodeValue("$$$BASE64$$$:aGk="), "hi");
    EXPECT_EQ(U::decodeValue("hi"), "hi");
    EXPECT_EQ(U::decodeValue("$$$base64$$$:aGk="), "$$$base64$$$:aGk=");
    EXPECT_EQ(U::encodeValue(""), "$$$BASE64$$$:");
    EXPECT_EQ(U::decodeValue("$$$BASE64$$$:"), "");
    // Malformed Base64 gives what the string utilities give: no text or an empty one.
    String malformed = U::decodeValue("$$$BASE64$$$:a*b");
    EXPECT_TRUE(malformed.isNull() || malformed.isEmpty());
}

TEST(URLUtilities, PackedValuesSurviveLinksAndReplies)
{
    const char* texts[] = {
        "a&b=c",
        "x=1&y=2#frag",
        "100% sure",
        "1+1=2",
        "a/b?c",
        "line one\nline two\r\nthree",
        "",
        "Grüße 👋",
        "$$$BASE64$$$:not packed",
        "??&&==##%%++",
    };
    for (const char* text : texts) {
        // A link that runs an action: names and packed values joined without percent-encoding.
        StringBuilder query;
        query.append("first=");
        query.append(U::encodeValue(text));
        query.append("&orvex-ask=Yes&second=");
        query.append(U::encodeValue(String(text) + "!"));
        auto link = URL::create("orvex://run-action?" + query.toString());
        ASSERT_TRUE(link) << text;
        auto arguments = U::decodedQueryDictionary(*link);
        ASSERT_TRUE(arguments);
        EXPECT_EQ(arguments->get("first"), Value(text));
        EXPECT_EQ(arguments->get("second"), Value(String(text) + "!"));
        EXPECT_EQ(arguments->get("orvex-ask"), Value("Yes"));

        // An x-callback reply carrying an output argument.
        auto reply = U::urlByAddingQuery(*url("other-app://x-callback-url/done?token=a%2Bb"),
            *Dictionary::create({ { "result", U::encodeValue(text) } }));
        ASSERT_TRUE(reply) << text;
        auto received = U::decodedQueryDictionary(*reply);
        EXPECT_EQ(received->get("result"), Value(text));
        EXPECT_EQ(received->get("token"), Value("a+b"));
    }
}

TEST(URLUtilities, AddingToAQueryEncodesWhatIsAdded)
{
    struct Case {
        const char* url;
        std::initializer_list<Dictionary::Entry> added;
        const char* expected;
    } cases[] = {
        // RFC 3986: reserved characters are escaped in added keys and values, unreserved ones are not.
        { "https://h/cb", { { "v", "a b&c=d+e/f#g%h?i:j@k!l$m'n(o)p*q,r;s" } },
            "https://h/cb?v=a%20b%26c%3Dd%2Be%2Ff%23g%25h%3Fi%3Aj%40k%21l%24m%27n%28o%29p%2Aq%2Cr%3Bs" },
        { "https://h/cb", { { "k-._~", "AZaz09-._~" } }, "https://h/cb?k-._~=AZaz09-._~" },
        { "https://h/cb", { { "é", "€" } }, "https://h/cb?%C3%A9=%E2%82%AC" },
        { "https://h/cb", { { "n", int32_t(42) }, { "b", true } }, "https://h/cb?n=42&b=1" },
        // The URL's own query stays as written, escapes included; an added key replaces its entry in place.
        { "https://h/cb?x=a%26b&y=%2B1&flag#frag", { { "z", "1" } }, "https://h/cb?x=a%26b&y=%2B1&flag&z=1#frag" },
        { "https://h/cb?x=1&y=2&x=3", { { "x", "new" } }, "https://h/cb?x=new&y=2" },
        { "https://h/cb?a%20b=1", { { "a b", "2" } }, "https://h/cb?a%20b=2" },
        { "https://h/cb?", { { "a", "1" } }, "https://h/cb?a=1" },
        { "https://h/cb?keep=1", {}, "https://h/cb?keep=1" },
        { "https://h/cb", {}, "https://h/cb" },
    };
    for (const auto& c : cases) {
        auto result = U::urlByAddingQuery(*url(c.url), *Dictionary::create(c.added));
        ASSERT_TRUE(result) << c.url;
        EXPECT_EQ(result->absoluteString(), c.expected) << c.url;
    }
    // A caller's escaped "&" stays one value instead of becoming a new entry.
    auto reply = U::urlByAddingQuery(*url("app://cb?state=a%26b%3Dc"), *Dictionary::create({ { "ok", "1" } }));
    EXPECT_EQ(entriesOf(U::queryDictionary(*reply)), (Entries { { "state", "a&b=c" }, { "ok", "1" } }));
}

TEST(URLUtilities, LinkKinds)
{
    EXPECT_FALSE(U::isXCallbackURL(*url("orvex://x-callback-url/run?x-source=App")));
    EXPECT_FALSE(U::isXCallbackURL(*url("orvex://x-callback-url/run")));
    EXPECT_TRUE(U::isXCallbackURL(*url("orvex://x-callback-url/run?x-success=app%3A%2F%2Fok")));
    EXPECT_TRUE(U::isXCallbackURL(*url("orvex://run?a=1&x-error=")));
    EXPECT_TRUE(U::isXCallbackURL(*url("orvex://run?x-cancel=app://c")));

    EXPECT_EQ(U::emailAddress(*url("MAILTO:joe@example.com?subject=Hi")), "joe@example.com");
    EXPECT_EQ(U::emailAddress(*url("mailto:ann@example.org")), "ann@example.org");
    EXPECT_TRUE(U::emailAddress(*url("https://example.com/joe@example.com")).isNull());

    EXPECT_EQ(Value(url("https://a.b.example.org/x")).valueForKey("domain"),
        Value(U::domain(*url("https://a.b.example.org/x"))));
    EXPECT_EQ(U::domain(*url("https://www.example.co.uk/x")), "example.co.uk");
    EXPECT_EQ(U::domain(*url("https://b.c/x")), "b.c");
    EXPECT_TRUE(U::domain(*url("mailto:joe@example.com")).isNull());

    auto schemes = U::schemes("web://, mail: ,,plain");
    EXPECT_EQ(Value(schemes), Value(Array::create({ "web", "mail", "", "plain" })));
    EXPECT_EQ(Value(U::urls("a, b")), Value(Array::create({ "a://", " b://" })));
}

TEST(URLUtilities, AnyValueToAURL)
{
    auto link = url("https://example.org/x");
    EXPECT_EQ(U::urlForValue(Value(link)), link);
    EXPECT_FALSE(U::urlForValue(Value(Array::create())));
    EXPECT_EQ(U::urlForValue(Value(Array::create({ Value(link), "https://other.org" }))), link);
    auto selfHolding = Array::create();
    selfHolding->append(Value(selfHolding));
    EXPECT_FALSE(U::urlForValue(Value(selfHolding)));
    selfHolding->removeAll();

    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        { "hello", "hello" },
        { "https://example.org/a b c", "https://example.org/a%20b%20c" },
        { "see https://example.org/page", "https://example.org/page" },
        { "go to www.example.org.", "http://www.example.org" },
        { "write to joe@example.com", "mailto:joe@example.com" },
        { "hello world", nullptr },
        { "", nullptr },
    };
    for (const auto& c : cases) {
        auto result = U::urlForValue(Value(c.text));
        if (!c.expected) {
            EXPECT_FALSE(result) << c.text;
            continue;
        }
        ASSERT_TRUE(result) << c.text;
        EXPECT_EQ(result->absoluteString(), c.expected) << c.text;
    }
    EXPECT_EQ(
        U::urlForValue(Value(Data::create(std::string_view("https://x.org/d"))))->absoluteString(), "https://x.org/d");
    EXPECT_FALSE(U::urlForValue(Value(int32_t(5))));
    auto event = make<CalendarEvent>();
    EXPECT_FALSE(U::urlForValue(Value(event)));
    event->setURLValue(url("https://example.org/meeting"));
    EXPECT_EQ(U::urlForValue(Value(event))->absoluteString(), "https://example.org/meeting");
    EXPECT_FALSE(U::urlForValue(Value()));
}

TEST(URLUtilities, LocalFilesStayInTheDocumentsFolder)
{
    OrvexTest::TemporaryDirectory home;
    ScopedEnvironment environment({ { "ORVEX_HOME", home.path().c_str() } });
    String documents = U::documentsFolder();
    ASSERT_TRUE(documents.startsWith(String(home.path().string())));
    auto file = [&](const String& path) { return URL::fileURLWithPath(path, false); };

    auto inside = file(documents + "/Actions/a.png");
    EXPECT_TRUE(U::isLocalFileURL(*inside));
    EXPECT_TRUE(U::isLocalFileURL(*URL::fileURLWithPath(documents, true)));
    EXPECT_TRUE(U::isLocalFileURL(*file(documents + "/Actions/../b.png")));
    EXPECT_FALSE(U::isLocalFileURL(*file(documents + "2/x.png")));
    EXPECT_FALSE(U::isLocalFileURL(*file(documents + "/../x.png")));
    EXPECT_FALSE(U::isLocalFileURL(*file("/etc/passwd")));
    EXPECT_FALSE(U::isLocalFileURL(*URL::create("https://example.org" + documents + "/a.png")));

    auto relative = U::localFileRelativeURL(*inside);
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative->absoluteString(), "file:///Actions/a.png");
    EXPECT_EQ(U::localFileAbsoluteURL(*relative)->absoluteString(), inside->absoluteString());
    EXPECT_FALSE(U::localFileRelativeURL(*file(documents + "2/x.png")));
    EXPECT_FALSE(U::localFileRelativeURL(*file("/tmp/x.png")));
    auto folder = U::localFileRelativeURL(*URL::fileURLWithPath(documents + "/Actions", true));
    EXPECT_EQ(folder->absoluteString(), "file:///Actions/");

    // Relative paths from stored records cannot leave the folder.
    struct Case {
        const char* relative;
        const char* expected; // below the documents folder, or nullptr when refused
    } cases[] = {
        { "file:///Actions/a.png", "/Actions/a.png" },
        { "file:///Actions/../a.png", "/a.png" },
        { "file:///Data%20Cache/x%20y.bin", "/Data%20Cache/x%20y.bin" },
        { "file:///", "/" },
        { "file:///../../etc/passwd", nullptr },
        { "file:///Actions/../../x", nullptr },
        { "file:///a%2F..%2F..%2Fx", nullptr },
        { "file:///a%00b", nullptr },
    };
    String documentsURL = URL::fileURLWithPath(documents, true)->absoluteString();
    documentsURL = documentsURL.substring(0, documentsURL.length() - 1);
    for (const auto& c : cases) {
        auto absolute = U::localFileAbsoluteURL(*url(c.relative));
        if (!c.expected) {
            EXPECT_FALSE(absolute) << c.relative;
            continue;
        }
        ASSERT_TRUE(absolute) << c.relative;
        EXPECT_EQ(absolute->absoluteString(), documentsURL + c.expected) << c.relative;
        EXPECT_TRUE(U::isLocalFileURL(*absolute));
    }
}

TEST(URLUtilities, ImagesLoadedFromURLs)
{
    // Files are read from the process's own folders.
    OrvexTest::TemporaryDirectory folder;
    OrvexTest::ScopedEnvironment home("ORVEX_HOME", folder.path().string());
    auto image = Image::create(Bitmap::create(3, 2));
    auto png = ImageCodec::encodePNG(*image);
    ASSERT_TRUE(png);
    String path = Paths::join(Paths::documentsFolder(), "picture.png");
    ASSERT_TRUE(FileSystem::writeAtomically(path, png->span()));

    auto link = URL::fileURLWithPath(path, false);
    auto loaded = U::asImage(*link);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->pixelWidth(), 3);
    EXPECT_TRUE(Value(link).valueForKey("asImage").as<Image>());
    EXPECT_FALSE(U::asImage(*URL::fileURLWithPath(path + ".missing", false)));
    EXPECT_FALSE(Value(url("file:///etc/passwd")).valueForKey("asImage"));
}
