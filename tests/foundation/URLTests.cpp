#include "net/URL.h"
#include "net/URLCharacterSet.h"
#include "net/URLComponents.h"
#include "support/TestSupport.h"
#include <fstream>
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

using OrvexTest::orNull;

} // namespace

TEST(URL, ComponentsOfAbsoluteURLs)
{
    struct Case {
        const char* text;
        const char* scheme;
        const char* user;
        const char* password;
        const char* host;
        int32_t port; // -1: none
        const char* path;
        const char* query;
        const char* fragment;
        const char* lastPathComponent;
        const char* pathExtension;
    } cases[] = {
        { "http://user:p%40ss@www.example.com:8080/a/b%20c.txt?x=1&y=%C3%A9#frag", "http", "user", "p@ss",
            "www.example.com", 8080, "/a/b c.txt", "x=1&y=%C3%A9", "frag", "b c.txt", "txt" },
        { "https://example.com", "https", nullptr, nullptr, "example.com", -1, "", nullptr, nullptr, "", "" },
        { "https://example.com/dir/", "https", nullptr, nullptr, "example.com", -1, "/dir", nullptr, nullptr, "dir",
            "" },
        { "http://a/?", "http", nullptr, nullptr, "a", -1, "/", "", nullptr, "/", "" },
        { "ftp://[::1]:21/x.tar.gz", "ftp", nullptr, nullptr, "::1", 21, "/x.tar.gz", nullptr, nullptr, "x.tar.gz",
            "gz" },
        { "mailto:someone@example.com?subject=hi", "mailto", nullptr, nullptr, nullptr, -1, "someone@example.com",
            "subject=hi", nullptr, "someone@example.com", "com" },
        { "file:///tmp/.hidden", "file", nullptr, nullptr, "", -1, "/tmp/.hidden", nullptr, nullptr, ".hidden", "" },
        { "orvex://run?orvex-ask=Yes#a=1", "orvex", nullptr, nullptr, "run", -1, "", "orvex-ask=Yes", "a=1", "", "" },
        { "HTTP://A.B/c", "HTTP", nullptr, nullptr, "A.B", -1, "/c", nullptr, nullptr, "c", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = URL::create(c.text);
        ASSERT_TRUE(url);
        EXPECT_EQ(orNull(url->scheme()), orNull(c.scheme));
        EXPECT_EQ(orNull(url->user()), orNull(c.user));
        EXPECT_EQ(orNull(url->password()), orNull(c.password));
        EXPECT_EQ(orNull(url->host()), orNull(c.host));
        EXPECT_EQ(url->port().value_or(-1), c.port);
        EXPECT_EQ(orNull(url->path()), orNull(c.path));
        EXPECT_EQ(orNull(url->query()), orNull(c.query));
        EXPECT_EQ(orNull(url->fragment()), orNull(c.fragment));
        EXPECT_EQ(url->lastPathComponent(), c.lastPathComponent);
        EXPECT_EQ(url->pathExtension(), c.pathExtension);
        EXPECT_EQ(url->absoluteString(), c.text);
        EXPECT_EQ(url->description(), c.text);
    }
    auto url = URL::create("http://h/a/b/c/");
    std::vector<String> expected { "/", "a", "b", "c" };
    EXPECT_EQ(url->pathComponents(), expected);
    EXPECT_TRUE(url->hasDirectoryPath());
    EXPECT_EQ(URL::create("mailto:a@b.c")->resourceSpecifier(), "a@b.c");
    EXPECT_EQ(URL::create("http://h/p")->resourceSpecifier(), "//h/p");
}

TEST(URL, RejectsTextThePlatformParserRejects)
{
    const char* rejected[] = {
        "",
        "http://example.com/a b",
        " http://example.com",
        "http://example.com/\xC3\xA9",
        "http://example.com/%zz",
        "http://example.com/%4",
        "http://example.com/a%",
        "http://a/b#c#d",
        "http://a/<b>",
        "http://a/\"q\"",
        "http://a/{x}|^`\\",
        "http://a/?q[]=1",
        "http://a:port/",
        "http://a:99999/",
        "http://a@b@c/",
        "http://[zz]/",
        "http://a/\n",
        "http://a/\t",
    };
    for (const char* text : rejected)
        EXPECT_FALSE(URL::create(text)) << text;
    EXPECT_FALSE(URL::create(String()));
    EXPECT_FALSE(URL::create(String(u"http://a/\u00e9")));

    const char* accepted[] = { "http://a/b;p?q=%20#f/?", "a", "/x", "?q", "#f", "http://a/!$&'()*+,;=:@-._~",
        "urn:isbn:0451450523", "http://[v7.x:y]/", "http://a:/" };
    for (const char* text : accepted)
        EXPECT_TRUE(URL::create(text)) << text;
}

// RFC 3986, section 5.4: normal and abnormal examples against one base.
TEST(URL, ResolvesReferencesAgainstABase)
{
    auto base = URL::create("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    std::pair<const char*, const char*> cases[] = {
        { "g:h", "g:h" },
        { "g", "http://a/b/c/g" },
        { "./g", "http://a/b/c/g" },
        { "g/", "http://a/b/c/g/" },
        { "/g", "http://a/g" },
        { "//g", "http://g" },
        { "?y", "http://a/b/c/d;p?y" },
        { "g?y", "http://a/b/c/g?y" },
        { "#s", "http://a/b/c/d;p?q#s" },
        { "g#s", "http://a/b/c/g#s" },
        { "g?y#s", "http://a/b/c/g?y#s" },
        { ";x", "http://a/b/c/;x" },
        { "g;x", "http://a/b/c/g;x" },
        { "g;x?y#s", "http://a/b/c/g;x?y#s" },
        { "", "http://a/b/c/d;p?q" },
        { ".", "http://a/b/c/" },
        { "./", "http://a/b/c/" },
        { "..", "http://a/b/" },
        { "../", "http://a/b/" },
        { "../g", "http://a/b/g" },
        { "../..", "http://a/" },
        { "../../", "http://a/" },
        { "../../g", "http://a/g" },
        // Abnormal examples.
        { "../../../g", "http://a/g" },
        { "../../../../g", "http://a/g" },
        { "/./g", "http://a/g" },
        { "/../g", "http://a/g" },
        { "g.", "http://a/b/c/g." },
        { ".g", "http://a/b/c/.g" },
        { "g..", "http://a/b/c/g.." },
        { "..g", "http://a/b/c/..g" },
        { "./../g", "http://a/b/g" },
        { "./g/.", "http://a/b/c/g/" },
        { "g/./h", "http://a/b/c/g/h" },
        { "g/../h", "http://a/b/c/h" },
        { "g;x=1/./y", "http://a/b/c/g;x=1/y" },
        { "g;x=1/../y", "http://a/b/c/y" },
        { "g?y/./x", "http://a/b/c/g?y/./x" },
        { "g#s/../x", "http://a/b/c/g#s/../x" },
    };
    for (const auto& [reference, expected] : cases) {
        auto url = URL::create(reference, base);
        ASSERT_TRUE(url) << reference;
        EXPECT_EQ(url->absoluteString(), expected) << reference;
        EXPECT_EQ(url->relativeString(), reference);
    }
    auto relative = URL::create("g?y", base);
    EXPECT_EQ(relative->baseURL(), base);
    EXPECT_EQ(relative->path(), "/b/c/g");
    EXPECT_EQ(relative->host(), "a");
    EXPECT_TRUE(relative->isEqual(*URL::create("http://a/b/c/g?y")));
    EXPECT_EQ(relative->hash(), URL::create("http://a/b/c/g?y")->hash());
    EXPECT_EQ(relative->description(), "http://a/b/c/g?y");
    EXPECT_FALSE(URL::create("a b", base));
    EXPECT_EQ(URL::create("x", URL::create("http://h"))->absoluteString(), "http://h/x");
}

TEST(URL, FileURLsWithSpacesAndNonASCII)
{
    OrvexTest::TemporaryDirectory directory;
    auto folder = directory.path() / "My Folder é";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "naïve #1?.txt") << "x";

    auto folderURL = URL::fileURLWithPath(String(folder.string()));
    ASSERT_TRUE(folderURL);
    EXPECT_TRUE(folderURL->isFileURL());
    EXPECT_TRUE(folderURL->hasDirectoryPath());
    EXPECT_TRUE(folderURL->absoluteString().endsWith("/My%20Folder%20%C3%A9/"));
    EXPECT_EQ(folderURL->path(), String(folder.string()));

    auto fileURL = folderURL->appendingPathComponent("naïve #1?.txt");
    ASSERT_TRUE(fileURL);
    EXPECT_TRUE(fileURL->absoluteString().endsWith("/My%20Folder%20%C3%A9/na%C3%AFve%20%231%3F.txt"));
    EXPECT_EQ(fileURL->path(), String((folder / "naïve #1?.txt").string()));
    EXPECT_EQ(fileURL->lastPathComponent(), "naïve #1?.txt");
    EXPECT_EQ(fileURL->pathExtension(), "txt");
    EXPECT_FALSE(fileURL->hasDirectoryPath());
    EXPECT_TRUE(fileURL->fragment().isNull());
    EXPECT_TRUE(URL::fileURLWithPath(String(folder.string()), false)
                    ->isEqual(*URL::fileURLWithPath(String(folder.string()), false)));

    // Appending a folder that exists gives a folder URL; a leading "/" does not double the separator.
    auto parent = URL::fileURLWithPath(String(directory.path().string()));
    EXPECT_TRUE(parent->appendingPathComponent("My Folder é")->hasDirectoryPath());
    EXPECT_EQ(parent->appendingPathComponent("/My Folder é")->path(), String(folder.string()));

    EXPECT_EQ(URL::fileURLWithPath("/tmp/a%b")->absoluteString(), "file:///tmp/a%25b");
    EXPECT_EQ(URL::fileURLWithPath("/x/y/", false)->absoluteString(), "file:///x/y/");
    EXPECT_EQ(URL::fileURLWithPath("/x/y", true)->absoluteString(), "file:///x/y/");
    EXPECT_FALSE(URL::fileURLWithPath(""));
    auto relative = URL::fileURLWithPath("some-relative-name");
    EXPECT_TRUE(relative->path().startsWith(String(std::filesystem::current_path().string())));

    auto web = URL::create("http://h/a?q=1#f")->appendingPathComponent("b c", true);
    EXPECT_EQ(web->absoluteString(), "http://h/a/b%20c/?q=1#f");
    EXPECT_EQ(URL::create("http://h")->appendingPathComponent("x")->absoluteString(), "http://h/x");
}

