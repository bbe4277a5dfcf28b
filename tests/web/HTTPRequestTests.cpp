/*
 * Runs HTTP request tasks against loopback servers and local files, then checks both ends: what
 * the server received, and what the run left as result code, answer variable and fail message.
 * httpRequest builds a task that writes to the variable "answer"; answerOf, bytesOf and statusOf
 * read that variable back from the finished run. Handlers note requests in a Seen object, which is
 * declared before its server so that it is destroyed after it. The result codes checked here are 0
 * for success, 1 for failure and 2 for a cancelled run. Some tests call the task's parsing and
 * encoding functions directly, without a run.
 */
#include "support/LoopbackHTTPServer.h"
#include "WebTestSupport.h"
#include "engine/KPRuntimeActionContext.h"
#include "model/KPSettings.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "net/URL.h"
#include "runtime/Log.h"
#include "serialization/JSONReader.h"
#include "tasks/textweb/KPSecretReference.h"
#include "tasks/textweb/KPTask_HTTPRequest.h"
#include "utilities/KPDataValueHolder.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "net/URLLoader.h"
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

using namespace Orvex;
using namespace OrvexTest;

namespace {

using HTTPRequestTask = FlowTest;

// Error messages are skipped by default here. A test that reads failMessage() has to switch them
// on again with setSkipErrorMessages(false).
RefPtr<KPTask_HTTPRequest> httpRequest(const String& url, const char* method = "GET")
{
    auto task = KPTask::newTask<KPTask_HTTPRequest>(1);
    task->setUrl(url);
    task->setMethod(method);
    task->setLocalOutVariable("answer");
    task->setSkipErrorMessages(true);
    return task;
}

RefPtr<KPDataValueHolder> answerOf(const RunResult& run)
{
    return run.variable("answer").asRef<KPDataValueHolder>();
}

// A missing holder or missing data reads as empty text, so a failed run shows up as a mismatch and
// not as a crash. To tell an empty body from no answer at all, check the holder itself.
std::string bytesOf(const RefPtr<KPDataValueHolder>& holder)
{
    auto data = holder ? holder->data() : nullptr;
    return data ? std::string(data->asStringView()) : std::string();
}

// Gives -1, which no HTTP status equals, when there is no holder or it has no metadata.
int64_t statusOf(const RefPtr<KPDataValueHolder>& holder)
{
    return holder && holder->metadata() ? holder->metadata()->get("httpStatusCode").longLongValue() : -1;
}

// What the server saw of each request, in order.
struct Seen {
    // Guards requests while handlers add to it. The tests read or clear the vector without the
    // lock, which holds only once the run has ended and no handler can still be adding.
    std::mutex lock;
    std::vector<httplib::Request> requests;
    void add(const httplib::Request& request)
    {
        std::lock_guard guard(lock);
        requests.push_back(request);
    }
    size_t count()
    {
        std::lock_guard guard(lock);
        return requests.size();
    }
};

TEST_F(HTTPRequestTask, MethodsReachTheServerWithTheirBodies)
{
    Seen seen;
    LoopbackHTTPServer server;
    // The answer repeats the method and body as the server saw them, so one comparison such as
    // "POST:a=42" covers both.
    auto echo = [&](const httplib::Request& request, httplib::Response& response) {
        seen.add(request);
        response.set_content(request.method + ":" + request.body, "text/plain");
    };
    server.server().Get("/m", echo);
    server.server().Post("/m", echo);
    server.server().Put("/m", echo);
    server.server().Delete("/m", echo);
    server.server().Patch("/m", echo);
    server.start();

    struct Case {
        const char* method;
        const char* body;
        const char* expected;
    };
    const Case cases[] = {
        { "GET", "", "GET:" },
        { "POST", "a=$(value)", "POST:a=42" },
        { "PUT", "put body", "PUT:put body" },
        { "DELETE", "", "DELETE:" },
        { "PATCH", "{\"x\":1}", "PATCH:{\"x\":1}" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.method);
        auto task = httpRequest(server.base() + "/m", test.method);
        task->setBody(test.body);
        auto action = webAction({ task });
        auto arguments = Dictionary::create();
        // The number 42 fills $(value) in the POST body, so "a=$(value)" has to arrive as "a=42".
        // The other bodies hold no variable and must come through unchanged.
        arguments->set("value", Value(42));
        auto run = FlowTest::run(action, arguments.get());
        EXPECT_EQ(lastResult(*run), 0);
        auto answer = answerOf(*run);
        ASSERT_TRUE(answer);
        EXPECT_EQ(bytesOf(answer), test.expected);
        EXPECT_EQ(statusOf(answer), 200);
        // The type comes from the response's Content-Type: text/plain gives public.plain-text
        // here, and text/html gives public.html in the test of the 404 answer.
        EXPECT_EQ(answer->uti(), "public.plain-text");
        EXPECT_EQ(answer->metadata()->get("Content-Type").description(), "text/plain");
    }
}

TEST_F(HTTPRequestTask, HeaderLinesSplitAtTheFirstColonOrEquals)
{
    struct Case {
        const char* line;
        const char* name;
        const char* value;
    };
    // Whichever of ":" and "=" comes first ends the name, and later ones belong to the value:
    // "X-Token = a=b " gives "X-Token" and "a=b", and "X-Time: 12:30" keeps its second colon.
    // Blanks, a carriage return and a closing semicolon are cut from the end, while a semicolon
    // inside the value stays. A line whose value is then empty gives no field, as does a line
    // without a separator.
    const Case cases[] = {
        { "Accept: application/json", "Accept", "application/json" },
        { "Content-Type=text/plain;charset=UTF-8", "Content-Type", "text/plain;charset=UTF-8" },
        { "Content-Type: multipart/form-data; boundary=x", "Content-Type", "multipart/form-data; boundary=x" },
        { "X-Token = a=b ", "X-Token", "a=b" },
        { "X-Trail: value; ", "X-Trail", "value" },
        { "X-Time: 12:30\r", "X-Time", "12:30" },
        { "X-Empty:", nullptr, nullptr },
        { "X-Only-Semicolon: ;", nullptr, nullptr },
        { "no separator here", nullptr, nullptr },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.line);
        auto field = KPTask_HTTPRequest::parseHeaderLine(test.line);
        if (!test.name) {
            EXPECT_FALSE(field);
            continue;
        }
        ASSERT_TRUE(field);
        EXPECT_EQ(field->first, test.name);
        EXPECT_EQ(field->second, test.value);
    }
    EXPECT_EQ(KPTask_HTTPRequest::extractBoundary("multipart/form-data; boundary=x"), "x");
    // The quotes belong to the boundary that is returned; they are not stripped. A type without a
    // boundary gives a null string, not an empty one.
    EXPECT_EQ(KPTask_HTTPRequest::extractBoundary("multipart/form-data; boundary=\"q r\""), "\"q r\"");
    EXPECT_TRUE(KPTask_HTTPRequest::extractBoundary("text/plain").isNull());

