/*
 * Runs KPTask_ShortenURL against a loopback HTTP server that plays the link shortener. The fixture
 * registers the route, starts the server and points KPSettings at it; each test then hands its
 * input over in the run variable "links" and reads the outcome from "short". The fake puts its
 * running request count into the short links it gives out, so the expected texts also show which
 * requests were answered and in what order.
 */
#include "support/LoopbackHTTPServer.h"
#include "WebTestSupport.h"
#include "model/KPSettings.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "serialization/JSONReader.h"
#include "tasks/textweb/KPTask_ShortenURL.h"
#include <atomic>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// A fake shortener: answers {"id": "https://sho.rt/<n>"} for every long link of the right key, except
// links holding "fail", which get the service's error object.
class ShortenURLTask : public FlowTest {
public:
    ShortenURLTask()
    {
        m_server.server().Post("/urlshortener/v1/url", [this](const httplib::Request& request, httplib::Response& response) {
            // Counted before any check, so a refused request uses up a number too: with three
            // links and the second refused, the answers end in /1 and /3.
            ++m_requests;
            Value body = JSONReader::read(request.body);
            auto* object = body.as<Dictionary>();
            String link = object ? object->get("longUrl").description() : String();
            m_links.push_back(link);
            // The header has to equal application/json exactly; a value with a charset added would
            // get the 400 as well.
            if (request.get_param_value("key") != "api-key" || request.get_header_value("Content-Type") != "application/json"
                || link.contains("fail")) {
                response.status = 400;
                response.set_content("{\"error\": {\"code\": 400}}", "application/json");
                return;
            }
            response.set_content("{\"kind\": \"short\", \"id\": \"https://sho.rt/" + std::to_string(m_requests) + "\"}",
                "text/plain");
        });
        m_server.start();
        KPSettings::getInstance().setLinkShortenerHost(m_server.base());
        KPSettings::getInstance().setSecret("api-key", "linkShortener.apiKey");
    }
    // The host is kept in the shared KPSettings instance, so it is cleared here lest a later test
    // call a server that has gone.
    ~ShortenURLTask() override { KPSettings::getInstance().setLinkShortenerHost(String()); }

    std::unique_ptr<RunResult> shorten(const Value& input)
    {
        auto task = KPTask::newTask<KPTask_ShortenURL>(1);
        task->setLocalInVariable("links");
        task->setLocalOutVariable("short");
        task->setSkipErrorMessages(true);
        auto arguments = Dictionary::create();
        arguments->set("links", input);
        return runTask(task, arguments);
    }

    std::atomic<int> m_requests { 0 };
    std::vector<String> m_links;
    // Declared last so that it is destroyed first, while the counter and the list its handler
    // writes through `this` still exist.
    LoopbackHTTPServer m_server;
};

// Anything but an array gives an empty list, and an item that is not a URL gives a text that no
// expected list holds, so a wrong type shows up as a mismatch.
std::vector<String> texts(const Value& value)
{
    std::vector<String> list;
    if (auto* array = value.as<Array>()) {
        for (const Value& item : array->items())
            list.push_back(item.as<URL>() ? item.as<URL>()->absoluteString() : String("not a URL"));
    }
    return list;
}

TEST_F(ShortenURLTask, OneLinkGivesOneURL)
{
    auto run = shorten(Value("https://example.com/a \"quoted\" $(s:uuid)"));
    EXPECT_EQ(lastResult(*run), 0);
    auto* url = run->variable("short").as<URL>();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "https://sho.rt/1");
    // The link arrives as it was, quotes and macro text included.
    ASSERT_EQ(m_links.size(), 1u);
    EXPECT_EQ(m_links[0], "https://example.com/a \"quoted\" $(s:uuid)");
}

TEST_F(ShortenURLTask, ListsKeepOrderAndSkipFailures)
{
    auto links = Array::create({ Value("https://a.example/1"), Value("https://b.example/fail"), Value("https://c.example/3") });
    auto run = shorten(Value(links));
    EXPECT_EQ(lastResult(*run), 0);
    EXPECT_EQ(texts(run->variable("short")), (std::vector<String> { "https://sho.rt/1", "https://sho.rt/3" }));
    EXPECT_EQ(m_requests.load(), 3);

    // Performed again, each run gives only its own links.
    auto again = shorten(Value(Array::create({ Value("https://d.example/4") })));
    EXPECT_EQ(texts(again->variable("short")), (std::vector<String> { "https://sho.rt/4" }));
}

TEST_F(ShortenURLTask, NothingShortenedFails)
{
    auto run = shorten(Value(Array::create({ Value("https://a.example/fail"), Value("https://b.example/fail") })));
    EXPECT_EQ(lastResult(*run), 1);
    EXPECT_EQ(texts(run->variable("short")), std::vector<String> {});

    // This host is not the fake, so the fake's count stays at the two refused requests above while
    // the task ends with 1.
    KPSettings::getInstance().setLinkShortenerHost("http://shortener.example");
    auto cleartext = shorten(Value("https://example.com/"));
    EXPECT_EQ(lastResult(*cleartext), 1);
    EXPECT_EQ(m_requests.load(), 2);
}

} // namespace