TEST(URL, RuntimeClassAndKeyValueCoding)
{
    Value url(URL::create("http://example.com:81/p?q=1"));
    EXPECT_EQ(url.className(), "NSURL");
    EXPECT_EQ(url.valueForKey("host"), Value("example.com"));
    EXPECT_EQ(url.valueForKey("port"), Value(int32_t(81)));
    EXPECT_EQ(url.valueForKey("query"), Value("q=1"));
    EXPECT_EQ(url.valueForKey("absoluteString"), Value("http://example.com:81/p?q=1"));
    EXPECT_TRUE(Value(URL::create("http://a/")).valueForKey("port").isNil());
    EXPECT_EQ(url.valueForKey("fileURL"), Value(false));
    EXPECT_EQ(url.description(), "http://example.com:81/p?q=1");
    EXPECT_TRUE(url.isEqual(Value(URL::create("http://example.com:81/p?q=1"))));
    EXPECT_FALSE(url.isEqual(Value("http://example.com:81/p?q=1")));
}

TEST(URL, PercentEncodingSets)
{
    const String sample = u"aZ09-._~!$&'()*+,;=:@/?#[]% \"<>\\^`{|}é😀";
    struct Case {
        const char* name;
        const URLCharacterSet& set;
        const char* expected;
    } cases[] = {
        { "user", URLCharacterSet::urlUserAllowed(),
            "aZ09-._~!$&'()*+,;=%3A%40%2F%3F%23%5B%5D%25%20%22%3C%3E%5C%5E%60%7B%7C%7D%C3%A9%F0%9F%98%80" },
        { "password", URLCharacterSet::urlPasswordAllowed(),
            "aZ09-._~!$&'()*+,;=%3A%40%2F%3F%23%5B%5D%25%20%22%3C%3E%5C%5E%60%7B%7C%7D%C3%A9%F0%9F%98%80" },
        { "host", URLCharacterSet::urlHostAllowed(),
            "aZ09-._~!$&'()*+,;=:%40%2F%3F%23[]%25%20%22%3C%3E%5C%5E%60%7B%7C%7D%C3%A9%F0%9F%98%80" },
        { "path", URLCharacterSet::urlPathAllowed(),
            "aZ09-._~!$&'()*+,%3B=:@/%3F%23%5B%5D%25%20%22%3C%3E%5C%5E%60%7B%7C%7D%C3%A9%F0%9F%98%80" },
        { "query", URLCharacterSet::urlQueryAllowed(),
            "aZ09-._~!$&'()*+,;=:@/?%23%5B%5D%25%20%22%3C%3E%5C%5E%60%7B%7C%7D%C3%A9%F0%9F%98%80" },
        { "fragment", URLCharacterSet::urlFragmentAllowed(),
            "aZ09-._~!$&'()*+,;=:@/?%23%5B%5D%25%20%22%3C%3E%5C%5E%60%7B%7C%7D%C3%A9%F0%9F%98%80" },
    };
    for (const auto& c : cases) {
        String encoded = addingPercentEncoding(sample, c.set);
        EXPECT_EQ(encoded, c.expected) << c.name;
        EXPECT_EQ(removingPercentEncoding(encoded), sample) << c.name;
    }
    EXPECT_TRUE(addingPercentEncoding(String(std::u16string(1, char16_t(0xD800))), URLCharacterSet::urlQueryAllowed())
                    .isNull());
    EXPECT_TRUE(addingPercentEncoding(String(), URLCharacterSet::urlQueryAllowed()).isNull());

    std::pair<const char*, const char*> decoding[] = {
        { "a%20b+c", "a b+c" },
        { "%C3%a9", "é" },
        { "100%", nullptr },
        { "%2", nullptr },
        { "%G0", nullptr },
        { "%FF", nullptr },
        { "%C3", nullptr },
        { "%ED%A0%80", nullptr },
        { "", "" },
    };
    for (const auto& [text, expected] : decoding)
        EXPECT_EQ(orNull(removingPercentEncoding(text)), orNull(expected)) << text;
}

