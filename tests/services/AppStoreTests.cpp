/*
 * Exercises the App Store service and the icon editor's worker jobs against an HTTP server on the
 * loopback interface that answers from fixture files. The server notes what it is asked and can
 * pass its answers through a filter; the fixtures point the settings at it, send a search, lookup
 * or job, and wait in the main run loop for a callback. Requests are handled on the HTTP library's
 * threads, so the server's records sit behind a mutex. ORVEX_HOME must name the temporary folder
 * before settings, app directory or assets are used. Cases that stop the server come last, since
 * nothing starts it again.
 */
#include "fs/FileSystem.h"
#include "loop/RunLoop.h"
#include "model/KPSettings.h"
#include "net/URL.h"
#include "runtime/Format.h"
#include "engine/KPProgressDisplay.h"
#include "engine/KPWorkerTaskExecutor.h"
#include "fs/Paths.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "model/KPIconDataSource.h"
#include "notify/NotificationCenter.h"
#include "services/KPAddAppWorkerTask.h"
#include "services/KPAppDirectory.h"
#include "services/KPAppDirectoryEntry.h"
#include "services/KPAppStoreEntry.h"
#include "services/KPAppStoreService.h"
#include "services/KPRefreshAppIconWorkerTask.h"
#include "utilities/KPImageValueHolder.h"
#include "support/LoopbackHTTPServer.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>
#include <mutex>
#include <optional>

using namespace Orvex;

namespace {

std::string appStoreFixture(const char* name)
{
    // A fixture that cannot be read gives an empty string, so a missing file shows up as an answer
    // that is not JSON and not as a crash in a server thread.
    auto data = FileSystem::readFile(String(ORVEX_TEST_FIXTURES) + "/appstore/" + name);
    return data ? std::string(data->asStringView()) : std::string();
}

// The App Store search service on the loopback interface, answering from fixtures and noting what it was
// asked.
class AppStoreServer {
public:
    // Holds copies of the request's parts, because httplib's own request object is gone once the
    // handler returns. The parameters are a multimap so that a name sent twice stays visible.
    struct Request {
        std::string method;
        std::string path;
        std::multimap<std::string, std::string> parameters;
        std::string contentType;
        std::string body;
    };

    AppStoreServer()
    {
        // Makes one handler per route. The answer's name is captured as a pointer, which works
        // because the callers pass string literals.
        auto handler = [this](const char* answer) {
            return [this, answer](const httplib::Request& request, httplib::Response& response) {
                {
                    // The lock covers just the noting of the request and is released before the
                    // fixture is read from disk.
                    std::lock_guard lock(m_mutex);
                    m_requests.push_back(
                        { request.method, request.path, { request.params.begin(), request.params.end() },
                            request.get_header_value("Content-Type"), request.body });
                }
                std::string body = appStoreFixture(answer);
                {
                    // The filter runs with the mutex held, so it must not call requests(),
                    // setFilter() or another method that locks, as std::mutex cannot be taken
                    // twice by one thread. base() takes no lock, and the tests' filters do use it.
                    std::lock_guard lock(m_mutex);
                    if (m_filter)
                        body = m_filter(body);
                }
                response.set_content(body, "application/json");
            };
        };
        auto& server = m_http.server();
        server.Post("/search", handler("search.json"));
        server.Post("/lookup", handler("lookup.json"));
        // Image requests are counted apart and not added to the noted requests, so a test can
        // still expect exactly one service request after a job that also fetched an icon. For
        // "/images/icon1.png" the first match group is "icon1.png", the key into the images.
        server.Get("/images/(.*)", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            // Counted before the name is looked up, so a request that ends in 404 counts too.
            ++m_imageRequests;
            auto found = m_images.find(request.matches[1]);
            if (found == m_images.end()) {
                response.status = 404;
                return;
            }
            response.set_content(found->second, "image/png");
        });
        // Started after the routes are in place, so that no request can meet a server without
        // them.
        m_http.start();
    }