    // Repeated names add values; a later Content-Type line gives the boundary.
    Seen seen;
    LoopbackHTTPServer server;
    server.server().Get("/h", [&](const httplib::Request& request, httplib::Response& response) {
        seen.add(request);
        response.set_content("ok", "text/plain");
    });
    server.start();
    auto task = httpRequest(server.base() + "/h");
    // The two Accept lines use different separators but name the same header, so both values must
    // be sent, in the order typed. "broken line" has no separator and is left out without failing
    // the request.
    task->setHeader("Accept: text/html\nAccept=application/json\nX-Id: $(id)\nbroken line");
    auto action = webAction({ task });
    auto arguments = Dictionary::create();
    arguments->set("id", Value("7"));
    auto run = FlowTest::run(action, arguments.get());
    // Stops the test here if nothing arrived, because the next line takes the first element.
    ASSERT_EQ(seen.count(), 1u);
    auto& request = seen.requests[0];
    EXPECT_EQ(request.get_header_value_count("Accept"), 2u);
    EXPECT_EQ(request.get_header_value("Accept", 0), "text/html");
    EXPECT_EQ(request.get_header_value("Accept", 1), "application/json");
    EXPECT_EQ(request.get_header_value("X-Id"), "7");
}

TEST_F(HTTPRequestTask, TheQueryIsSentAsTyped)
{
    Seen seen;
    LoopbackHTTPServer server;
    // The pattern matches every path, and target holds the path and query before any decoding, so
    // the comparison sees exactly what was sent.
    server.server().Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
        seen.add(request);
        response.set_content("ok", "text/plain");
    });
    server.start();
    struct Case {
        const char* typed;
        const char* target;
    };
    // Only what cannot stand in a link is encoded: the blank becomes %20 and the two bytes of the
    // accented letter become %C3%A9. An escape that is already there stays, so %41 turns into
    // neither "A" nor "%2541". A percent sign with no hex digits after it is a plain character and
    // becomes %25. Order, repeated names and a name without a value are kept.
    const Case cases[] = {
        { "/q?flag&a=1&a=2", "/q?flag&a=1&a=2" },
        { "/q?b=x y&c=%41", "/q?b=x%20y&c=%41" },
        { "/q?z=1&y=2&x=3", "/q?z=1&y=2&x=3" },
        { "/q?t=\xC3\xA9&p=50%", "/q?t=%C3%A9&p=50%25" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.typed);
        auto run = runTask(httpRequest(server.base() + test.typed));
        ASSERT_EQ(lastResult(*run), 0);
    }
    // Each run ends before the next begins, so request i belongs to case i once the counts agree.
    ASSERT_EQ(seen.count(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(seen.requests[i].target, cases[i].target);
    // A second "?" stays in the query (the loopback server refuses such a request line, so the link is
    // checked as it is sent).
    EXPECT_EQ(KPTask_HTTPRequest::encodeURLText("http://h/q?one?two=2#f"), "http://h/q?one?two=2#f");
    EXPECT_TRUE(URL::create(KPTask_HTTPRequest::encodeURLText("http://h/q?one?two=2")));
}

TEST_F(HTTPRequestTask, AnyStatusIsSuccessAndAnEmptyURLTakesTheInput)
{
    LoopbackHTTPServer server;
    server.server().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("not here", "text/html");
    });
    server.start();
    // With no URL of its own the task takes the link from its input variable. The server answers
    // 404, which still counts as success: the status is left in the metadata for the flow to
    // judge.
    auto task = httpRequest(String());
    task->setLocalInVariable("link");
    auto action = webAction({ task });
    auto arguments = Dictionary::create();
    arguments->set("link", Value(server.base() + "/missing"));
    auto run = FlowTest::run(action, arguments.get());
    EXPECT_EQ(lastResult(*run), 0);
    auto answer = answerOf(*run);
    ASSERT_TRUE(answer);
    EXPECT_EQ(statusOf(answer), 404);
    EXPECT_EQ(bytesOf(answer), "not here");
    EXPECT_EQ(answer->uti(), "public.html");

    // Neither a URL nor an input is given, so there is nothing to request: the run fails and sets
    // no answer.
    auto empty = runTask(httpRequest(String()));
    EXPECT_EQ(lastResult(*empty), 1);
    EXPECT_FALSE(empty->variable("answer"));
}

