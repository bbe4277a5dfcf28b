/*
 * Runs the URL loader against a loopback HTTP server, files on disk and a protocol class
 * registered by the tests. Synchronous loads return a result with data, response and error;
 * asynchronous ones report through callbacks, which a recorder collects under a lock for the test
 * to wait on and compare. Stalling handlers and a silent protocol keep loads open long enough to
 * time out or be cancelled. Callbacks and handlers refer to objects on the test's stack, so a test
 * has to see a load end before it leaves.
 */
#include "net/URLLoader.h"
#include "net/URLProtocol.h"
#include "support/LoopbackHTTPServer.h"
#include "support/TestSupport.h"
#include <arpa/inet.h>
#include <condition_variable>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Orvex;
using namespace std::chrono_literals;

namespace {

// A loopback HTTP server for one test. Handlers that stall wait at most two seconds, or until the
// test ends, so that no test can hang on them.
class LoopbackServer {
public:
    // All routes are registered before the server is started at the end, so no request can arrive
    // while one is missing.
    LoopbackServer()
    {
        auto& server = m_http.server();
        server.Get("/hello", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("X-Test", "yes");
            // The mixed case and the quotes are deliberate: the tests expect "text/plain" and
            // "utf-8" from this header.
            response.set_content("Hello", "Text/Plain; charset=\"UTF-8\"");
        });
        server.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("nope", "text/plain");
        });
        server.Get(
            "/redirect", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/hello"); });
        server.Get("/download", [](const httplib::Request&, httplib::Response& response) {
            // The name carries directory parts, of which the suggested filename must keep only the
            // last.
            response.set_header("Content-Disposition", "attachment; filename=\"../../report 1.pdf\"");
            response.set_content("%PDF", "application/pdf");
        });
        server.Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
            stall();
            response.set_content("late", "text/plain");
        });
        server.Get("/stream", [this](const httplib::Request&, httplib::Response& response) {
            // Not a text type, which the server would compress and so hold back until the end.
            response.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
                // The pauses let the pieces go out one by one, so a client may see several data
                // reports. Tests therefore compare the joined body and do not count the pieces.
                for (const char* piece : { "one,", "two,", "three" }) {
                    sink.write(piece, strlen(piece));
                    std::this_thread::sleep_for(30ms);
                }
                // Reached once all three pieces are written. Stalling here keeps the response
                // open, with its end not yet sent, so that a load can be cancelled before it could
                // finish.
                if (m_stallAfterFirstChunk)
                    stall();
                sink.done();
                return true;
            });
        });
        // Joins what arrived with bars, as method, body, X-Custom, Content-Type and User-Agent, so
        // one string comparison checks the whole request.
        server.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(request.method + "|" + request.body + "|" + request.get_header_value("X-Custom") + "|"
                    + request.get_header_value("Content-Type") + "|" + request.get_header_value("User-Agent"),
                "text/plain");
        });
        server.Delete("/echo", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(request.method, "text/plain");
        });
        m_http.start();
    }

    // Stalled handlers are woken before the server is stopped, so that they need not sit out their
    // two seconds first.
    ~LoopbackServer()
    {
        release();
        m_http.stop();
    }

    String url(const char* path) const { return m_http.base() + path; }
    // Lasts for the life of the server: the flag is never set back, so later stalls return at
    // once.
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_condition.notify_all();
    }
    void setStallAfterChunks() { m_stallAfterFirstChunk = true; }

private:
    void stall()
    {
        std::unique_lock lock(m_mutex);
        // The condition is tested before sleeping and after every wake-up, so a release that came
        // earlier is not missed and a stray wake-up does not end the stall.
        m_condition.wait_for(lock, 2s, [this] { return m_released; });
    }

    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_released { false };
    // Atomic because the test's thread sets it while a handler on a server thread may read it.
    std::atomic<bool> m_stallAfterFirstChunk { false };
    // Declared last and so destroyed first, while the mutex, condition and flags that its handlers
    // use still exist.
    OrvexTest::LoopbackHTTPServer m_http;
};