    void stop() { m_http.stop(); }
    String base() const { return m_http.base(); }
    // Gives a copy taken under the lock; the test can walk through it while handlers go on adding.
    std::vector<Request> requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    // Answers go through the filter before they are sent.
    void setFilter(std::function<std::string(std::string)> filter)
    {
        std::lock_guard lock(m_mutex);
        m_filter = std::move(filter);
    }
    void answerWithHTML()
    {
        // Takes the place of the filter set before, as there is room for one. The fixture is still
        // read, but its text is dropped.
        setFilter([](std::string) { return std::string("<html>busy</html>"); });
    }
    // The answers' icon links lead here, to the images served as "/images/<name>".
    void serveIconsHere()
    {
        setFilter([base = std::string(base().utf8())](std::string body) {
            return replaced(std::move(body), "https://images.example.com/", base + "/images/");
        });
    }
    void serveImage(const std::string& name, std::string bytes)
    {
        std::lock_guard lock(m_mutex);
        m_images[name] = std::move(bytes);
    }
    int imageRequests()
    {
        std::lock_guard lock(m_mutex);
        return m_imageRequests;
    }
    static std::string replaced(std::string text, const std::string& from, const std::string& to)
    {
        // Searching goes on behind the inserted text, so a replacement that contains the searched
        // text does not loop: "aa" with "a" replaced by "ab" gives "abab". The searched text must
        // not be empty, since an empty one is found at every position.
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    }

private:
    // Guards the four members that follow, which handlers and test both use; the HTTP server
    // itself is used without it.
    std::mutex m_mutex;
    std::vector<Request> m_requests;
    std::function<std::string(std::string)> m_filter;
    std::map<std::string, std::string> m_images;
    int m_imageRequests { 0 };
    // Declared last and therefore destroyed first, while the mutex and the records its handlers
    // refer to still exist.
    OrvexTest::LoopbackHTTPServer m_http;
};

class AppStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the settings are touched below. The server is already running here, because
        // the member's constructor starts it, so its base address is known.
        setenv("ORVEX_HOME", m_root.path().c_str(), 1);
        KPSettings::getInstance().setAppStoreHost(m_server.base());
    }
    // Runs before the members are destroyed, so the variable is gone by the time the temporary
    // folder is.
    void TearDown() override { unsetenv("ORVEX_HOME"); }

    // Holds the service so that its results can be read after the callback. Completions are
    // counted, not just flagged, to catch one that comes twice or comes along with an error.
    struct Answer {
        RefPtr<KPAppStoreService> service;
        std::optional<URLError> error;
        int completions { 0 };
    };
    // Sends from the main thread and serves the main loop until one of the callbacks came.
    Answer send(const String& term, bool lookup)
    {
        Answer answer;
        bool done = false;
        answer.service = KPAppStoreService::serviceWithTerm(
            term,
            [&](KPAppStoreService&) {
                ++answer.completions;
                done = true;
            },
            [&](const URLError& error) {
                answer.error = error;
                done = true;
            });
        if (lookup)
            answer.service->lookup();
        else
            answer.service->search();
        // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return done; }, std::chrono::seconds(10)));
        return answer;
    }

    OrvexTest::TemporaryDirectory m_root;
    AppStoreServer m_server;
};