TEST_F(HTTPRequestTask, TimeoutsFailAndCancelEndsTheRequest)
{
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> arrived { 0 };
    LoopbackHTTPServer server;
    // Counts the request before it waits, so the test can tell that it has reached the server. The
    // wait ends when letGo sets release, or after 20 seconds, so a test that stops early cannot
    // block the handler forever.
    server.server().Get("/slow", [&](const httplib::Request&, httplib::Response& response) {
        ++arrived;
        std::unique_lock guard(lock);
        released.wait_for(guard, std::chrono::seconds(20), [&] { return release; });
        response.set_content("late", "text/plain");
    });
    server.start();
    auto letGo = [&] {
        {
            std::lock_guard guard(lock);
            release = true;
        }
        released.notify_all();
    };

    struct Case {
        const char* timeout;
        double expected;
    };
    // Zero, negative numbers and words fall back to 60 seconds, while fractions are kept. Only
    // timeoutValue() is asked here; nothing is sent to this address.
    for (const Case& test : { Case { "0", 60 }, Case { "-3", 60 }, Case { "soon", 60 }, Case { "1.5", 1.5 } }) {
        auto task = httpRequest("http://127.0.0.1/");
        task->setTimeout(test.timeout);
        EXPECT_EQ(task->timeoutValue(), test.expected) << test.timeout;
    }

    auto slow = httpRequest(server.base() + "/slow");
    // One second is far below the handler's 20, so the run can only end through its own timeout.
    slow->setTimeout("1");
    auto timedOut = runTask(slow);
    EXPECT_EQ(lastResult(*timedOut), 1);
    EXPECT_FALSE(timedOut->variable("answer"));

    auto cancelled = httpRequest(server.base() + "/slow");
    std::unique_ptr<RunResult> run;
    std::thread runner([&] { run = runTask(cancelled); });
    // The first arrival was the request that timed out, so the second is the one to cancel.
    // Waiting for it makes sure that the cancel meets a request under way and not a task that has
    // yet to start.
    EXPECT_TRUE(waitUntil([&] { return arrived.load() == 2; }));
    cancelled->progressCancelled();
    // The runner thread writes run, so it must be joined before run is read. The handlers are let
    // go only after that; released earlier, "late" could arrive first and the run could succeed
    // instead of ending as cancelled.
    runner.join();
    letGo();
    EXPECT_EQ(lastResult(*run), 2);
}

