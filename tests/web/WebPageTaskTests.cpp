/*
 * Tests the tasks that read a web page's title or icon, and the one that maps files to glyphs,
 * with small HTML pages served from a loopback server. The page tests register their routes, start
 * the server and then either call a task's static helper directly or run the whole task with the
 * link in a run variable. Icon images are generated PNGs of known widths, so a pixel width tells
 * which icon was fetched and whether it was scaled. The last test also goes through the shared app
 * directory, which it releases to force a fresh one.
 */
#include "support/LoopbackHTTPServer.h"
#include "WebTestSupport.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "model/KPCustomActionIcon.h"
#include "model/KPIconDataSource.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "services/KPAppDirectory.h"
#include "services/KPAppDirectoryEntry.h"
#include "tasks/textweb/KPTask_GetFavIcon.h"
#include "tasks/textweb/KPTask_GetFileIcon.h"
#include "tasks/textweb/KPTask_GetSiteTitle.h"
#include "tasks/textweb/KPTask_SaveFavIcon.h"
#include "utilities/KPHTMLParser.h"
#include "utilities/UIImageExtended.h"
#include <mutex>

using namespace Orvex;
using namespace OrvexTest;

namespace {

using WebPageTasks = FlowTest;

// Makes a square PNG. If the image or its encoding fails the result is an empty string, which a
// caller has to check for itself, as the server would serve it without complaint.
std::string pngOfWidth(int width)
{
    auto image = Image::create(Bitmap::create(width, width), 1);
    auto data = image ? ImageCodec::encodePNG(*image) : nullptr;
    return data ? std::string(data->asStringView()) : std::string();
}

TEST_F(WebPageTasks, SiteTitleComesFromTheHead)
{
    LoopbackHTTPServer server;
    // Two titles, one in the head and one in the body: a search over the whole document could pick
    // up the wrong one. The &amp; shows that entities are decoded.
    server.server().Get("/page", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><head><title>Lantern &amp; Wick</title></head><body><title>not this</title></body></html>", "text/html");
    });
    server.server().Get("/untitled", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><body>none</body></html>", "text/html");
    });
    server.start();
    EXPECT_EQ(KPTask_GetSiteTitle::titleForURL(*URL::create(server.base() + "/page")), "Lantern & Wick");

    // Runs the task with any value as its link, so that input which is no link can be tried too.
    // `mandatory` decides whether a page without a title is a failure.
    auto title = [&](const Value& input, bool mandatory) {
        auto task = KPTask::newTask<KPTask_GetSiteTitle>(1);
        task->setLocalInVariable("link");
        task->setLocalOutVariable("title");
        task->setMandatory(mandatory);
        auto variables = Dictionary::create();
        variables->set("link", input);
        return runTask(task, variables);
    };
    auto run = title(Value(server.base() + "/page"), false);
    EXPECT_EQ(lastResult(*run), 0);
    EXPECT_EQ(run->variable("title").description(), "Lantern & Wick");
    // The same untitled page gives 1 when a title is mandatory and 0 when it is not.
    EXPECT_EQ(lastResult(*title(Value(server.base() + "/untitled"), true)), 1);
    auto untitled = title(Value(server.base() + "/untitled"), false);
    EXPECT_EQ(lastResult(*untitled), 0);
    // A number is no link, and that fails even with `mandatory` off.
    EXPECT_EQ(lastResult(*title(Value(42), false)), 1);
}