TEST_F(AppStoreTest, SearchGivesSixteenAppsInAnswerOrder)
{
    // Blanks, non-ASCII letters and the characters that would add to the query.
    auto answer = send("Wetter & Radar=Ünd+#1", false);
    ASSERT_FALSE(answer.error);
    EXPECT_EQ(answer.completions, 1);
    auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/search");
    EXPECT_EQ(requests[0].contentType, "text/plain;charset=UTF-8");
    // The parameters travel in the query even though the method is POST.
    EXPECT_TRUE(requests[0].body.empty());
    // The whole multimap is compared, so an extra parameter fails too. Unencoded, the ampersand
    // would end the term after "Wetter " and start a parameter named " Radar", the plus sign would
    // be read as a blank, and the number sign would cut off the rest.
    EXPECT_EQ(requests[0].parameters,
        (std::multimap<std::string, std::string> {
            { "term", "Wetter & Radar=Ünd+#1" }, { "entity", "software" }, { "limit", "16" } }));

    auto& service = *answer.service;
    EXPECT_EQ(service.appCount(), 16);
    auto apps = service.apps();
    ASSERT_EQ(apps.size(), 16u);
    for (size_t index = 0; index < apps.size(); ++index) {
        // Index 0 has to give "Sample App 1" and 1000000000, index 15 "Sample App 16" and
        // 1000000015; a changed order fails at the first app out of place.
        EXPECT_EQ(apps[index]->appName(), format("Sample App %d", { int64_t(index + 1) }));
        EXPECT_EQ(apps[index]->appUUID(), String::number(int64_t(1000000000 + index))) << "the number's text";
    }
    // The getters without an index read the first result.
    EXPECT_EQ(service.appName(), "Sample App 1");
    EXPECT_EQ(service.appStoreURL(), "https://apps.example.com/app/id1000000000");
    EXPECT_EQ(service.appSellerName(), "Example Seller 1");
    EXPECT_EQ(service.appIconURL(), "https://images.example.com/icon1.png");
    EXPECT_EQ(service.appScreenShotUrls()->count(), 2u);
    EXPECT_EQ(apps[0]->appIPadScreenShotUrls()->count(), 1u);
    // A list missing from the result reads as null, not as an empty array. Index 5 is the sixth
    // app.
    EXPECT_FALSE(apps[5]->appScreenShotUrls()) << "no \"screenshotUrls\" in that result";
    EXPECT_FALSE(service.appScreenShotUrlsForIndex(5));
    // With sixteen apps the last index is 15; one past it gives a null string.
    EXPECT_TRUE(service.appNameForIndex(16).isNull());
}

TEST_F(AppStoreTest, LookupSendsTheIdentifierEncoded)
{
    auto answer = send("1000000000&limit=200", true);
    ASSERT_FALSE(answer.error);
    auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/lookup");
    // If the identifier went out as it is, the server would see an id of 1000000000 and a second
    // limit of 200, three entries in place of two.
    EXPECT_EQ(requests[0].parameters,
        (std::multimap<std::string, std::string> { { "id", "1000000000&limit=200" }, { "limit", "1" } }));
    EXPECT_EQ(answer.service->appCount(), 1);
    EXPECT_EQ(answer.service->appUID(), "1000000000");
}

TEST_F(AppStoreTest, FailuresComeThroughOneCallback)
{
    // Not JSON: logged, the completion still comes, and nothing reads.
    m_server.answerWithHTML();
    // Created before sending, so that what is logged while the answer is read is caught.
    OrvexTest::LogCapture log;
    auto html = send("x", false);
    EXPECT_FALSE(html.error);
    EXPECT_EQ(html.completions, 1);
    EXPECT_FALSE(html.service->results());
    EXPECT_EQ(html.service->appCount(), 0);
    EXPECT_TRUE(html.service->apps().empty());
    EXPECT_TRUE(log.contains("The App Store answer is not a JSON object"));

    // Only the error callback when the service cannot be reached or must not be.
    struct Case {
        const char* label;
        // Called right before its case is sent. The host it sets stays until a later case changes
        // it, so the order of the cases matters.
        std::function<void()> prepare;
        const char* message; // null: the loader's own
    };
    const Case cases[] = {
        { "no service set", [] { KPSettings::getInstance().setAppStoreHost({}); }, "No App Store service is set" },
        { "cleartext to another machine",
            [] { KPSettings::getInstance().setAppStoreHost("http://search.example.com"); },
            "The App Store service must be reached over https" },
        { "server gone",
            [this] {
                // The case before left a host that is refused for its scheme. The loopback address
                // has to be back for the request to get as far as a failed connection.
                KPSettings::getInstance().setAppStoreHost(m_server.base());
                m_server.stop();
            },
            nullptr },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        testCase.prepare();
        auto answer = send("x", false);
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.completions, 0);
        // The loader's wording is left open and just its error code is compared.
        if (testCase.message)
            EXPECT_EQ(answer.error->message, testCase.message);
        else
            EXPECT_EQ(answer.error->code, URLError::cannotConnectToHost);
    }

    // A plain host is reached over https.
    KPSettings::getInstance().setAppStoreHost("search.example.com/");
    auto service = KPAppStoreService::serviceWithTerm("a b", {}, {});
    // Nothing is sent here; the URL is only built. The host's trailing slash must not give
    // "//search", a host without a scheme gets https, and the blank in "a b" becomes "%20".
    EXPECT_EQ(service->requestURL(false, nullptr)->absoluteString(),
        "https://search.example.com/search?term=a%20b&entity=software&limit=16");
}