// The timeout is in seconds. Its default of 10 is well above the two seconds for which a handler
// can stall.
URLRequest requestFor(const String& text, double timeout = 10)
{
    return URLRequest(URL::create(text), timeout);
}

// Records the reports of one asynchronous load and waits for its end.
class Recorder {
public:
    // Gives the four callbacks in the order response, data, finish, fail. They hold a plain
    // pointer to this recorder, which must therefore outlive the load.
    URLLoaderCallbacks callbacks()
    {
        return {
            [this](const URLResponse& response) {
                std::lock_guard lock(m_mutex);
                m_events.push_back("response");
                m_response = response;
                // Only the response and data callbacks note their thread; the two that end a load
                // do not.
                m_threads.insert(std::this_thread::get_id());
            },
            [this](std::span<const uint8_t> bytes) {
                std::lock_guard lock(m_mutex);
                m_events.push_back("data");
                m_body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                m_threads.insert(std::this_thread::get_id());
            },
            [this] {
                std::lock_guard lock(m_mutex);
                m_events.push_back("finish");
                m_ended = true;
                // Notified with the lock held, so the waiting test cannot go on and destroy the
                // condition while it is still being signalled.
                m_condition.notify_all();
            },
            [this](const URLError& error) {
                std::lock_guard lock(m_mutex);
                m_events.push_back("fail");
                m_error = error;
                m_ended = true;
                m_condition.notify_all();
            },
        };
    }

    // Either a finish or a failure ends the wait. After ten seconds without one it returns false,
    // so that a lost report fails the test and does not hang it.
    bool waitForEnd()
    {
        std::unique_lock lock(m_mutex);
        return m_condition.wait_for(lock, 10s, [this] { return m_ended; });
    }
    bool waitForEvents(size_t count)
    {
        std::unique_lock lock(m_mutex);
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (m_events.size() < count && std::chrono::steady_clock::now() < deadline) {
            lock.unlock();
            std::this_thread::sleep_for(5ms);
            lock.lock();
        }
        return m_events.size() >= count;
    }
    // The events with runs of "data" folded into one.
    std::vector<std::string> events() const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> folded;
        for (const auto& event : m_events) {
            // Only "data" is folded: response, data, data, finish becomes response, data, finish.
            // Two finishes in a row stay visible, so a repeated end is still caught.
            if (folded.empty() || folded.back() != event || event != "data")
                folded.push_back(event);
        }
        return folded;
    }
    // This and the getters below return copies made under the lock, because the loader's thread
    // may still be reporting.
    std::string body() const
    {
        std::lock_guard lock(m_mutex);
        return m_body;
    }
    std::optional<URLError> error() const
    {
        std::lock_guard lock(m_mutex);
        return m_error;
    }
    std::optional<URLResponse> response() const
    {
        std::lock_guard lock(m_mutex);
        return m_response;
    }
    std::set<std::thread::id> threads() const
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    // Mutable so that the const getters can lock it. It guards all the members below.
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    std::vector<std::string> m_events;
    std::string m_body;
    std::optional<URLError> m_error;
    std::optional<URLResponse> m_response;
    std::set<std::thread::id> m_threads;
    bool m_ended { false };
};

// A loopback port that nothing listens on.
int unusedPort()
{
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0 from the braces, which asks the system to choose a free one when the socket
    // is bound. The socket never listens, and is closed once the port is known.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Passed in as the room available and overwritten with the size of the address stored.
    socklen_t length = sizeof address;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(socket);
    // The port is kept in network byte order and has to be converted before it goes into a URL.
    return ntohs(address.sin_port);
}

// Missing data becomes "<nil>", so a failed comparison can tell it from an empty body.
std::string text(const RefPtr<Data>& data)
{
    return data ? std::string(data->asStringView()) : std::string("<nil>");
}

