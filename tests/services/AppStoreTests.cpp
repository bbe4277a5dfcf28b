#include "fs/FileSystem.h"
#include "loop/RunLoop.h"
#include "model/KPSettings.h"
#include "net/URL.h"
#include "runtime/Format.h"
#include "services/KPAppStoreEntry.h"
#include "services/KPAppStoreService.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <optional>
#include <thread>

using namespace Orvex;

namespace {

std::string appStoreFixture(const char* name)
{
    auto data = FileSystem::readFile(String(ORVEX_TEST_FIXTURES) + "/appstore/" + name);
    return data ? std::string(data->asStringView()) : std::string();
}

// The App Store search service on the loopback interface, answering from fixtures and noting what it was
// asked.
class AppStoreServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::multimap<std::string, std::string> parameters;
        std::string contentType;
        std::string body;
    };

    AppStoreServer()
    {
        auto handler = [this](const char* answer) {
            return [this, answer](const httplib::Request& request, httplib::Response& response) {
                {
                    std::lock_guard lock(m_mutex);
                    m_requests.push_back(
                        { request.method, request.path, { request.params.begin(), request.params.end() },
                            request.get_header_value("Content-Type"), request.body });
                }
                response.set_content(
                    m_notJSON ? std::string("<html>busy</html>") : appStoreFixture(answer), "application/json");
            };
        };
        m_server.Post("/search", handler("search.json"));
        m_server.Post("/lookup", handler("lookup.json"));
        m_server.set_keep_alive_max_count(1);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~AppStoreServer() { stop(); }

    void stop()
    {
        if (!m_thread.joinable())
            return;
        m_server.stop();
        m_thread.join();
    }
    String base() const { return "http://127.0.0.1:" + String::number(int64_t(m_port)); }
    std::vector<Request> requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    void answerWithHTML() { m_notJSON = true; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port { 0 };
    std::mutex m_mutex;
    std::vector<Request> m_requests;
    std::atomic<bool> m_notJSON { false };
};

class AppStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ORVEX_HOME", m_root.path().c_str(), 1);
        KPSettings::getInstance().setAppStoreHost(m_server.base());
    }
    void TearDown() override { unsetenv("ORVEX_HOME"); }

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
    EXPECT_TRUE(requests[0].body.empty());
    EXPECT_EQ(requests[0].parameters,
        (std::multimap<std::string, std::string> {
            { "term", "Wetter & Radar=Ünd+#1" }, { "entity", "software" }, { "limit", "16" } }));

    auto& service = *answer.service;
    EXPECT_EQ(service.appCount(), 16);
    auto apps = service.apps();
    ASSERT_EQ(apps.size(), 16u);
    for (size_t index = 0; index < apps.size(); ++index) {
        EXPECT_EQ(apps[index]->appName(), format("Sample App %d", { int64_t(index + 1) }));
        EXPECT_EQ(apps[index]->appUUID(), String::number(int64_t(1000000000 + index))) << "the number's text";
    }
    EXPECT_EQ(service.appName(), "Sample App 1");
    EXPECT_EQ(service.appStoreURL(), "https://apps.example.com/app/id1000000000");
    EXPECT_EQ(service.appSellerName(), "Example Seller 1");
    EXPECT_EQ(service.appIconURL(), "https://images.example.com/icon1.png");
    EXPECT_EQ(service.appScreenShotUrls()->count(), 2u);
    EXPECT_EQ(apps[0]->appIPadScreenShotUrls()->count(), 1u);
    EXPECT_FALSE(apps[5]->appScreenShotUrls()) << "no \"screenshotUrls\" in that result";
    EXPECT_FALSE(service.appScreenShotUrlsForIndex(5));
    EXPECT_TRUE(service.appNameForIndex(16).isNull());
}

TEST_F(AppStoreTest, LookupSendsTheIdentifierEncoded)
{
    auto answer = send("1000000000&limit=200", true);
    ASSERT_FALSE(answer.error);
    auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/lookup");
    EXPECT_EQ(requests[0].parameters,
        (std::multimap<std::string, std::string> { { "id", "1000000000&limit=200" }, { "limit", "1" } }));
    EXPECT_EQ(answer.service->appCount(), 1);
    EXPECT_EQ(answer.service->appUID(), "1000000000");
}

TEST_F(AppStoreTest, FailuresComeThroughOneCallback)
{
    // Not JSON: logged, the completion still comes, and nothing reads.
    m_server.answerWithHTML();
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
        if (testCase.message)
            EXPECT_EQ(answer.error->message, testCase.message);
        else
            EXPECT_EQ(answer.error->code, URLError::cannotConnectToHost);
    }

    // A plain host is reached over https.
    KPSettings::getInstance().setAppStoreHost("search.example.com/");
    auto service = KPAppStoreService::serviceWithTerm("a b", {}, {});
    EXPECT_EQ(service->requestURL(false, nullptr)->absoluteString(),
        "https://search.example.com/search?term=a%20b&entity=software&limit=16");
}

} // namespace