// The icon editor's jobs, run by the executor against the loopback service, with the answers' icon links
// leading to the same server.
class AppStoreJobTest : public AppStoreTest {
protected:
    void SetUp() override
    {
        // The base class goes first: the app directory dropped on the next line is then made anew
        // under this test's root and not under the one before.
        AppStoreTest::SetUp();
        KPAppDirectory::releaseAppDirectory();
        m_server.serveIconsHere();
        // Larger than the 120 pixels the stored icon may have, so the job has to scale it down.
        auto bitmap = Bitmap::create(200, 200);
        for (int y = 0; y < bitmap->height(); ++y)
            std::fill_n(bitmap->row(y), bitmap->width(), 0xFF3366CCu);
        auto png = ImageCodec::encodePNG(*Image::create(bitmap));
        // Just the first result's icon is served; a request for another name gets 404.
        m_server.serveImage("icon1.png", std::string(png->asStringView()));
    }
    void TearDown() override
    {
        // The reverse of the order in SetUp, so the directory is let go while ORVEX_HOME is still
        // set.
        KPAppDirectory::releaseAppDirectory();
        AppStoreTest::TearDown();
    }

    struct Outcome {
        bool completed { false };
        std::optional<URLError> error;
        bool onMainThread { false };
    };
    // Hands the job to the executor and serves the main loop until either block has run. Completed
    // and error stay apart, so a test can check that a failed job did not also complete.
    Outcome run(const RefPtr<KPWorkerTask>& job)
    {
        Outcome outcome;
        bool ended = false;
        KPWorkerTaskExecutor::workerTaskExecutor()->executeTask(
            job,
            [&](KPWorkerTask&) {
                outcome.completed = true;
                outcome.onMainThread = RunLoop::isMainThread();
                ended = true;
            },
            [&](KPWorkerTask&, const URLError& error) {
                outcome.error = error;
                outcome.onMainThread = RunLoop::isMainThread();
                ended = true;
            });
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return ended; }, std::chrono::seconds(10)));
        return outcome;
    }
    // Icons are kept as assets under their file name.
    static RefPtr<Data> storedIcon(const char* uid)
    {
        // Null when no icon is stored for the identifier, which is how the tests check that none
        // was kept.
        return KPImageValueHolder::loadAsset(KPIconDataSource::resolveIconPath(uid, KPActionIconTypeAppIcon, true));
    }
};