// Serves "ltest:" URLs, answering from a thread of its own; "ltest:missing" fails like local storage does.
class TestProtocol final : public URLProtocol {
public:
    using URLProtocol::URLProtocol;
    // No thread was started for "silent", hence the test. Destroying a thread object that is still
    // joinable would end the whole program.
    ~TestProtocol() override
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    // Ignores case, which is how a request for "LTEST:" also reaches this class.
    static bool canInitWithRequest(const URLRequest& request)
    {
        return request.url()->scheme().equalsIgnoringCase("ltest");
    }

    void startLoading() override
    {
        String specifier = request().url()->resourceSpecifier();
        // Nothing is ever reported for this one, so only a timeout or a cancellation can end its
        // load.
        if (specifier == "silent")
            return;
        // Captures its own client reference, URL and specifier and not this, so the thread touches
        // no member of the protocol object.
        m_thread = std::thread([client = clientRef(), url = request().url(), specifier] {
            if (specifier == "missing") {
                client->didFailWithError({ "localStorage.fileNotFound", -1, String() });
                return;
            }
            std::string body = "served:" + specifier.utf8();
            client->didReceiveResponse(URLResponse(url, "text/plain", static_cast<int64_t>(body.size()), "utf-8"));
            // "served:" is 7 bytes long, so the body is split there and arrives as two data
            // reports. The loader has to join them again in order.
            client->didLoadData(std::span(reinterpret_cast<const uint8_t*>(body.data()), 7));
            client->didLoadData(std::span(reinterpret_cast<const uint8_t*>(body.data()) + 7, body.size() - 7));
            client->didFinishLoading();
            // Reports after the end are dropped.
            client->didLoadData(std::span(reinterpret_cast<const uint8_t*>(body.data()), 1));
            client->didFinishLoading();
        });
    }
    // Only counts the calls, so that a test can check that a load stops its protocol exactly once.
    void stopLoading() override { s_stops++; }

    // Static because the loader creates the protocol objects and the tests never hold one. It is
    // never reset, so tests compare differences.
    static inline std::atomic<int> s_stops { 0 };

private:
    std::thread m_thread;
};

// Registers for one scope. The destructor also runs when a failed ASSERT leaves the test early, so
// the scheme does not stay registered for other tests.
class ProtocolRegistration {
public:
    ProtocolRegistration() { URLProtocol::registerClass<TestProtocol>(); }
    ~ProtocolRegistration() { URLProtocol::unregisterClass<TestProtocol>(); }
};

} // namespace

TEST(URLLoader, SynchronousGetAnswersStatusHeadersAndBody)
{
    LoopbackServer server;
    auto result = URLLoader::sendSynchronousRequest(requestFor(server.url("/hello")));
    // The message after << is evaluated only if the assertion fails, so the empty error is not
    // dereferenced on success.
    ASSERT_FALSE(result.error) << result.error->description().utf8();
    ASSERT_TRUE(result.response);
    EXPECT_EQ(text(result.data), "Hello");
    EXPECT_EQ(result.response->statusCode(), 200);
    EXPECT_TRUE(result.response->isHTTP());
    EXPECT_EQ(result.response->valueForHTTPHeaderField("x-test"), "yes");
    EXPECT_EQ(result.response->mimeType(), "text/plain");
    // The header was sent as Text/Plain; charset="UTF-8". The type and the charset must arrive
    // apart, in lower case and without the quotes.
    EXPECT_EQ(result.response->textEncodingName(), "utf-8");
    EXPECT_EQ(result.response->expectedContentLength(), 5);
    EXPECT_EQ(result.response->url()->absoluteString(), server.url("/hello"));
    // No filename header was sent here, so the name comes from the end of the URL's path.
    EXPECT_EQ(result.response->suggestedFilename(), "hello");

    // A 404 is an answer, not an error.
    auto missing = URLLoader::sendSynchronousRequest(requestFor(server.url("/missing")));
    EXPECT_FALSE(missing.error);
    EXPECT_EQ(missing.response->statusCode(), 404);
    EXPECT_EQ(text(missing.data), "nope");

    auto redirected = URLLoader::sendSynchronousRequest(requestFor(server.url("/redirect")));
    EXPECT_EQ(redirected.response->statusCode(), 200);
    // The response describes the page at the end of the redirect: its URL, status and headers. The
    // Location header belonged to the step before and must not be left over.
    EXPECT_EQ(redirected.response->url()->absoluteString(), server.url("/hello"));
    EXPECT_EQ(redirected.response->valueForHTTPHeaderField("X-Test"), "yes");
    EXPECT_TRUE(redirected.response->valueForHTTPHeaderField("Location").isNull());

    auto download = URLLoader::sendSynchronousRequest(requestFor(server.url("/download")));
    // "../../report 1.pdf" loses its directory parts, while the space in the name stays.
    EXPECT_EQ(download.response->suggestedFilename(), "report 1.pdf");
}