TEST_F(WebPageTasks, FavIconTakesTheLargestAndResolvesItsLink)
{
    std::string small = pngOfWidth(57);
    std::string large = pngOfWidth(180);
    ASSERT_FALSE(large.empty());
    std::vector<std::string> iconRequests;
    std::mutex lock;
    LoopbackHTTPServer server;
    auto page = [](std::string head) {
        return [head](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><head>" + head + "</head><body></body></html>", "text/html");
        };
    };
    // Sizes of 57, 180 and none. The largest stands in the middle, so taking simply the first or
    // the last link would give a different icon.
    server.server().Get("/a/sizes.html", page("<link rel='apple-touch-icon' sizes='57x57' href='/icons/small.png'>"
                                              "<link rel='apple-touch-icon' sizes='180x180' href='../icons/large.png'>"
                                              "<link rel='icon' href='/icons/none.png'>"));
    server.server().Get("/a/shortcut.html", page("<link rel='shortcut icon' href='icons/small.png'>"));
    server.server().Get("/a/none.html", page("<link rel='stylesheet' href='x.css'>"));
    server.server().Get("/a/elsewhere.html", page("<link rel='icon' href='//static.example/i.png'>"));
    server.server().Get("/a/cdn.html", page("<link rel='icon' href='//static.example/i.png'>"
                                            "<link rel='icon' sizes='32x32' href='https://cdn.example/i.png'>"));
    // Group 1 is the optional "a/" and group 2 the file name, so the name is matches[2] whichever
    // folder was asked for. Any name but large.png gets the 57 pixel image.
    server.server().Get("/(a/)?icons/(.*)", [&](const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard guard(lock);
            iconRequests.push_back(request.path);
        }
        response.set_content(request.matches[2] == "large.png" ? large : small, "image/png");
    });
    server.start();

    // Links resolve against the page's link: a path from the host's root, one relative to the page's
    // folder, "//host/x" with the page's scheme, and an absolute link as it is.
    struct Case {
        const char* page;
        String icon;
    };
    // From /a/sizes.html, "../icons/large.png" climbs out of /a/ and becomes /icons/large.png,
    // while "icons/small.png" in /a/shortcut.html stays below /a/. In /a/cdn.html the icon of size
    // 32 beats the earlier one, which states no size.
    const Case cases[] = {
        { "/a/sizes.html", server.base() + "/icons/large.png" },
        { "/a/shortcut.html", server.base() + "/a/icons/small.png" },
        { "/a/elsewhere.html", "http://static.example/i.png" },
        { "/a/cdn.html", "https://cdn.example/i.png" },
    };
    for (const auto& test : cases) {
        auto url = KPTask_GetFavIcon::favIconURLForURL(*URL::create(server.base() + test.page));
        ASSERT_TRUE(url) << test.page;
        EXPECT_EQ(url->absoluteString(), test.icon) << test.page;
    }
    EXPECT_FALSE(KPTask_GetFavIcon::favIconURLForURL(*URL::create(server.base() + "/a/none.html")));

    std::string sized = "<html><head><link rel='icon' href='//static.example/i.png'>"
                        "<link rel='icon' sizes='32x32' href='https://cdn.example/i.png'></head></html>";
    KPHTMLParser parser(sized, false);
    auto icons = parser.search("/html/head/link[@rel='icon']");
    ASSERT_EQ(icons.size(), 2u);
    // A link without a sizes attribute counts as 0, so an icon that states its size ranks above
    // it.
    EXPECT_EQ(KPTask_GetFavIcon::favIconSize(*icons[0]), 0);
    EXPECT_EQ(KPTask_GetFavIcon::favIconSize(*icons[1]), 32);

    auto task = KPTask::newTask<KPTask_GetFavIcon>(1);
    task->setLocalInVariable("link");
    task->setLocalOutVariable("icon");
    auto variables = Dictionary::create();
    variables->set("link", Value(server.base() + "/a/sizes.html"));
    auto run = runTask(task, variables);
    EXPECT_EQ(lastResult(*run), 0);
    // Stored in a variable, the image is an image value holder.
    auto icon = UIImageExtended::imageWithValue(run->variable("icon"));
    ASSERT_TRUE(icon);
    // 180 rather than 57 shows that the image itself was fetched from the link chosen above.
    EXPECT_EQ(icon->pixelWidth(), 180);
    // The same task and variables are used again with only the link replaced; a page without an
    // icon makes this task fail.
    variables->set("link", Value(server.base() + "/a/none.html"));
    EXPECT_EQ(lastResult(*runTask(task, variables)), 1);
}