TEST_F(AppStoreJobTest, AddAppJobAddsTheFirstResultWithItsIcon)
{
    auto job = KPAddAppWorkerTask::taskWithAppName("Sample App");
    auto outcome = run(job);
    EXPECT_TRUE(outcome.completed);
    EXPECT_TRUE(outcome.onMainThread);
    auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/search");
    EXPECT_EQ(requests[0].parameters.find("term")->second, "Sample App");

    // The first of the sixteen results, as a user entry without a link scheme.
    RefPtr<KPAppDirectoryEntry> entry = dynamic_cast<KPAppDirectoryEntry*>(job->resultData().object());
    // The cast gives null for a result of another type, so this checks the type as well as the
    // presence.
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->uid(), "1000000000");
    EXPECT_EQ(entry->name(), "Sample App 1");
    EXPECT_TRUE(entry->urlScheme().isEmpty());
    EXPECT_FALSE(entry->builtIn());
    EXPECT_EQ(job->progress()->title(), "Done");
    EXPECT_EQ(job->progress()->state(), KPProgressDisplay::State::Done);
    // Clean-up follows on the job's thread and lets the service, which holds the job, go.
    EXPECT_TRUE(OrvexTest::waitUntil([&] { return !job->appStoreService(); }));

    auto icon = storedIcon("1000000000");
    ASSERT_TRUE(icon);
    auto image = ImageCodec::decode(icon->span());
    ASSERT_TRUE(image);
    // The served image is 200 pixels wide; more than 120 here means it was stored without being
    // scaled.
    EXPECT_LE(image->pixelWidth(), 120);
    // Stored, not only added in memory.
    KPAppDirectory::releaseAppDirectory();
    auto stored = KPAppDirectory::appDirectory()->entryByUID("1000000000");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name(), "Sample App 1");
}

TEST_F(AppStoreJobTest, AddAppJobWithoutAnIconStillAddsTheApp)
{
    // No image at the answer's link; a link to a local file is never read.
    for (const char* link : { "/images/missing.png", "file:///etc/hostname" }) {
        SCOPED_TRACE(link);
        KPAppDirectory::releaseAppDirectory();
        // Replaces the filter from SetUp, so icon links are not led to the served images. Just the
        // first result's link is changed, the one the job follows.
        m_server.setFilter([this, link](std::string body) {
            std::string target = link[0] == '/' ? std::string(m_server.base().utf8()) + link : link;
            return AppStoreServer::replaced(std::move(body), "https://images.example.com/icon1.png", target);
        });
        // The server's count is never reset, so each pass looks at the difference: 1 for the
        // missing image, whose 404 is counted too, and 0 for the file link, which must not turn
        // into a request.
        int imagesBefore = m_server.imageRequests();
        auto job = KPAddAppWorkerTask::taskWithAppName("Sample App");
        EXPECT_TRUE(run(job).completed);
        EXPECT_TRUE(KPAppDirectory::appDirectory()->entryByUID("1000000000"));
        EXPECT_FALSE(storedIcon("1000000000"));
        EXPECT_EQ(m_server.imageRequests() - imagesBefore, link[0] == '/' ? 1 : 0);
    }
}