TEST(URLLoader, SynchronousFailures)
{
    LoopbackServer server;
    auto start = std::chrono::steady_clock::now();
    auto slow = URLLoader::sendSynchronousRequest(requestFor(server.url("/stall"), 0.3));
    // The bound lies between the 0.3 second timeout and the two seconds of the handler's stall, so
    // passing it shows that the timeout ended the load and not the server's late answer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
    ASSERT_TRUE(slow.error);
    EXPECT_EQ(slow.error->code, URLError::timedOut);
    EXPECT_EQ(slow.error->domain, "NSURLErrorDomain");
    EXPECT_FALSE(slow.data);
    // The stalled handler is no longer needed, and is let go here without waiting for the end of
    // the test.
    server.release();

    int closedPort = unusedPort();
    auto refused = URLLoader::sendSynchronousRequest(
        requestFor("http://127.0.0.1:" + String::number(int64_t(closedPort)) + "/"));
    ASSERT_TRUE(refused.error);
    // The port was bound and closed again without listening, so the connection is refused, which
    // has a code of its own apart from the timeout.
    EXPECT_EQ(refused.error->code, URLError::cannotConnectToHost);

    auto unsupported = URLLoader::sendSynchronousRequest(requestFor("gopher://127.0.0.1/x"));
    ASSERT_TRUE(unsupported.error);
    EXPECT_EQ(unsupported.error->code, URLError::unsupportedURL);
    EXPECT_EQ(unsupported.error->description(), "Error Domain=NSURLErrorDomain Code=-1002 \"unsupported URL\"");
    // A request without any URL fails in the same way as one with an unknown scheme.
    EXPECT_EQ(URLLoader::sendSynchronousRequest(URLRequest()).error->code, URLError::unsupportedURL);
}

TEST(URLLoader, FileURLsAreReadFromDisk)
{
    OrvexTest::TemporaryDirectory directory;
    // The space and the accented letter have to survive the way from path to URL and back, both
    // for opening the file and for the suggested name.
    auto path = directory.path() / "notes é 1.txt";
    std::ofstream(path) << "line one\nline two";
    auto result = URLLoader::sendSynchronousRequest(URLRequest(URL::fileURLWithPath(String(path.string()))));
    ASSERT_FALSE(result.error);
    EXPECT_EQ(text(result.data), "line one\nline two");
    EXPECT_EQ(result.response->mimeType(), "text/plain");
    // Two lines of 8 bytes and the newline between them make 17.
    EXPECT_EQ(result.response->expectedContentLength(), 17);
    // A file has no HTTP status, so the code is 0 even though the load succeeded.
    EXPECT_EQ(result.response->statusCode(), 0);
    EXPECT_EQ(result.response->suggestedFilename(), "notes é 1.txt");

    auto missing = URLLoader::sendSynchronousRequest(
        URLRequest(URL::fileURLWithPath(String((directory.path() / "none").string()))));
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->code, URLError::fileDoesNotExist);
    auto folder
        = URLLoader::sendSynchronousRequest(URLRequest(URL::fileURLWithPath(String(directory.path().string()))));
    ASSERT_TRUE(folder.error);
    // A directory exists but cannot be read as a file, and is reported apart from a missing path.
    EXPECT_EQ(folder.error->code, URLError::fileIsDirectory);

    Recorder recorder;
    // The asynchronous path must report a file in the same order as an HTTP load.
    URLLoader::shared().start(URLRequest(URL::fileURLWithPath(String(path.string()))), recorder.callbacks());
    ASSERT_TRUE(recorder.waitForEnd());
    EXPECT_EQ(recorder.events(), (std::vector<std::string> { "response", "data", "finish" }));
}