// A server that asks for Basic credentials "u" / "p" of realm "r".
void requireBasic(LoopbackHTTPServer& server, Seen& seen)
{
    server.server().Get("/private", [&](const httplib::Request& request, httplib::Response& response) {
        seen.add(request);
        if (request.get_header_value("Authorization") == "Basic dTpw") {
            response.set_content("secret page", "text/plain");
            return;
        }
        response.status = 401;
        response.set_header("WWW-Authenticate", "Basic realm=\"r\"");
        response.set_content("who are you", "text/plain");
    });
}

TEST_F(HTTPRequestTask, BasicAuthenticationAnswersOnceAndOnlyTheServerAsked)
{
    Seen seen;
    LoopbackHTTPServer server;
    requireBasic(server, seen);
    server.start();

    // Right password: one refused request, then the page.
    auto task = httpRequest(server.base() + "/private");
    task->setUser("u");
    task->setPassword("p");
    task->setAllowPasswordOverHTTP(true);
    auto run = runTask(task);
    EXPECT_EQ(lastResult(*run), 0);
    EXPECT_EQ(bytesOf(answerOf(*run)), "secret page");
    // The first request carries no credentials and gets the 401; the second answers the challenge.
    // Credentials are thus not sent before the server asks for them.
    EXPECT_EQ(seen.count(), 2u);

    // A refused password is given once: the second challenge is cancelled and the task fails.
    seen.requests.clear();
    auto wrong = httpRequest(server.base() + "/private");
    wrong->setUser("u");
    wrong->setPassword("wrong");
    wrong->setAllowPasswordOverHTTP(true);
    auto refused = runTask(wrong);
    EXPECT_EQ(lastResult(*refused), 1);
    // One request without credentials and one with the wrong password. A third would mean that the
    // same password had been tried again.
    EXPECT_EQ(seen.count(), 2u);

    // Over plain http the password goes nowhere unless the task allows it.
    seen.requests.clear();
    auto plain = httpRequest(server.base() + "/private");
    plain->setUser("u");
    plain->setPassword("p");
    auto kept = runTask(plain);
    EXPECT_EQ(lastResult(*kept), 1);
    // The 401 is left unanswered, so there is no second request and the run fails. The count is
    // asserted first because the next line takes the first element.
    ASSERT_EQ(seen.count(), 1u);
    EXPECT_FALSE(seen.requests[0].has_header("Authorization"));

    // A redirect to another server: that server's challenge gets nothing.
    Seen elsewhere;
    LoopbackHTTPServer other;
    requireBasic(other, elsewhere);
    other.start();
    LoopbackHTTPServer redirecting;
    redirecting.server().Get("/go", [&](const httplib::Request&, httplib::Response& response) {
        // Both servers listen on the loopback address but on ports of their own, so the redirect
        // leads to a different server although the host is the same.
        response.set_redirect(std::string((other.base() + "/private").utf8()));
    });
    redirecting.start();
    auto redirected = httpRequest(redirecting.base() + "/go");
    redirected->setUser("u");
    redirected->setPassword("p");
    redirected->setAllowPasswordOverHTTP(true);
    auto away = runTask(redirected);
    EXPECT_EQ(lastResult(*away), 1);
    // Proves that the redirect was followed. Without it the loop below would pass on an empty
    // list.
    ASSERT_GE(elsewhere.count(), 1u);
    for (const auto& request : elsewhere.requests)
        EXPECT_FALSE(request.has_header("Authorization"));
}