TEST(URLComponents, DecodedAndEncodedAccessors)
{
    auto components = URLComponents::fromString("https://us%20er:pw@h%C3%A9st:8443/a%20b/c?x=%41&y#fr%20ag");
    ASSERT_TRUE(components);
    EXPECT_EQ(components->scheme(), "https");
    EXPECT_EQ(components->user(), "us er");
    EXPECT_EQ(components->percentEncodedUser(), "us%20er");
    EXPECT_EQ(components->password(), "pw");
    EXPECT_EQ(components->host(), "hést");
    EXPECT_EQ(components->percentEncodedHost(), "h%C3%A9st");
    EXPECT_EQ(components->port(), 8443);
    EXPECT_EQ(components->path(), "/a b/c");
    EXPECT_EQ(components->percentEncodedPath(), "/a%20b/c");
    EXPECT_EQ(components->query(), "x=A&y");
    EXPECT_EQ(components->percentEncodedQuery(), "x=%41&y");
    EXPECT_EQ(components->fragment(), "fr ag");
    EXPECT_EQ(components->string(), "https://us%20er:pw@h%C3%A9st:8443/a%20b/c?x=%41&y#fr%20ag");

    EXPECT_FALSE(URLComponents::fromString("http://a b"));
    EXPECT_FALSE(components->setPercentEncodedPath("/a b"));
    EXPECT_FALSE(components->setPercentEncodedQuery("%zz"));
    EXPECT_FALSE(components->setScheme("1http"));
    EXPECT_FALSE(components->setPort(70000));
    EXPECT_EQ(components->percentEncodedPath(), "/a%20b/c");

    components->setPath("/x y/ü;");
    EXPECT_EQ(components->percentEncodedPath(), "/x%20y/%C3%BC%3B");
    components->setFragment("a#b");
    EXPECT_EQ(components->percentEncodedFragment(), "a%23b");
    components->setHost("::1");
    EXPECT_EQ(components->percentEncodedHost(), "[::1]");
    EXPECT_EQ(components->host(), "::1");
    components->setUser(String());
    components->setPassword(String());
    components->setPort(std::nullopt);
    auto url = components->url();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "https://[::1]/x%20y/%C3%BC%3B?x=%41&y#a%23b");

    URLComponents built;
    built.setScheme("http");
    built.setHost("h");
    built.setPath("relative");
    EXPECT_FALSE(built.url());
    built.setPath("/ok");
    EXPECT_EQ(built.url()->absoluteString(), "http://h/ok");
}