TEST(URLLoader, AsynchronousReportsComeInOrderOnTheLoaderThread)
{
    LoopbackServer server;
    Recorder recorder;
    auto task = URLLoader::shared().start(requestFor(server.url("/stream")), recorder.callbacks());
    ASSERT_TRUE(recorder.waitForEnd());
    EXPECT_EQ(recorder.events(), (std::vector<std::string> { "response", "data", "finish" }));
    EXPECT_EQ(recorder.body(), "one,two,three");
    EXPECT_EQ(recorder.response()->statusCode(), 200);
    // A chunked response does not state its length in advance, which shows as -1.
    EXPECT_EQ(recorder.response()->expectedContentLength(), -1);
    EXPECT_TRUE(task->isFinished());
    auto threads = recorder.threads();
    // All response and data reports came from one thread, and the next check shows that it was not
    // the thread of the test.
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_FALSE(threads.count(std::this_thread::get_id()));
    task->cancel(); // after the end: nothing more is reported
    // Leaves time for a wrong report after the end to arrive before the last event is checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(recorder.events().back(), "finish");

    // Method, headers and body reach the server; several loads run side by side.
    URLRequest post = requestFor(server.url("/echo"));
    post.setHTTPMethod("POST");
    post.setValue("first", "X-Custom");
    // Header names ignore case, so this replaces "first". The server must see "second" alone, not
    // both values.
    post.setValue("second", "x-custom");
    post.setValue("application/json", "Content-Type");
    // The line break could start a header of its own. The echo checks that the method, body and
    // other headers still arrive intact.
    post.setValue("bad\r\nInjected: 1", "X-Other");
    post.setHTTPBody(Data::create(std::string_view("{\"a\":1}")));
    URLRequest remove = requestFor(server.url("/echo"));
    remove.setHTTPMethod("DELETE");
    Recorder posted;
    Recorder removed;
    URLLoader::shared().start(post, posted.callbacks());
    URLLoader::shared().start(remove, removed.callbacks());
    ASSERT_TRUE(posted.waitForEnd());
    ASSERT_TRUE(removed.waitForEnd());
    // The parts follow the order of the echo handler. The version macro is joined to the literal
    // when compiling, so the expected agent follows the build.
    EXPECT_EQ(posted.body(), "POST|{\"a\":1}|second|application/json|Orvex/" ORVEX_VERSION);
    EXPECT_EQ(removed.body(), "DELETE");
}

