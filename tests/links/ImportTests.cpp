/*
 * Checks two ways in which content reaches the engine: action documents loaded from a URL, and
 * clipboard items turned into input for an action. A loopback server counts its requests, which
 * shows that a plain http link is turned down before anything is fetched, and the same document is
 * then read from a file. The clipboard test fills the general pasteboard and asks the performer
 * for the values that suit an action. The type wanted comes from the action itself or, failing
 * that, from the first task of its workflow.
 */
#include "LinksTestSupport.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "fs/FileSystem.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionIcon.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "support/LoopbackHTTPServer.h"
#include "ui/Pasteboard.h"
#include "utilities/KPDataValueHolder.h"
#include <atomic>
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

constexpr const char* sharedAction = R"({"$class$":"KPAction","uid":"0B7E2A54-1C3D-4E5F-8A9B-0C1D2E3F4A5B","name":"Served"})";

// Serves one action document over plain http and counts the requests.
class DocumentServer {
public:
    DocumentServer()
    {
        // The route is in place before the server starts, and the handler captures this object, so
        // the object must outlive the server.
        m_http.server().Get("/hello.action", [this](const httplib::Request&, httplib::Response& response) {
            ++m_requests;
            response.set_content(sharedAction, "application/json");
        });
        m_http.start();
    }
    String url(const char* scheme) const
    {
        return String(scheme) + "://127.0.0.1:" + String::number(int64_t(m_http.port())) + "/hello.action";
    }
    int requests() const { return m_requests; }

private:
    // Declared before the server so that it is destroyed after it, since the handler writes to
    // this counter. It is atomic because requests may be handled on another thread.
    std::atomic<int> m_requests { 0 };
    OrvexTest::LoopbackHTTPServer m_http;
};

// Its one type is what the clipboard lookup falls back on when the action names no type.
class TextTask final : public KPTask {
public:
    std::vector<String> utis() const override { return { "public.utf8-plain-text" }; }
};

RefPtr<Dictionary> item(const char* type, const char* text)
{
    return Dictionary::create({ { type, Data::create(std::string_view(text)) } });
}

String textOf(const Value& value)
{
    // A value of another kind gives a readable text, so a failed comparison shows what went wrong
    // instead of crashing on null.
    auto* holder = value.as<KPDataValueHolder>();
    return holder ? holder->asString() : String("<not a data holder>");
}

} // namespace

TEST(ImportDocuments, OnlyFilesAndHTTPSDocumentsAreRead)
{
    LinksTest::DataRoot root;
    auto store = make<KPActionDataSource>();
    DocumentServer server;
    OrvexTest::LogCapture log;
    EXPECT_FALSE(store->loadActionsFromURL(URL::create(server.url("http")).get()));
    EXPECT_FALSE(store->loadActionsFromURL(URL::create("ftp://127.0.0.1/hello.action").get()));
    // Zero requests show that the http link was refused by its scheme, although the server was
    // ready to answer it.
    EXPECT_EQ(server.requests(), 0);
    EXPECT_TRUE(log.contains("only https links and files are read"));

    String file = String((root.path() / "hello.action").string());
    ASSERT_TRUE(FileSystem::writeAtomically(file, std::string_view(sharedAction)));
    auto loaded = store->loadActionsFromURL(URL::fileURLWithPath(file).get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->first().as<KPAction>()->name(), "Served");
}

TEST(Clipboard, ValuesOfTheFirstTypeTheActionAccepts)
{
    LinksTest::DataRoot root;
    auto pasteboard = Pasteboard::generalPasteboard();
    auto action = KPAction::actionWithUid("5E2D1C0B-4A39-4827-9615-0F1E2D3C4B5A", "Paste", nullptr, 0);
    action->setAcceptFileExtensions("txt");

    // Two matching items come back as an Array in pasteboard order.
    pasteboard->setItems({ item("public.utf8-plain-text", "one"), item("public.utf8-plain-text", "two") });
    Value two = KPActionPerformer::clipboardDataForAction(*action);
    ASSERT_TRUE(two.as<Array>());
    ASSERT_EQ(two.as<Array>()->count(), 2u);
    EXPECT_EQ(textOf(two.as<Array>()->at(1)), "two");
    EXPECT_EQ(two.as<Array>()->at(0).as<KPDataValueHolder>()->uti(), "public.utf8-plain-text");

    // The png is passed over although it comes first, and a single match comes back as the holder
    // itself, not as an Array of one.
    pasteboard->setItems({ item("public.png", "png"), item("public.utf8-plain-text", "only") });
    EXPECT_EQ(textOf(KPActionPerformer::clipboardDataForAction(*action)), "only");

    // An action that accepts nothing asks the first task of its main workflow.
    auto plain = KPAction::actionWithUid("6E2D1C0B-4A39-4827-9615-0F1E2D3C4B5A", "Plain", nullptr, 0);
    // The pasteboard still holds the text "only", so nil here comes from the action having neither
    // accepted types nor a workflow.
    EXPECT_TRUE(KPActionPerformer::clipboardDataForAction(*plain).isNil());
    auto workflow = make<KPTasks>();
    workflow->addTask(make<TextTask>());
    auto withTask = KPAction::actionWithUid("7E2D1C0B-4A39-4827-9615-0F1E2D3C4B5A", "Task", nullptr, 0, nullptr, workflow, nullptr);
    EXPECT_EQ(textOf(KPActionPerformer::clipboardDataForAction(*withTask)), "only");

    // With no item of the accepted type the result is nil rather than an empty Array.
    pasteboard->setItems({ item("public.png", "png") });
    EXPECT_TRUE(KPActionPerformer::clipboardDataForAction(*action).isNil());
}