TEST_F(HTTPRequestTask, ThePasswordStaysOutOfTheRecord)
{
    // Names under .invalid never resolve, and the task is not run here: only storing, cloning and
    // resolving are checked.
    auto task = httpRequest("https://example.invalid/");
    task->setUser("u");
    task->setPassword("hunter2");
    auto record = task->store(Value());
    String stored = record->get("password").description();
    EXPECT_TRUE(stored.startsWith(KPSecretReference::prefix)) << stored.utf8();
    EXPECT_FALSE(stored.contains("hunter2"));
    // The record holds a reference in place of the text, and resolvedPassword() follows that
    // reference back to the password. The clone carries the same reference and must resolve it to
    // the same text.
    EXPECT_EQ(task->resolvedPassword(), "hunter2");
    auto cloned = task->clone();
    auto* copy = dynamic_cast<KPTask_HTTPRequest*>(cloned.get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->password(), stored);
    EXPECT_EQ(copy->resolvedPassword(), "hunter2");

    // A record that names a secret of another service gets nothing.
    auto foreign = httpRequest("https://example.invalid/");
    foreign->setPassword("keychain:weatherService.appKey");
    // The named secret does exist, so the null below shows that it was refused and not merely
    // absent.
    KPSettings::getInstance().setSecret("k", "weatherService.appKey");
    EXPECT_TRUE(foreign->resolvedPassword().isNull());
}

TEST_F(HTTPRequestTask, WeatherCredentialsGoOnlyToTheServiceOverHTTPS)
{
    auto& settings = KPSettings::getInstance();
    settings.setWeatherServiceHost("api.weather.test");
    settings.setSecret("ID", "weatherService.appID");
    settings.setSecret("K&Y", "weatherService.appKey");
    struct Case {
        const char* link;
        const char* expected;
    };
    // The host must equal the configured one or end with it after a dot. "eu.api.weather.test"
    // passes, while "evilapi.weather.test" shares only the ending and "api.weather.test.evil.net"
    // only the beginning. Credentials are joined with "?" or, when a query is there, with "&", and
    // are encoded, so "K&Y" becomes "K%26Y" and cannot split into two parameters. A link that
    // brings its own app_id gets neither value, and neither does plain http.
    const Case cases[] = {
        { "https://api.weather.test/v1", "https://api.weather.test/v1?app_id=ID&app_key=K%26Y" },
        { "https://eu.api.weather.test/v1?q=x", "https://eu.api.weather.test/v1?q=x&app_id=ID&app_key=K%26Y" },
        { "https://api.weather.test/v1?app_id=mine", "https://api.weather.test/v1?app_id=mine" },
        { "https://api.weather.test.evil.net/v1", "https://api.weather.test.evil.net/v1" },
        { "https://evilapi.weather.test/v1", "https://evilapi.weather.test/v1" },
        { "http://api.weather.test/v1", "http://api.weather.test/v1" },
    };
    for (const auto& test : cases) {
        auto url = KPTask_HTTPRequest::URLWithPrivateData(test.link);
        ASSERT_TRUE(url) << test.link;
        EXPECT_EQ(url->absoluteString(), test.expected) << test.link;
    }
    // The settings are shared through getInstance(), so the host set above would otherwise stay in
    // place after this test.
    settings.setWeatherServiceHost(String());
}