TEST(URLLoader, CancellationFailsWithMinus999AndStopsReports)
{
    LoopbackServer server;
    Recorder waiting;
    auto task = URLLoader::shared().start(requestFor(server.url("/stall")), waiting.callbacks());
    // Gives the request time to reach the stalling handler, so that the cancellation meets a load
    // in progress.
    std::this_thread::sleep_for(100ms);
    task->cancel();
    // The second call must have no effect: the list below allows exactly one failure.
    task->cancel();
    ASSERT_TRUE(waiting.waitForEnd());
    EXPECT_EQ(waiting.events(), std::vector<std::string> { "fail" });
    EXPECT_EQ(waiting.error()->code, URLError::cancelled);
    // Pins the number itself as well, so that changing the constant would be noticed.
    EXPECT_EQ(waiting.error()->code, -999);
    EXPECT_EQ(waiting.error()->localizedDescription(), "cancelled");

    // Cancelled from its own response callback: no data and no finish follow.
    server.setStallAfterChunks();
    std::mutex mutex;
    std::vector<std::string> events;
    std::condition_variable ended;
    RefPtr<URLLoaderTask> streaming;
    URLLoaderCallbacks callbacks {
        [&](const URLResponse&) {
            std::lock_guard lock(mutex);
            events.push_back("response");
            // Called with the mutex held, which the failure callback locks too. The failure must
            // therefore come after cancel() returns: reported from inside it, the same thread
            // would lock a non-recursive mutex twice.
            streaming->cancel();
        },
        [&](std::span<const uint8_t>) {
            std::lock_guard lock(mutex);
            events.push_back("data");
        },
        [&] {
            std::lock_guard lock(mutex);
            events.push_back("finish");
            ended.notify_all();
        },
        [&](const URLError& error) {
            std::lock_guard lock(mutex);
            events.push_back("fail " + std::to_string(error.code));
            ended.notify_all();
        },
    };
    {
        // Held while the load starts, so the response callback blocks until the task is stored in
        // the variable it cancels through. The wait below then gives the mutex up and lets the
        // callbacks run.
        std::unique_lock lock(mutex);
        streaming = URLLoader::shared().start(requestFor(server.url("/stream")), callbacks);
        ASSERT_TRUE(ended.wait_for(lock, 10s, [&] { return events.size() >= 2; }));
    }
    // The mutex is free during this pause, so late data or a finish could still be recorded. It is
    // taken again before the exact list is compared.
    std::this_thread::sleep_for(100ms);
    std::lock_guard lock(mutex);
    EXPECT_EQ(events, (std::vector<std::string> { "response", "fail -999" }));
}

TEST(URLLoader, CustomProtocolsServeTheirScheme)
{
    // Shows that the scheme is unknown until the class is registered, so the success below is due
    // to the registration.
    EXPECT_EQ(URLLoader::sendSynchronousRequest(requestFor("ltest:before")).error->code, URLError::unsupportedURL);
    ProtocolRegistration registration;
    URLProtocol::registerClass<TestProtocol>(); // once more: still one registration

    int stopsBefore = TestProtocol::s_stops;
    auto result = URLLoader::sendSynchronousRequest(requestFor("LTEST:dir/file.txt"));
    ASSERT_FALSE(result.error);
    EXPECT_EQ(text(result.data), "served:dir/file.txt");
    EXPECT_EQ(result.response->mimeType(), "text/plain");
    // The protocol is stopped once even though it had finished by itself, and registering it twice
    // did not lead to a second stop.
    EXPECT_EQ(TestProtocol::s_stops, stopsBefore + 1);

    auto missing = URLLoader::sendSynchronousRequest(requestFor("ltest:missing"));
    ASSERT_TRUE(missing.error);
    // The protocol's own domain and code reach the caller unchanged, not translated into
    // NSURLErrorDomain.
    EXPECT_EQ(missing.error->domain, "localStorage.fileNotFound");
    EXPECT_EQ(missing.error->code, -1);

    auto silent = URLLoader::sendSynchronousRequest(requestFor("ltest:silent", 0.2));
    ASSERT_TRUE(silent.error);
    // The loader's timeout has to work for custom protocols as well, since this one never answers.
    EXPECT_EQ(silent.error->code, URLError::timedOut);

    Recorder recorder;
    URLLoader::shared().start(requestFor("ltest:async"), recorder.callbacks());
    ASSERT_TRUE(recorder.waitForEnd());
    // The protocol sends one more byte and a second finish after its end. If let through, they
    // would have time to show up as "served:asyncs" and as extra events.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(recorder.events(), (std::vector<std::string> { "response", "data", "finish" }));
    EXPECT_EQ(recorder.body(), "served:async");

    Recorder cancelled;
    auto task = URLLoader::shared().start(requestFor("ltest:silent"), cancelled.callbacks());
    // Comes straight after the start, so the load may hardly have begun. It must still end with
    // the cancelled error and not stay silent.
    task->cancel();
    ASSERT_TRUE(cancelled.waitForEnd());
    EXPECT_EQ(cancelled.error()->code, URLError::cancelled);
}
