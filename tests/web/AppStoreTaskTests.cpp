/*
 * Runs the tasks that add and list App Store apps against a local HTTP server and checks what they
 * leave in the app directory and in their output variables. The fixture's constructor registers
 * the handlers, starts the server and points the shared settings at it; its destructor clears that
 * host again. Each test runs its task on a thread through runOnThread, while search parameters are
 * recorded under a lock for the test to read afterwards.
 */
#include "WebTestSupport.h"
#include "support/LoopbackHTTPServer.h"
#include "fs/FileSystem.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "model/KPAction.h"
#include "model/KPSettings.h"
#include "runtime/Array.h"
#include "services/KPAppDirectory.h"
#include "services/KPAppDirectoryEntry.h"
#include "services/KPAppStoreEntry.h"
#include "tasks/textweb/KPTask_AddApp.h"
#include "tasks/textweb/KPTask_ListAppStoreApps.h"
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// The App Store service on the loopback interface, answering from the fixtures; the lookup knows one id
// and its icon is served here too.
class AppStoreTasks : public FlowTest {
public:
    AppStoreTasks()
    {
        auto fixture = [](const char* name) {
            auto data = FileSystem::readFile(String(ORVEX_TEST_FIXTURES) + "/appstore/" + name);
            // A fixture that cannot be read becomes an empty string here, so the trouble only
            // shows once a test uses the text.
            return data ? std::string(data->asStringView()) : std::string();
        };
        m_lookup = fixture("lookup.json");
        auto icon = ImageCodec::encodePNG(*Image::create(Bitmap::create(512, 512), 1));
        m_icon = std::string(icon->asStringView());
        m_server.server().Post("/lookup", [this](const httplib::Request& request, httplib::Response& response) {
            // An unknown id gets a well-formed answer with no results, not an HTTP error, so the
            // task's handling of an empty lookup is what gets tested.
            if (request.get_param_value("id") != "1000000000") {
                response.set_content("{\"resultCount\": 0, \"results\": []}", "application/json");
                return;
            }
            std::string body = m_lookup;
            std::string from = "https://images.example.com/icon1.png";
            // The fixture has to contain this icon URL: without it find gives npos and replace
            // throws. The swap keeps the icon download on the local server.
            body.replace(body.find(from), from.size(), std::string((m_server.base() + "/icon.png").utf8()));
            response.set_content(body, "application/json");
        });
        // As many apps as the request's limit asks for, 40 without one.
        m_server.server().Post("/search", [this](const httplib::Request& request, httplib::Response& response) {
            {
                // Handlers run on the server's threads while the test reads the list on its own,
                // so both sides take the lock.
                std::lock_guard guard(m_lock);
                m_searches.push_back(request.params);
            }
            // A limit of 16 gives 16 apps, 100 is cut to 40, and a negative or non-numeric limit
            // gives none.
            int count = request.has_param("limit") ? std::clamp(std::atoi(request.get_param_value("limit").c_str()), 0, 40) : 40;
            std::string body = "{\"resultCount\": " + std::to_string(count) + ", \"results\": [";
            for (int i = 0; i < count; ++i) {
                // Ids count from 1000000000 but names from 1, so the first app is 1000000000 with
                // "Sample App 1".
                body += (i ? ", " : "") + std::string("{\"trackId\": ") + std::to_string(1000000000 + i) + ", \"trackName\": \"Sample App "
                    + std::to_string(i + 1) + "\", \"kind\": \"software\"}";
            }
            response.set_content(body + "]}", "application/json");
        });
        m_server.server().Get("/icon.png", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(m_icon, "image/png");
        });
        m_server.start();
        KPSettings::getInstance().setAppStoreHost(m_server.base());
    }
    // The settings object outlives the fixture, so the address of the stopped server must not stay
    // in it for later tests.
    ~AppStoreTasks() override { KPSettings::getInstance().setAppStoreHost(String()); }

    std::unique_ptr<RunResult> runOnThread(const RefPtr<KPTask>& task, const String& testURL = String())
    {
        auto action = webAction({ task });
        action->setTestURL(testURL);
        return FlowTest::runOnThread(action);
    }

    std::string m_lookup;
    std::string m_icon;
    std::mutex m_lock;
    std::vector<httplib::Params> m_searches;
    // Declared last and so destroyed first: the handlers use the strings, the lock and the list
    // above, which must outlive the server.
    LoopbackHTTPServer m_server;
};

TEST_F(AppStoreTasks, AddAppAddsTheLookedUpApp)
{
    auto run = runOnThread(KPTask_AddApp::appWithAppID("1000000000"), "sampleapp://open");
    EXPECT_EQ(lastResult(*run), 0);
    auto directory = KPAppDirectory::appDirectory();
    auto entry = directory->entryByUID("1000000000");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name(), "Sample App 1");
    EXPECT_EQ(entry->urlScheme(), "sampleapp");
    EXPECT_FALSE(entry->builtIn());

    auto unknown = runOnThread(KPTask_AddApp::appWithAppID("42"));
    // An id the service does not know still ends with 0; only the missing directory entry tells
    // the two outcomes apart.
    EXPECT_EQ(lastResult(*unknown), 0);
    EXPECT_FALSE(directory->entryByUID("42"));
}

TEST_F(AppStoreTasks, ListAppStoreAppsGivesTheFoundApps)
{
    auto task = KPTask_ListAppStoreApps::appsWithSearchTerm("sample");
    task->setLocalOutVariable("apps");
    auto run = runOnThread(task);
    EXPECT_EQ(lastResult(*run), 0);
    auto* apps = run->variable("apps").as<Array>();
    ASSERT_TRUE(apps);
    // At most 16: the service is asked for no more.
    EXPECT_EQ(apps->count(), 16u);
    EXPECT_TRUE(apps->items()[0].as<KPAppStoreEntry>());
    {
        std::lock_guard guard(m_lock);
        ASSERT_EQ(m_searches.size(), 1u);
        const auto& params = m_searches[0];
        auto value = [&](const char* key) {
            auto found = params.find(key);
            // The marker keeps a parameter that was not sent distinct from one sent empty.
            return found == params.end() ? std::string("<none>") : found->second;
        };
        EXPECT_EQ(value("term"), "sample");
        EXPECT_EQ(value("entity"), "software");
        EXPECT_EQ(value("limit"), "16");
    }

    // A connection error leaves the output as it was.
    m_server.stop();
    // The same task runs again, now with nobody listening; it ends with 0 and its variable is not
    // set in this run's result.
    auto failed = runOnThread(task);
    EXPECT_EQ(lastResult(*failed), 0);
    EXPECT_FALSE(failed->variable("apps"));
}

} // namespace