TEST_F(HTTPRequestTask, MultipartBodyParsesBackWithPythonsEmailPackage)
{
    // A server of Python's own on a loopback port: it takes one POST, parses the body with the email
    // package and prints each part's name, file name, type and bytes.
    TemporaryDirectory folder;
    auto script = folder.path() / "parts.py";
    {
        std::ofstream out(script);
        // Port 0 lets the system pick a free port, which the script prints first. The email
        // package finds the boundary in a Content-Type header, so the request's own header is put
        // in front of the body before parsing. handle_request() serves a single request, after
        // which the script ends.
        out << "import email, json, sys, http.server\n"
               "class Handler(http.server.BaseHTTPRequestHandler):\n"
               "    def do_POST(self):\n"
               "        body = self.rfile.read(int(self.headers['Content-Length']))\n"
               "        m = email.message_from_bytes(b'Content-Type: ' + self.headers['Content-Type'].encode() + b'\\r\\n\\r\\n' + body)\n"
               "        parts = [[p.get_param('name', header='content-disposition'), p.get_filename() or '', p.get_content_type(),\n"
               "            p.get_payload(decode=True).decode('latin-1')] for p in m.get_payload()]\n"
               "        self.send_response(200); self.send_header('Content-Length', '2'); self.end_headers(); self.wfile.write(b'ok')\n"
               "        print(json.dumps(parts), flush=True)\n"
               "    def log_message(self, *args): pass\n"
               "server = http.server.HTTPServer(('127.0.0.1', 0), Handler)\n"
               "print(server.server_address[1], flush=True)\n"
               "server.handle_request()\n";
    }
    // The time limit ends the script if no request ever comes, so that fgets and pclose below
    // cannot wait forever.
    FILE* python = popen(("timeout 30 python3 " + script.string()).c_str(), "r");
    ASSERT_TRUE(python);
    char line[65536];
    // Blocks until the script has printed its port. By then the socket is listening, so the task
    // can connect at once.
    ASSERT_TRUE(fgets(line, sizeof line, python));
    int port = std::atoi(line);
    ASSERT_GT(port, 0);

    auto task = httpRequest("http://127.0.0.1:" + String::number(int64_t(port)) + "/upload", "POST");
    // The boundary comes from a variable, so the body has to be built with the expanded text that
    // the header sends. If the two differed, Python would not find the two parts.
    task->setHeader("Content-Type: multipart/form-data; boundary=$(s:uuid)");
    task->setBinaryBody(true);
    // With a binary body this text names the variable that holds the dictionary; it is not sent as
    // the body itself.
    task->setBody("form");
    auto form = Dictionary::create();
    form->set("note", Value("two words & more"));
    // The 34 bytes are 8 up to the first hyphen, 8 for "-binary-", 2 for the line break and 16 for
    // the last line. That line begins with two hyphens as a boundary line does, and must still be
    // read as content.
    auto bytes = Data::create(std::string_view("\x89PNG\r\n\x1a\n-binary-\r\n--not-a-boundary", 34));
    // No file name is given, so the part's name has to come from the key and the type: "picture"
    // and public.png make "picture.png".
    form->set("picture", Value(KPDataValueHolder::holderWithData(Value(bytes), "public.png", String())));
    auto arguments = Dictionary::create();
    arguments->set("form", Value(form));
    auto run = FlowTest::run(webAction({ task }), arguments.get());
    // The script prints the parts only after it has answered, so this read follows the run. If no
    // line comes, output stays empty and the checks on the parsed list fail.
    std::string output = fgets(line, sizeof line, python) ? line : "";
    pclose(python);
    ASSERT_EQ(lastResult(*run), 0);

    Value parsed = JSONReader::read(output);
    auto* parts = parsed.as<Array>();
    ASSERT_TRUE(parts) << output;
    ASSERT_EQ(parts->count(), 2u) << output;
    auto part = [&](size_t index, size_t field) { return parts->items()[index].as<Array>()->items()[field]; };
    EXPECT_EQ(part(0, 0).description(), "note");
    EXPECT_EQ(part(0, 1).description(), "");
    EXPECT_EQ(part(0, 2).description(), "text/plain");
    EXPECT_EQ(part(0, 3).description(), "two words & more");
    EXPECT_EQ(part(1, 0).description(), "picture");
    EXPECT_EQ(part(1, 1).description(), "picture.png");
    EXPECT_EQ(part(1, 2).description(), "image/png");
    // Latin-1 on both sides: the bytes arrive as they were sent.
    EXPECT_EQ(part(1, 3).description(), String::fromLatin1(std::string_view("\x89PNG\r\n\x1a\n-binary-\r\n--not-a-boundary", 34)));
}