TEST_F(WebPageTasks, FileIconsMapToGlyphs)
{
    auto task = KPTask::newTask<KPTask_GetFileIcon>(1);
    // With this set, the result is a KPCustomActionIcon, whose file name can be checked.
    task->setReturnActionIcon(true);
    auto zip = task->fileIconForValue(Value("archive.zip")).asRef<KPCustomActionIcon>();
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->fileName(), "1197-file-type-zip.png");
    // A name without a glyph of its own falls back to the document glyph.
    EXPECT_EQ(KPTask_GetFileIcon::convertFileName("no-such-type"), "738-document-1.png");
    EXPECT_EQ(KPTask_GetFileIcon::convertFileName("file-type-music"), "file-type-music.png");
    // A number names no file, so the result is empty instead of the fallback glyph.
    EXPECT_FALSE(task->fileIconForValue(Value(3)));
}

TEST_F(WebPageTasks, SaveFavIconStoresTheSitesIconInTheAppDirectory)
{
    std::string large = pngOfWidth(180);
    std::string small = pngOfWidth(57);
    LoopbackHTTPServer server;
    server.server().Get("/site", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><head><link rel='icon' sizes='180x180' href='/large.png'></head></html>", "text/html");
    });
    server.server().Get("/site/small", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><head><link rel='icon' href='/small.png'></head></html>", "text/html");
    });
    server.server().Get("/bare", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><head></head></html>", "text/html");
    });
    server.server().Get("/large.png", [&](const httplib::Request&, httplib::Response& response) { response.set_content(large, "image/png"); });
    server.server().Get("/small.png", [&](const httplib::Request&, httplib::Response& response) { response.set_content(small, "image/png"); });
    server.start();
    // Dropped first, so that the test begins with a newly made directory instead of one an earlier
    // test has used.
    KPAppDirectory::releaseAppDirectory();
    auto directory = KPAppDirectory::appDirectory();
    // Later counts are compared with this one, so user entries that already exist do not disturb
    // the test.
    size_t before = directory->userAppDirectoryEntries().size();

    // Runs the task on one page of the server and gives back only its result code; the effects are
    // looked up in the directory and the icon store.
    auto save = [&](const char* path) {
        auto task = KPTask::newTask<KPTask_SaveFavIcon>(1);
        task->setLocalInVariable("link");
        auto variables = Dictionary::create();
        variables->set("link", Value(server.base() + path));
        return lastResult(*runTask(task, variables));
    };
    // A page without an icon changes nothing and still succeeds.
    EXPECT_EQ(save("/bare"), 0);
    EXPECT_EQ(directory->userAppDirectoryEntries().size(), before);

    // The site's first icon makes a user entry named by its host, with the icon fitted as app icons are.
    EXPECT_EQ(save("/site"), 0);
    auto entry = directory->entryByHost("127.0.0.1");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->uid(), "127.0.0.1");
    EXPECT_EQ(entry->name(), "127.0.0.1");
    EXPECT_FALSE(entry->builtIn());
    auto stored = KPIconDataSource::iconWithName(entry->uid(), KPActionIconTypeAppIcon);
    ASSERT_TRUE(stored);
    // The 180 pixel icon was scaled down to 120 when it was stored.
    EXPECT_EQ(stored->pixelWidth(), 120);
    // The entry is kept with the user's entries, so a fresh directory knows it.
    KPAppDirectory::releaseAppDirectory();
    EXPECT_TRUE(KPAppDirectory::appDirectory()->entryByHost("127.0.0.1"));

    // Saving again replaces the icon of the entry instead of adding one.
    EXPECT_EQ(save("/site/small"), 0);
    // Asked of the directory anew, since `directory` was obtained before the release above. Two
    // saves for the same host add up to one entry.
    EXPECT_EQ(KPAppDirectory::appDirectory()->userAppDirectoryEntries().size(), before + 1);
    stored = KPIconDataSource::iconWithName("127.0.0.1", KPActionIconTypeAppIcon);
    ASSERT_TRUE(stored);
    // 57 pixels, neither the earlier 120 nor enlarged to it: the icon was replaced, and a small
    // one keeps its size.
    EXPECT_EQ(stored->pixelWidth(), 57);
    KPAppDirectory::releaseAppDirectory();
}

} // namespace