TEST(URLComponents, QueryItemsAndQueryReencoding)
{
    auto components = URLComponents::fromString("x-app://cb?b=2&a=%26amp&flag&=empty&a=last&sp=a+b%20c");
    auto items = components->queryItems();
    ASSERT_TRUE(items);
    std::vector<URLQueryItem> expected { { "b", "2" }, { "a", "&amp" }, { "flag", String() },
        { String::empty(), "empty" }, { "a", "last" }, { "sp", "a+b c" } };
    EXPECT_EQ(*items, expected);

    URLComponents none;
    EXPECT_FALSE(none.queryItems());
    none.setPercentEncodedQuery("");
    EXPECT_TRUE(none.queryItems()->empty());

    // Items written back keep their order; "&" and "=" inside names and values survive a round trip.
    components->setQueryItems(std::vector<URLQueryItem> { { "k=1", "v&w=x" }, { "t", "a b/c?+é" }, { "n", String() } });
    EXPECT_EQ(components->percentEncodedQuery(), "k%3D1=v%26w=x&t=a%20b/c?+%C3%A9&n");
    EXPECT_EQ(components->queryItems()->at(0), (URLQueryItem { "k=1", "v&w=x" }));
    EXPECT_EQ(components->queryItems()->at(1), (URLQueryItem { "t", "a b/c?+é" }));
    components->setQueryItems(std::nullopt);
    EXPECT_TRUE(components->query().isNull());

    // A decoded query is re-encoded only where a query cannot hold the character.
    auto target = URLComponents::fromURL(*URL::create("orvex://x-callback-url/run?old=1#frag"));
    target->setQuery("old=1&x-success=app://done?a=b&note=50% off #1");
    EXPECT_EQ(target->url()->absoluteString(),
        "orvex://x-callback-url/run?old=1&x-success=app://done?a=b&note=50%25%20off%20%231#frag");
    EXPECT_EQ(target->query(), "old=1&x-success=app://done?a=b&note=50% off #1");
}