TEST_F(HTTPRequestTask, ADictionaryBodyWithoutBoundaryFails)
{
    std::atomic<int> requests { 0 };
    LoopbackHTTPServer server;
    server.server().Post("/upload", [&](const httplib::Request&, httplib::Response& response) {
        ++requests;
        response.set_content("stored", "text/plain");
    });
    server.start();
    // The body is a dictionary but no header names a boundary, so the parts could not be
    // separated. The run has to fail before it connects, which the count of zero requests shows.
    auto task = httpRequest(server.base() + "/upload", "POST");
    task->setBinaryBody(true);
    task->setBody("form");
    auto arguments = Dictionary::create();
    auto form = Dictionary::create();
    form->set("a", Value("b"));
    arguments->set("form", Value(form));
    auto run = runTask(task, arguments);
    EXPECT_EQ(lastResult(*run), 1);
    EXPECT_EQ(requests.load(), 0);
}


TEST_F(HTTPRequestTask, BodiesPastTheMaximumResponseSizeFailCountedDecoded)
{
    // 64 MB of zeros travel as about 64 KB: the decoded size is what counts.
    std::string bomb = LoopbackHTTPServer::gzipped(std::string(64 << 20, '\0'));
    // The compressed body is under 1 MB and so within the 2 MB limit set below. Only a count of
    // the decoded bytes can refuse it.
    ASSERT_LT(bomb.size(), 1u << 20);
    LoopbackHTTPServer server;
    server.server().Get("/bomb", [&](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Encoding", "gzip");
        response.set_content(bomb, "application/octet-stream");
    });
    server.server().Get("/small", [&](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Encoding", "gzip");
        response.set_content(LoopbackHTTPServer::gzipped(std::string(1000, 'x')), "application/octet-stream");
    });
    server.server().Get("/plain", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(3 << 20, 'y'), "text/plain");
    });
    server.start();
    // 2 << 20 is 2097152 bytes, which the fail message words as "2 MB". "/plain" sends 3 << 20
    // bytes uncompressed and is refused as well, while "/small" decodes to 1000 bytes and passes.
    KPSettings::getInstance().setMaximumResponseSize(2 << 20);

    struct Case {
        const char* path;
        int64_t result;
    };
    for (const Case& test : { Case { "/bomb", 1 }, Case { "/plain", 1 }, Case { "/small", 0 } }) {
        auto task = httpRequest(server.base() + test.path);
        // Undoes the default of httpRequest, since the fail message is read below.
        task->setSkipErrorMessages(false);
        auto run = runTask(task);
        EXPECT_EQ(lastResult(*run), test.result) << test.path;
        if (test.result) {
            EXPECT_FALSE(run->variable("answer")) << test.path;
            EXPECT_TRUE(run->context->failMessage().contains("larger than the maximum response size (2 MB)")) << test.path;
        } else {
            EXPECT_EQ(bytesOf(answerOf(*run)), std::string(1000, 'x'));
        }
    }
}