TEST_F(AppStoreJobTest, JobsThatFindNoAppEndThroughTheErrorBlock)
{
    struct Case {
        const char* label;
        std::function<void()> prepare;
        bool refresh;
        const char* message;
    };
    // The last case stops the server for good, so it cannot move up. In the first two the service
    // itself reports no error, as its completion comes with nothing in it; the job has to turn
    // that into "No app found."
    const Case cases[] = {
        { "not JSON", [this] { m_server.answerWithHTML(); }, false, "No app found." },
        { "no results", [this] { m_server.setFilter([](std::string) { return std::string(R"({"resultCount":0,"results":[]})"); }); },
            false, "No app found." },
        { "no icon link to refresh",
            [this] {
                // The app is found, but its icon link is empty; for a refresh that counts as no
                // app.
                m_server.setFilter([](std::string body) {
                    return AppStoreServer::replaced(std::move(body), "https://images.example.com/icon1.png", "");
                });
            },
            true, "No app found." },
        { "server gone", [this] { m_server.stop(); }, false, nullptr },
    };
    int refreshed = 0;
    auto observer = NotificationCenter::defaultCenter().addObserver(
        KPRefreshAppIconWorkerTask::appIconRefreshedNotification, [&](const Notification&) { ++refreshed; });
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        testCase.prepare();
        // Both branches are converted to the base type because the conditional operator needs one
        // common type.
        RefPtr<KPAppStoreWorkerTask> job = testCase.refresh
            ? RefPtr<KPAppStoreWorkerTask>(KPRefreshAppIconWorkerTask::taskWithAppUID("1000000000"))
            : RefPtr<KPAppStoreWorkerTask>(KPAddAppWorkerTask::taskWithAppName("Sample App"));
        auto outcome = run(job);
        EXPECT_FALSE(outcome.completed);
        ASSERT_TRUE(outcome.error);
        EXPECT_TRUE(outcome.onMainThread);
        if (testCase.message) {
            EXPECT_EQ(outcome.error->message, testCase.message);
            EXPECT_EQ(job->progress()->title(), "Failed");
        } else {
            EXPECT_EQ(outcome.error->code, URLError::cannotConnectToHost);
        }
        EXPECT_EQ(job->result(), KPWorkerTask::resultError);
        // A failed job hides its progress, although the title still reads "Failed" in the cases
        // with a message.
        EXPECT_EQ(job->progress()->state(), KPProgressDisplay::State::Hidden);
        EXPECT_TRUE(KPAppDirectory::appDirectory()->userAppDirectoryEntries().empty());
        EXPECT_FALSE(storedIcon("1000000000"));
    }
    // One more pass of the main loop, so that a notification still queued there would be counted
    // before the check.
    RunLoop::main().runOnce();
    EXPECT_EQ(refreshed, 0);
}

TEST_F(AppStoreJobTest, RefreshJobKeepsTheIconAndTellsObserversFirst)
{
    struct Case {
        const char* label;
        const char* image; // served as the answer's icon, or null
    };
    for (const Case& testCase : { Case { "icon", "icon1.png" }, Case { "icon not found", nullptr } }) {
        SCOPED_TRACE(testCase.label);
        // The filter is not taken back, so the case with an icon has to come before the one
        // without.
        if (!testCase.image)
            m_server.setFilter([this](std::string body) {
                return AppStoreServer::replaced(std::move(body), "https://images.example.com/icon1.png",
                    std::string(m_server.base().utf8()) + "/images/gone.png");
            });
        // Both passes share one data root; without this the second would find the icon the first
        // one stored.
        KPImageValueHolder::removeAsset(KPIconDataSource::resolveIconPath("1000000000", KPActionIconTypeAppIcon, true));
        std::vector<String> refreshed;
        bool completed = false;
        bool beforeCompletion = false;
        auto observer = NotificationCenter::defaultCenter().addObserver(
            KPRefreshAppIconWorkerTask::appIconRefreshedNotification, [&](const Notification& notification) {
                refreshed.push_back(notification.object().string());
                // Completed is set only after run() has returned, so a notification that came
                // later would leave this false.
                beforeCompletion = !completed && RunLoop::isMainThread();
            });
        auto job = KPRefreshAppIconWorkerTask::taskWithAppUID("1000000000");
        EXPECT_EQ(job->progress(), nullptr);
        completed = run(job).completed;
        EXPECT_TRUE(completed);
        // One notification per job, carrying the app's identifier, also when the icon was not
        // found.
        EXPECT_EQ(refreshed, std::vector<String> { "1000000000" });
        EXPECT_TRUE(beforeCompletion);
        EXPECT_EQ(job->progress()->title(), "Done");
        // Requests add up over the passes, so the latest is the one to look at.
        EXPECT_EQ(m_server.requests().back().path, "/lookup");
        EXPECT_EQ(bool(storedIcon("1000000000")), testCase.image != nullptr);
        EXPECT_TRUE(KPAppDirectory::appDirectory()->userAppDirectoryEntries().empty()) << "only the icon changes";
    }
}

} // namespace