TEST_F(HTTPRequestTask, LocalLinksReadOnlyRegularFilesOfTheReadableFolders)
{
    // The documents folder is one of the places a file link may read, so this run shows that file
    // links work at all before the refusals below.
    String inside = Paths::join(Paths::documentsFolder(), "page.txt");
    ASSERT_TRUE(FileSystem::writeAtomically(inside, std::string_view("local page")));
    auto read = runTask(httpRequest(URL::fileURLWithPath(inside)->absoluteString()));
    EXPECT_EQ(lastResult(*read), 0);
    EXPECT_EQ(bytesOf(answerOf(*read)), "local page");

    // A file of the system's temporary folder outside the data root belongs to other programs.
    TemporaryDirectory elsewhere;
    std::ofstream(elsewhere.path() / "other.txt") << "not ours";
    String other = String((elsewhere.path() / "other.txt").string());
    // The links name a system file, a device that never ends, the environment of the process
    // itself and a file of another folder. Each must be refused with the same message and leave no
    // answer.
    for (const String& link : { String("file:///etc/passwd"), String("file:///dev/zero"), String("file:///proc/self/environ"),
             URL::fileURLWithPath(other)->absoluteString() }) {
        auto task = httpRequest(link);
        task->setSkipErrorMessages(false);
        auto run = runTask(task);
        EXPECT_EQ(lastResult(*run), 1) << link.utf8();
        EXPECT_FALSE(run->variable("answer")) << link.utf8();
        EXPECT_TRUE(run->context->failMessage().contains("Reading this file is not allowed")) << link.utf8();
    }

    // The loader itself reads no device, and stops a file at the maximum size.
    URLRequest device(URL::fileURLWithPath("/dev/zero"));
    // Goes past the task and its folder check straight to the loader. Reading /dev/zero never
    // reaches an end, so the loader has to answer with an error by itself.
    EXPECT_TRUE(URLLoader::sendSynchronousRequest(device).error);
    String large = Paths::join(Paths::documentsFolder(), "large.bin");
    ASSERT_TRUE(FileSystem::writeAtomically(large, std::string(3000, 'z')));
    URLRequest bounded(URL::fileURLWithPath(large));
    // The file has 3000 bytes, three times what is allowed, so loading must end with the size
    // error and not with a shortened body.
    bounded.setMaximumResponseSize(1000);
    auto loaded = URLLoader::sendSynchronousRequest(bounded);
    ASSERT_TRUE(loaded.error);
    EXPECT_EQ(loaded.error->code, URLError::dataLengthExceedsMaximum);
}

TEST_F(HTTPRequestTask, AMethodThatIsNoTokenFailsBeforeAnythingIsSent)
{
    Seen seen;
    LoopbackHTTPServer server;
    server.server().Get("/m", [&](const httplib::Request& request, httplib::Response& response) {
        seen.add(request);
        response.set_content("ok", "text/plain");
    });
    server.start();
    // A line break inside the method would end the request line and let the rest pass as a header
    // or a second request. Blanks and quotes inside it are no token characters either. "GET\n"
    // shows that a line break at the end is refused and not trimmed, unlike the blanks of " GET "
    // below.
    for (const char* method : { "GET\r\nX-Injected: 1", "GET /other HTTP/1.1\r\n", "GE T", "P\"OST", "GET\n" }) {
        auto run = runTask(httpRequest(server.base() + "/m", method));
        EXPECT_EQ(lastResult(*run), 1) << method;
    }
    EXPECT_EQ(seen.count(), 0u);
    // Blanks around a method are no part of it.
    auto padded = runTask(httpRequest(server.base() + "/m", " GET "));
    EXPECT_EQ(lastResult(*padded), 0);
    EXPECT_EQ(seen.count(), 1u);
}

// Builds the body directly with the boundary "B", without a server or a run. In names and file
// names a quote becomes %22, a carriage return %0D and a line feed %0A; other characters such as
// ";" and "=" stay, since they are harmless inside the quotes.
TEST(HTTPRequestMultipart, PartNamesCannotEndTheirParameterOrHeaderLine)
{
    auto form = Dictionary::create();
    form->set("evil\"; filename=\"run.sh", Value("a"));
    form->set("line\r\nX-Injected: 1", Value("b"));
    auto bytes = Data::create(std::string_view("data"));
    form->set("file", Value(KPDataValueHolder::holderWithData(Value(bytes), "public.data", "x\"\r\ny.bin")));
    std::string body(KPTask_HTTPRequest::bodyWithParameters(*form, "B")->asStringView());
    EXPECT_NE(body.find("name=\"evil%22; filename=%22run.sh\"\r\n"), std::string::npos) << body;
    EXPECT_NE(body.find("name=\"line%0D%0AX-Injected: 1\"\r\n"), std::string::npos) << body;
    EXPECT_NE(body.find("filename=\"x%22%0D%0Ay.bin\"\r\n"), std::string::npos) << body;
    // The text of the name is still in the body, but it must never stand at the start of a line,
    // where it would count as a header.
    EXPECT_EQ(body.find("\r\nX-Injected"), std::string::npos) << body;
}

} // namespace
