/*
 * Runs URL loads and reports their progress through callbacks, on one background thread or, for a
 * synchronous load, on the caller's own. A load is handed to an engine, which gives it to a custom
 * protocol or to a curl transfer; the response and body pieces flow back as reports until one
 * final report ends the load. Curl transfers, protocols and the list of active loads belong to the
 * engine's thread, so other threads post work to it instead of touching them. The flags that
 * decide whether a report may still run are shared under the task's lock.
 */
#include "net/URLLoader.h"

#include "modules/ModuleLoader.h"
#include "net/NetModule.h"
#include "net/URLProtocol.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "runtime/Format.h"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <tuple>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace Orvex {

using SteadyClock = std::chrono::steady_clock;

// What one load carries from start to end. While it runs, the load refers to its engine and the
// engine to the load, a cycle that takeForFinalReport breaks by clearing the engine pointer.
struct URLLoaderTask::State {
    URLRequest request;
    URLLoaderCallbacks callbacks;
    RefPtr<URLLoaderEngine> engine;

    // Held while a report runs, so that cancel waits for it; recursive for cancel from a callback.
    mutable std::recursive_mutex mutex;
    bool ended { false };
    bool cancelled { false };
    // Atomic so that isFinished can be polled without the lock, which a running callback may hold
    // for a long time.
    std::atomic<bool> finished { false };

    // Touched on the engine's thread only.
    bool active { false };
    bool responseDelivered { false };
    // Start of the current idle period. Headers, body bytes and real upload progress move it
    // forward, and the timeout is measured from it.
    SteadyClock::time_point lastActivity;
    CURL* easy { nullptr };
    curl_slist* headerList { nullptr };
    // Backs CURLOPT_POSTFIELDS, which curl reads in place instead of copying, so it must stay
    // unchanged until the easy handle is gone.
    std::string body;
    int32_t statusCode { 0 };
    std::vector<std::pair<String, String>> headerFields;
    std::unique_ptr<URLProtocol> protocol;

    // A 401 answer held back while its challenge is decided, with its bytes; the credential the load
    // was sent again with, and how many were given.
    bool challengePending { false };
    std::vector<uint8_t> challengeBody;
    std::optional<URLChallengeAnswer> credential;
    String credentialScheme;
    int32_t credentialsGiven { 0 };
    // The URL that answered 401, which differs from the request's after a redirect. The load is
    // sent again straight to it.
    RefPtr<URL> challengedURL;
    int64_t uploadReported { 0 };
    // Body bytes taken so far, decoded; past the request's maximum the load fails.
    int64_t received { 0 };
    // Needed beside curl's result code, which for a refused piece is just a general write error.
    bool tooLarge { false };

    // Counts a piece of the body; false once the body passes the request's maximum response size.
    bool takes(size_t count)
    {
        // A maximum of zero or less means no limit. With a maximum of 1000, pieces of 600 and 400
        // bytes pass, as the limit itself is allowed; 600 and 500 make 1100, and the second piece
        // is refused.
        int64_t maximum = request.maximumResponseSize();
        received += static_cast<int64_t>(count);
        if (maximum > 0 && received > maximum)
            tooLarge = true;
        return !tooLarge;
    }
};

// Runs loads: the curl transfers of one multi handle, the custom protocols, and the work posted to it
// from other threads. One thread drives it (the loader's thread, or the caller of a synchronous load).
// Curl is reached through the network module, loaded at the first HTTP transfer; until then the engine
// waits for work on a condition variable of its own.
class URLLoaderEngine final : public RefCounted<URLLoaderEngine> {
public:
    URLLoaderEngine();
    ~URLLoaderEngine();

    // Any thread: queues work for the engine's thread and wakes it.
    void post(std::function<void()>);

    // The engine's thread.
    void begin(const RefPtr<URLLoaderTask>&);
    void cancel(const RefPtr<URLLoaderTask>&);
    // Runs the posted work and the transfers, then waits at most maxWait for more activity, unless the
    // awaited load has ended.
    void runOnce(std::chrono::milliseconds maxWait, const URLLoaderTask* awaited = nullptr);
    void shutdown();

    // Reports of a custom protocol, posted by ProtocolClient so that they run on the engine's
    // thread.
    void protocolResponse(const RefPtr<URLLoaderTask>&, const URLResponse&);
    void protocolData(const RefPtr<URLLoaderTask>&, const std::vector<uint8_t>&);
    void protocolFinished(const RefPtr<URLLoaderTask>&);
    void protocolFailed(const RefPtr<URLLoaderTask>&, const URLError&);

    // Curl calls these from within multiPerform with the raw task pointer that startTransfer
    // registered.
    static size_t writeCallback(char*, size_t, size_t count, void* task);
    static size_t headerCallback(char*, size_t, size_t count, void* task);
    static int progressCallback(void* task, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded);

private:
    void startTransfer(const RefPtr<URLLoaderTask>&);
    void finishTransfer(const RefPtr<URLLoaderTask>&, CURLcode);
    // Asks the load's challenge callback about the 401 answer held back, and acts on the answer.
    void answerChallenge(const RefPtr<URLLoaderTask>&);
    static void resetTransferState(URLLoaderTask::State&);
    static void deliverTransferResponse(const RefPtr<URLLoaderTask>&);
    void checkTimeouts();
    void endTask(const RefPtr<URLLoaderTask>&);
    void fail(const RefPtr<URLLoaderTask>&, const URLError&);
    void finish(const RefPtr<URLLoaderTask>&);

    // Null until the first HTTP transfer (or when the network module is missing: HTTP loads then fail).
    bool startCurl(String& reason);
    void waitForActivity(std::chrono::milliseconds);

    // Set once by the engine's thread; atomic because post reads it from other threads to choose
    // how to wake the engine.
    std::atomic<CURLM*> m_multi { nullptr };
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeCondition;
    // Remembers a wake-up that came while the engine was busy, so that the next wait returns at
    // once.
    bool m_woken { false };
    std::mutex m_inboxMutex;
    std::deque<std::function<void()>> m_inbox;
    // Keeps running loads alive: curl holds raw task pointers, so a load must stay listed here
    // until its handle has been removed.
    std::vector<RefPtr<URLLoaderTask>> m_active;
};

namespace {

// Curl's calls, once the network module is loaded: every caller holds a transfer or the multi handle.
const NetModule& curl()
{
    // Call this only after startCurl has succeeded, since a missing module is handled there and
    // not here. A non-null multi or easy handle shows that it has.
    return *loadModule<NetModule>();
}

double effectiveTimeout(const URLRequest& request)
{
    // In seconds. An interval of zero or less means 60.
    return request.timeoutInterval() > 0 ? request.timeoutInterval() : 60;
}

bool isHTTPScheme(const URL& url)
{
    String scheme = url.scheme();
    return scheme.equalsIgnoringCase("http") || scheme.equalsIgnoringCase("https");
}

URLError errorForCurlCode(CURLcode code)
{
    // Curl's finer distinctions fold into the platform's codes: a body cut short
    // (CURLE_PARTIAL_FILE) counts as a lost connection, and a certificate that fails verification
    // is kept apart from other TLS failures. An oversized body does not get here, because
    // finishTransfer checks for it first.
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return URLError::make(URLError::timedOut);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return URLError::make(URLError::cannotFindHost);
    case CURLE_COULDNT_CONNECT:
        return URLError::make(URLError::cannotConnectToHost);
    case CURLE_UNSUPPORTED_PROTOCOL:
        return URLError::make(URLError::unsupportedURL);
    case CURLE_URL_MALFORMAT:
        return URLError::make(URLError::badURL);
    case CURLE_TOO_MANY_REDIRECTS:
        return URLError::make(URLError::httpTooManyRedirects);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return URLError::make(URLError::networkConnectionLost);
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
        return URLError::make(URLError::badServerResponse);
    case CURLE_PEER_FAILED_VERIFICATION:
        return URLError::make(URLError::serverCertificateUntrusted);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return URLError::make(URLError::secureConnectionFailed);
    default:
        return URLError::make(URLError::unknown);
    }
}

// Runs one report unless the load has ended or was cancelled; the task's lock is held meanwhile.
template<typename Call> bool report(URLLoaderTask& task, Call&& call)
{
    // Testing the flags and running the callback under one lock is what gives cancel its
    // guarantee: once it has set the flag, no further report starts through here. The result tells
    // answerChallenge whether its callback was reached.
    auto& state = task.state();
    std::lock_guard lock(state.mutex);
    if (state.ended || state.cancelled)
        return false;
    call(state.callbacks);
    return true;
}

// Takes the callbacks for the one final report, or nothing when the load already ended (or, unless
// this is the cancellation itself, when it was cancelled).
std::optional<URLLoaderCallbacks> takeForFinalReport(URLLoaderTask& task, bool isCancellation)
{
    auto& state = task.state();
    std::lock_guard lock(state.mutex);
    if (state.ended || (state.cancelled && !isCancellation))
        return std::nullopt;
    // Setting ended under the lock lets one caller win, so a load gets at most one final report.
    // The callbacks are moved out and run by the caller after the lock is released, and whatever
    // they captured is freed with them.
    state.ended = true;
    state.finished = true;
    // While the load ran, cancel() needed the engine to report the cancellation; an ended load does not.
    state.engine = nullptr;
    return std::move(state.callbacks);
}

// Callbacks must not take the loader down: a throwing one is logged.
template<typename Call> void guarded(Call&& call)
{
    try {
        call();
    } catch (const Exception& exception) {
        Log::exception(exception);
    } catch (const std::exception& exception) {
        Log::exception(exception);
    }
}

// Bridges a custom protocol to the engine. The protocol may report from any thread, or from inside
// startLoading; each report is queued and handled later, in order, on the engine's thread. The
// queued work holds references to engine and task, so both outlive it.
class ProtocolClient final : public URLProtocolClient {
public:
    ProtocolClient(RefPtr<URLLoaderEngine> engine, RefPtr<URLLoaderTask> task)
        : m_engine(std::move(engine))
        , m_task(std::move(task))
    {
    }

    void didReceiveResponse(const URLResponse& response) override
    {
        m_engine->post([engine = m_engine, task = m_task, response] { engine->protocolResponse(task, response); });
    }
    void didLoadData(std::span<const uint8_t> bytes) override
    {
        // The span covers the protocol's own memory and the report runs later, so the bytes are
        // copied.
        std::vector<uint8_t> copy(bytes.begin(), bytes.end());
        m_engine->post(
            [engine = m_engine, task = m_task, copy = std::move(copy)] { engine->protocolData(task, copy); });
    }
    void didFinishLoading() override
    {
        m_engine->post([engine = m_engine, task = m_task] { engine->protocolFinished(task); });
    }
    void didFailWithError(const URLError& error) override
    {
        m_engine->post([engine = m_engine, task = m_task, error] { engine->protocolFailed(task, error); });
    }

private:
    RefPtr<URLLoaderEngine> m_engine;
    RefPtr<URLLoaderTask> m_task;
};

// The first scheme of a WWW-Authenticate value and its realm ("Basic realm=\"x\"").
std::pair<String, String> parseAuthenticate(const String& value)
{
    // For Basic realm="x" the scheme ends at index 5. "realm=" is found at 6, so its value starts
    // at 12 with a quote, the closing quote is at 14 and the realm is the one character between
    // them. An unquoted realm runs to the next comma, space or tab, and without a realm the second
    // string stays unset.
    std::string text = value.utf8();
    size_t end = text.find_first_of(" \t,");
    String scheme(text.substr(0, end));
    String realm;
    size_t at = text.find("realm=");
    if (at != std::string::npos) {
        at += 6;
        if (at < text.size() && text[at] == '"') {
            size_t close = text.find('"', at + 1);
            realm = String(text.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1));
        } else {
            size_t stop = text.find_first_of(", \t", at);
            realm = String(text.substr(at, stop == std::string::npos ? std::string::npos : stop - at));
        }
    }
    return { scheme, realm };
}

// A named scheme makes curl use just that one. For other schemes CURLAUTH_ANY lets curl choose
// among those the server offers.
long curlAuthFor(const String& scheme)
{
    if (scheme.equalsIgnoringCase("Basic"))
        return CURLAUTH_BASIC;
    if (scheme.equalsIgnoringCase("Digest"))
        return CURLAUTH_DIGEST;
    return CURLAUTH_ANY;
}

std::pair<String, String> splitContentType(const String& contentType)
{
    if (contentType.isNull())
        return {};
    // Text/HTML; Charset="UTF-8" becomes text/html and utf-8: both parts are trimmed and
    // lowercased, and the quotes come off. If charset appears twice, the last one counts.
    auto parameters = contentType.split(";");
    String mimeType = parameters[0].trimmed().lowercased();
    String charset;
    for (size_t i = 1; i < parameters.size(); ++i) {
        String parameter = parameters[i].trimmed();
        if (parameter.lowercased().startsWith("charset=")) {
            charset = parameter.substring(8).trimmed().lowercased();
            // The length test keeps a lone quote character from matching as both the opening and
            // the closing quote.
            if (charset.length() >= 2 && charset.startsWith("\"") && charset.endsWith("\""))
                charset = charset.substring(1, charset.length() - 2);
        }
    }
    return { mimeType.isEmpty() ? String() : mimeType, charset };
}

} // namespace

URLLoaderTask::URLLoaderTask(std::unique_ptr<State> state) : m_state(std::move(state))
{
}

// Defined here because deleting the state needs its full type.
URLLoaderTask::~URLLoaderTask() = default;

const URLRequest& URLLoaderTask::request() const
{
    return m_state->request;
}

bool URLLoaderTask::isFinished() const
{
    // Turns true when the final report is taken, just before its callback is called.
    return m_state->finished;
}

void URLLoaderTask::cancel()
{
    RefPtr<URLLoaderEngine> engine;
    {
        // Waits for a report running on another thread, while a call from inside a callback passes
        // because the mutex is recursive. From then on report refuses to run, and fail and finish
        // stay silent, so the posted work is what delivers the cancelled error. A second cancel,
        // or one after the end, does nothing.
        std::lock_guard lock(m_state->mutex);
        if (m_state->ended || m_state->cancelled)
            return;
        m_state->cancelled = true;
        engine = m_state->engine;
    }
    // Posted rather than done here, since the curl handle and the protocol may be touched on the
    // engine's thread only. The work holds a reference to the task in case the caller drops its
    // own.
    if (engine)
        engine->post([engine, task = RefPtr<URLLoaderTask>(this)] { engine->cancel(task); });
}

URLLoaderEngine::URLLoaderEngine() = default;

URLLoaderEngine::~URLLoaderEngine()
{
    // Null if this engine never ran an HTTP transfer; then the network module is not needed here
    // either.
    if (CURLM* multi = m_multi.load())
        curl().multiCleanup(multi);
}

bool URLLoaderEngine::startCurl(String& reason)
{
    if (m_multi)
        return true;
    const NetModule* module = loadModule<NetModule>(&reason);
    if (!module)
        return false;
    // Each synchronous load has an engine of its own, and several may start at the same time, but
    // curl's global setup must run once per process.
    static std::once_flag once;
    std::call_once(once, [module] { module->globalInit(CURL_GLOBAL_DEFAULT); });
    CURLM* multi = module->multiInit();
    if (!multi)
        return false;
    module->multiSetLong(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
    // Published last, so that a thread in post never sees a handle that is still being set up.
    m_multi = multi;
    return true;
}

void URLLoaderEngine::post(std::function<void()> work)
{
    {
        // The work goes into the inbox before any wake-up is sent; the other way round, the engine
        // could wake, find nothing and go back to sleep.
        std::lock_guard lock(m_inboxMutex);
        m_inbox.push_back(std::move(work));
    }
    {
        std::lock_guard lock(m_wakeMutex);
        m_woken = true;
    }
    m_wakeCondition.notify_all();
    // Both ways of waking are used, because the engine may still be waiting on the condition
    // variable or may have moved on to curl's poll.
    if (CURLM* multi = m_multi.load())
        curl().multiWakeup(multi);
}

void URLLoaderEngine::waitForActivity(std::chrono::milliseconds wait)
{
    // Once curl runs, the wait has to watch its sockets too. A multiWakeup sent before the poll
    // begins is not lost: it makes the next poll return at once.
    if (CURLM* multi = m_multi.load()) {
        curl().multiPoll(multi, static_cast<int>(wait.count()));
        return;
    }
    std::unique_lock lock(m_wakeMutex);
    m_wakeCondition.wait_for(lock, wait, [this] { return m_woken; });
    m_woken = false;
}

void URLLoaderEngine::begin(const RefPtr<URLLoaderTask>& task)
{
    auto& state = task->state();
    state.lastActivity = SteadyClock::now();
    {
        // A load cancelled before it began just waits for its cancellation report.
        std::lock_guard lock(state.mutex);
        if (state.ended || state.cancelled)
            return;
    }
    RefPtr<URL> url = state.request.url();
    if (!url) {
        fail(task, URLError::make(URLError::unsupportedURL));
        return;
    }
    std::unique_ptr<URLProtocol> protocol;
    // If the lookup throws, the error is logged, protocol stays null and the load goes on as if no
    // custom protocol had taken it.
    guarded([&] { protocol = URLProtocol::protocolForRequest(state.request, make<ProtocolClient>(this, task)); });
    if (protocol) {
        state.protocol = std::move(protocol);
        // Marked active before startLoading, since endTask ignores inactive loads and has to be
        // able to undo a failed start.
        state.active = true;
        m_active.push_back(task);
        bool started = false;
        guarded([&] {
            state.protocol->startLoading();
            started = true;
        });
        if (!started) {
            endTask(task);
            fail(task, URLError::make(URLError::unknown));
        }
        return;
    }
    if (!isHTTPScheme(*url)) {
        fail(task, URLError::make(URLError::unsupportedURL));
        return;
    }
    startTransfer(task);
}

void URLLoaderEngine::startTransfer(const RefPtr<URLLoaderTask>& task)
{
    auto& state = task->state();
    const URLRequest& request = state.request;
    String missing;
    // On failure the loader's reason, if it gave one, replaces the generic text, so that the
    // caller learns why HTTP is unavailable.
    if (!startCurl(missing)) {
        URLError error = URLError::make(URLError::unknown);
        if (!missing.isNull())
            error.message = missing;
        fail(task, error);
        return;
    }
    CURL* easy = curl().easyInit();
    if (!easy) {
        fail(task, URLError::make(URLError::unknown));
        return;
    }
    state.easy = easy;
    // A load sent again after a challenge goes to the URL that asked, not back through the
    // redirects that led there.
    RefPtr<URL> target = state.challengedURL ? state.challengedURL : request.url();
    std::string url = target->absoluteString().utf8();
    curl().easySetPointer(easy, CURLOPT_URL, url.c_str());
    // Lets runOnce find the task again from a finished handle. Curl copies string options such as
    // the URL, but this pointer is stored as it is.
    curl().easySetPointer(easy, CURLOPT_PRIVATE, task.get());
    curl().easySetLong(easy, CURLOPT_NOSIGNAL, 1L);
    curl().easySetLong(easy, CURLOPT_FOLLOWLOCATION, 1L);
    // One redirect more than this ends the transfer with CURLE_TOO_MANY_REDIRECTS, reported as
    // httpTooManyRedirects.
    curl().easySetLong(easy, CURLOPT_MAXREDIRS, 16L);
    // Only the web schemes, also after a redirect: a server must not point a load at a local file.
    curl().easySetPointer(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl().easySetPointer(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl().easySetPointer(easy, CURLOPT_ACCEPT_ENCODING, "");
    // Large bodies arrive in fewer, larger pieces: fewer reports and wake-ups per megabyte.
    curl().easySetLong(easy, CURLOPT_BUFFERSIZE, 256L * 1024);
    // Seconds to milliseconds: an interval of 2.5 gives 2500. This limits connecting only;
    // checkTimeouts watches for silence during the whole load.
    curl().easySetLong(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(effectiveTimeout(request) * 1000));
    curl().easySetCallback(easy, CURLOPT_WRITEFUNCTION, &URLLoaderEngine::writeCallback);
    curl().easySetPointer(easy, CURLOPT_WRITEDATA, task.get());
    curl().easySetCallback(easy, CURLOPT_HEADERFUNCTION, &URLLoaderEngine::headerCallback);
    curl().easySetPointer(easy, CURLOPT_HEADERDATA, task.get());

    // The method goes into the request line as text, so it must be a plain token. The load is not
    // active yet and endTask would skip it, hence the cleanup by hand.
    if (!URLRequest::isToken(request.httpMethod())) {
        curl().easyCleanup(easy);
        state.easy = nullptr;
        fail(task, URLError::make(URLError::badURL));
        return;
    }
    std::string method = request.httpMethod().uppercased().utf8();
    // Copied into the state because curl will read the bytes from there during the transfer.
    if (RefPtr<Data> body = request.httpBody())
        state.body.assign(body->asStringView());
    if (method == "GET") {
        curl().easySetLong(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl().easySetLong(easy, CURLOPT_NOBODY, 1L);
    } else {
        // POST with a body needs no custom name, as POSTFIELDS already implies it, and curl stays
        // free to change the method on a redirect. PUT with a body sets both the name and the
        // fields; DELETE without one sets just the name.
        if (method != "POST" || state.body.empty())
            curl().easySetPointer(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (method == "POST" || !state.body.empty()) {
            curl().easySetLong(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<long>(state.body.size()));
            curl().easySetPointer(easy, CURLOPT_POSTFIELDS, state.body.data());
        }
    }

    bool hasUserAgent = false;
    for (const auto& [name, value] : request.allHTTPHeaderFields()) {
        if (name.equalsIgnoringCase("User-Agent"))
            hasUserAgent = true;
        // "Name;" is curl's notation for a header with an empty value; "Name:" would tell it to
        // leave the header out.
        std::string line = name.utf8() + (value.isEmpty() ? ";" : ": " + value.utf8());
        // Header lines cannot hold line breaks; a value with one would smuggle in another header.
        if (line.find_first_of("\r\n") != std::string::npos)
            continue;
        state.headerList = curl().slistAppend(state.headerList, line.c_str());
    }
    // An empty "Expect:" stops curl from adding "Expect: 100-continue" by itself, which could hold
    // back the body while it waits for an interim answer.
    if (request.valueForHTTPHeaderField("Expect").isNull())
        state.headerList = curl().slistAppend(state.headerList, "Expect:");
    if (!hasUserAgent)
        curl().easySetPointer(easy, CURLOPT_USERAGENT, "Orvex/" ORVEX_VERSION);
    curl().easySetPointer(easy, CURLOPT_HTTPHEADER, state.headerList);

    // An answer to a challenge takes precedence over the request's own user and password, which
    // would otherwise be sent to the same refusal again.
    if (state.credential) {
        // The answer to a challenge: only for the server that asked (curl drops it on a redirect to another).
        std::string user = state.credential->user.utf8();
        std::string password = state.credential->password.utf8();
        curl().easySetPointer(easy, CURLOPT_USERNAME, user.c_str());
        curl().easySetPointer(easy, CURLOPT_PASSWORD, password.c_str());
        curl().easySetLong(easy, CURLOPT_HTTPAUTH, curlAuthFor(state.credentialScheme));
    } else if (!request.user().isNull()) {
        std::string user = request.user().utf8();
        std::string password = request.password().utf8();
        curl().easySetPointer(easy, CURLOPT_USERNAME, user.c_str());
        curl().easySetPointer(easy, CURLOPT_PASSWORD, password.c_str());
        curl().easySetLong(easy, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    }
    // Curl leaves its progress callback off by default. It is switched on only when there is a
    // listener and a body to count.
    if (state.callbacks.didSendBodyData && !state.body.empty()) {
        curl().easySetProgressCallback(easy, CURLOPT_XFERINFOFUNCTION, &URLLoaderEngine::progressCallback);
        curl().easySetPointer(easy, CURLOPT_XFERINFODATA, task.get());
        curl().easySetLong(easy, CURLOPT_NOPROGRESS, 0L);
    }

    // Listed before the handle is added, so that endTask can release everything if adding fails.
    state.active = true;
    m_active.push_back(task);
    if (curl().multiAddHandle(m_multi, easy) != CURLM_OK) {
        endTask(task);
        fail(task, URLError::make(URLError::unknown));
    }
}

size_t URLLoaderEngine::headerCallback(char* buffer, size_t, size_t count, void* opaque)
{
    auto* task = static_cast<URLLoaderTask*>(opaque);
    auto& state = task->state();
    state.lastActivity = SteadyClock::now();
    std::string_view line(buffer, count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    // Examples of what happens at the blank line: 100 is skipped as interim; 302 with a Location
    // is skipped because curl follows it; 304, or a 302 without a Location, is reported; 401 is
    // held back if it names a challenge and the load has a challenge callback.
    if (line.empty()) {
        // The end of one response's header: report it unless it is interim or a redirect being followed.
        bool followed = state.statusCode >= 300 && state.statusCode < 400 && state.statusCode != 304
            && std::any_of(state.headerFields.begin(), state.headerFields.end(),
                [](const auto& field) { return field.first.equalsIgnoringCase("Location"); });
        bool challenged = state.statusCode == 401 && state.callbacks.didReceiveAuthenticationChallenge
            && std::any_of(state.headerFields.begin(), state.headerFields.end(),
                [](const auto& field) { return field.first.equalsIgnoringCase("WWW-Authenticate"); });
        if (challenged)
            state.challengePending = true;
        else if (state.statusCode >= 200 && !followed)
            deliverTransferResponse(RefPtr<URLLoaderTask>(task));
    } else if (line.starts_with("HTTP/")) {
        // A new response (after a redirect, an interim 1xx or curl's own authentication round) replaces
        // the fields seen so far.
        state.headerFields.clear();
        // A held 401 may be followed by curl's own second attempt with credentials. The new status
        // line drops it, so the callback is asked only if the last answer is still a 401.
        state.challengePending = false;
        state.challengeBody.clear();
        size_t space = line.find(' ');
        // "HTTP/1.1 404 Not Found" has its first space at index 8, so the three characters from 9
        // give 404. A line without a space gives 0, which is not reported as a response here.
        state.statusCode
            = space == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
    } else if (size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        String name(line.substr(0, colon));
        String value = String(line.substr(colon + 1)).trimmed();
        state.headerFields.emplace_back(name.trimmed(), value);
    }
    // Curl ends the transfer if fewer bytes are taken than it offered, so lines that are ignored
    // count as taken as well.
    return count;
}

size_t URLLoaderEngine::writeCallback(char* buffer, size_t, size_t count, void* opaque)
{
    auto* task = static_cast<URLLoaderTask*>(opaque);
    auto& state = task->state();
    state.lastActivity = SteadyClock::now();
    // Anything but the count taken ends the transfer; finishTransfer reports why.
    if (!state.takes(count))
        return 0;
    // The body of a held 401 waits in memory: it is shown only if the challenge gets default
    // handling. It still counts toward the maximum size.
    if (state.challengePending) {
        state.challengeBody.insert(state.challengeBody.end(), buffer, buffer + count);
        return count;
    }
    RefPtr<URLLoaderTask> protect(task);
    // Makes sure that the response comes before the first piece of data; it does nothing when the
    // response has already been reported.
    deliverTransferResponse(protect);
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(buffer), count);
    report(*task, [&](URLLoaderCallbacks& callbacks) {
        if (callbacks.didReceiveData)
            guarded([&] { callbacks.didReceiveData(bytes); });
    });
    return count;
}

int URLLoaderEngine::progressCallback(void* opaque, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded)
{
    auto* task = static_cast<URLLoaderTask*>(opaque);
    auto& state = task->state();
    // Curl calls this often, also when nothing has moved. Returning before lastActivity is touched
    // keeps a stalled upload able to time out.
    if (uploaded <= state.uploadReported)
        return 0;
    state.lastActivity = SteadyClock::now();
    // Curl gives running totals and the callback also wants the step: after 64000 reported bytes,
    // a total of 100000 gives a step of 36000.
    int64_t sent = uploaded - state.uploadReported;
    state.uploadReported = uploaded;
    int64_t expected = uploadTotal > 0 ? uploadTotal : static_cast<int64_t>(state.body.size());
    report(*task, [&](URLLoaderCallbacks& callbacks) {
        if (callbacks.didSendBodyData)
            guarded([&] { callbacks.didSendBodyData(sent, uploaded, expected); });
    });
    // Any nonzero value would make curl abort the transfer.
    return 0;
}

void URLLoaderEngine::deliverTransferResponse(const RefPtr<URLLoaderTask>& task)
{
    auto& state = task->state();
    // Reached from the end of the headers, from the first body bytes and again when the transfer
    // finishes; the flag lets just the first call through.
    if (state.responseDelivered)
        return;
    state.responseDelivered = true;
    char* effectiveURL = nullptr;
    // Gives the URL after redirects. It is read from the easy handle, so this method has to run
    // before endTask frees it.
    curl().easyGetPointer(state.easy, CURLINFO_EFFECTIVE_URL, &effectiveURL);
    RefPtr<URL> url = effectiveURL ? URL::create(String(effectiveURL)) : nullptr;
    if (!url)
        url = state.request.url();
    int64_t length = -1;
    String contentType;
    for (const auto& [name, value] : state.headerFields) {
        if (name.equalsIgnoringCase("Content-Type")) {
            contentType = value;
        } else if (name.equalsIgnoringCase("Content-Length")) {
            std::string digits = value.utf8();
            // At most 18 digits, which always fit in 64 bits, so stoll cannot throw for a value
            // out of range. Anything else leaves the length at -1, unknown.
            if (!digits.empty() && digits.size() < 19 && std::all_of(digits.begin(), digits.end(), ::isdigit))
                length = std::stoll(digits);
        }
    }
    auto [mimeType, charset] = splitContentType(contentType);
    URLResponse response(url, mimeType, length, charset);
    response.setStatusCode(state.statusCode);
    response.setHeaderFields(state.headerFields);
    report(*task, [&](URLLoaderCallbacks& callbacks) {
        if (callbacks.didReceiveResponse)
            guarded([&] { callbacks.didReceiveResponse(response); });
    });
}

// Clears what belongs to one attempt before the load is sent again. The credential, its count and
// the challenged URL stay, because the next attempt depends on them, and the size count starts
// again from zero.
void URLLoaderEngine::resetTransferState(URLLoaderTask::State& state)
{
    state.responseDelivered = false;
    state.statusCode = 0;
    state.headerFields.clear();
    state.challengePending = false;
    state.challengeBody.clear();
    state.uploadReported = 0;
    state.received = 0;
}

void URLLoaderEngine::answerChallenge(const RefPtr<URLLoaderTask>& task)
{
    auto& state = task->state();
    char* effectiveURL = nullptr;
    curl().easyGetPointer(state.easy, CURLINFO_EFFECTIVE_URL, &effectiveURL);
    RefPtr<URL> url = effectiveURL ? URL::create(String(effectiveURL)) : nullptr;
    if (!url)
        url = state.request.url();

    URLAuthenticationChallenge challenge;
    challenge.protectionSpace = URLProtectionSpace::forURL(*url);
    for (const auto& [name, value] : state.headerFields) {
        if (name.equalsIgnoringCase("WWW-Authenticate")) {
            // Only the first WWW-Authenticate field is offered to the callback, even when the
            // server lists several.
            std::tie(challenge.protectionSpace.authenticationMethod, challenge.protectionSpace.realm) = parseAuthenticate(value);
            break;
        }
    }
    // Credentials inside the request count as one failed try. With those and one answer already
    // given, the callback sees 2 and can tell that its last answer was refused.
    challenge.previousFailureCount = state.credentialsGiven + (state.request.user().isNull() ? 0 : 1);
    challenge.failureResponse = URLResponse(url, String(), -1, String());
    challenge.failureResponse.setStatusCode(state.statusCode);
    challenge.failureResponse.setHeaderFields(state.headerFields);

    URLChallengeAnswer answer;
    bool asked = report(*task, [&](URLLoaderCallbacks& callbacks) {
        guarded([&] { answer = callbacks.didReceiveAuthenticationChallenge(challenge); });
    });
    // Cancelled in the meantime. The cancel work is already posted, and it will end the task and
    // report.
    if (!asked)
        return;
    switch (answer.disposition) {
    case URLChallengeAnswer::Disposition::UseCredential:
        // The old handle goes before the new attempt, because startTransfer overwrites the state's
        // handle and header list. The order also matters below: the state is reset before the
        // transfer starts, not after.
        endTask(task);
        state.credential = answer;
        state.credentialScheme = challenge.protectionSpace.authenticationMethod;
        state.credentialsGiven += 1;
        state.challengedURL = url;
        resetTransferState(state);
        startTransfer(task);
        return;
    case URLChallengeAnswer::Disposition::CancelChallenge:
        endTask(task);
        fail(task, URLError::make(URLError::userCancelledAuthentication));
        return;
    case URLChallengeAnswer::Disposition::PerformDefaultHandling:
        break;
    }
    // The 401 answer as it came.
    state.challengePending = false;
    // Moved to a local first. The response then goes out ahead of the held bytes, and both come
    // before endTask, as the response still needs the easy handle.
    auto body = std::move(state.challengeBody);
    deliverTransferResponse(task);
    if (!body.empty()) {
        std::span<const uint8_t> bytes(body.data(), body.size());
        report(*task, [&](URLLoaderCallbacks& callbacks) {
            if (callbacks.didReceiveData)
                guarded([&] { callbacks.didReceiveData(bytes); });
        });
    }
    endTask(task);
    finish(task);
}

void URLLoaderEngine::finishTransfer(const RefPtr<URLLoaderTask>& task, CURLcode code)
{
    // Checked before the result code: refusing a piece makes curl report a write error, which
    // would otherwise come out as an unknown error.
    if (task->state().tooLarge) {
        endTask(task);
        fail(task, URLError::tooLarge(task->state().request.maximumResponseSize()));
        return;
    }
    if (code == CURLE_OK && task->state().challengePending) {
        answerChallenge(task);
        return;
    }
    if (code == CURLE_OK) {
        // Covers transfers whose response has not been reported yet, so that a finished load does
        // not end without one.
        deliverTransferResponse(task);
        endTask(task);
        finish(task);
        return;
    }
    endTask(task);
    fail(task, errorForCurlCode(code));
}

void URLLoaderEngine::protocolResponse(const RefPtr<URLLoaderTask>& task, const URLResponse& response)
{
    auto& state = task->state();
    // Reports are queued, so one can still arrive after the load timed out, failed or was
    // cancelled. The other protocol handlers make the same check.
    if (!state.active)
        return;
    state.lastActivity = SteadyClock::now();
    state.responseDelivered = true;
    report(*task, [&](URLLoaderCallbacks& callbacks) {
        if (callbacks.didReceiveResponse)
            guarded([&] { callbacks.didReceiveResponse(response); });
    });
}

void URLLoaderEngine::protocolData(const RefPtr<URLLoaderTask>& task, const std::vector<uint8_t>& bytes)
{
    auto& state = task->state();
    if (!state.active)
        return;
    state.lastActivity = SteadyClock::now();
    // The piece that crosses the limit is not passed on. endTask stops the protocol, and pieces
    // still in the queue are then ignored.
    if (!state.takes(bytes.size())) {
        endTask(task);
        fail(task, URLError::tooLarge(state.request.maximumResponseSize()));
        return;
    }
    report(*task, [&](URLLoaderCallbacks& callbacks) {
        if (callbacks.didReceiveData)
            guarded([&] { callbacks.didReceiveData(bytes); });
    });
}

void URLLoaderEngine::protocolFinished(const RefPtr<URLLoaderTask>& task)
{
    if (!task->state().active)
        return;
    endTask(task);
    finish(task);
}

void URLLoaderEngine::protocolFailed(const RefPtr<URLLoaderTask>& task, const URLError& error)
{
    if (!task->state().active)
        return;
    endTask(task);
    fail(task, error);
}

void URLLoaderEngine::cancel(const RefPtr<URLLoaderTask>& task)
{
    // Does nothing for a load that never became active, such as one cancelled before it began; the
    // cancelled error is still reported below.
    endTask(task);
    if (auto callbacks = takeForFinalReport(*task, true)) {
        if (callbacks->didFailWithError)
            guarded([&] { callbacks->didFailWithError(URLError::make(URLError::cancelled)); });
    }
}

void URLLoaderEngine::fail(const RefPtr<URLLoaderTask>& task, const URLError& error)
{
    // Yields nothing if cancel was called first, even when the load failed by itself, so the
    // caller gets the cancelled error and no second report.
    if (auto callbacks = takeForFinalReport(*task, false)) {
        if (callbacks->didFailWithError)
            guarded([&] { callbacks->didFailWithError(error); });
    }
}

void URLLoaderEngine::finish(const RefPtr<URLLoaderTask>& task)
{
    if (auto callbacks = takeForFinalReport(*task, false)) {
        if (callbacks->didFinishLoading)
            guarded([&] { callbacks->didFinishLoading(); });
    }
}

// Releases what the load holds on the engine's thread without reporting anything. Callers follow
// it with a final report or a new attempt. A second call returns early, so the paths to the end of
// a load need not know of each other.
void URLLoaderEngine::endTask(const RefPtr<URLLoaderTask>& task)
{
    auto& state = task->state();
    if (!state.active)
        return;
    state.active = false;
    // This may drop the engine's only reference to the task, so callers must pass a reference of
    // their own, not an element of m_active.
    std::erase(m_active, task);
    if (state.easy) {
        // Curl wants a handle taken out of its multi handle before cleanup, and the header list
        // must live as long as the handle that uses it.
        curl().multiRemoveHandle(m_multi, state.easy);
        curl().easyCleanup(state.easy);
        state.easy = nullptr;
        curl().slistFreeAll(state.headerList);
        state.headerList = nullptr;
    }
    if (state.protocol) {
        guarded([&] { state.protocol->stopLoading(); });
        state.protocol.reset();
    }
}

void URLLoaderEngine::checkTimeouts()
{
    auto now = SteadyClock::now();
    // Collected first because endTask erases from m_active, which would break the loop over it.
    std::vector<RefPtr<URLLoaderTask>> expired;
    for (const auto& task : m_active) {
        auto idle = std::chrono::duration<double>(now - task->state().lastActivity).count();
        if (idle > effectiveTimeout(task->state().request))
            expired.push_back(task);
    }
    for (const auto& task : expired) {
        endTask(task);
        fail(task, URLError::make(URLError::timedOut));
    }
}

void URLLoaderEngine::runOnce(std::chrono::milliseconds maxWait, const URLLoaderTask* awaited)
{
    std::deque<std::function<void()>> work;
    {
        std::lock_guard lock(m_inboxMutex);
        // Swapped out so that the items run without the lock. An item can then post more work,
        // which waits in the inbox for the next round.
        work.swap(m_inbox);
    }
    for (auto& item : work)
        item();

    if (CURLM* multi = m_multi.load()) {
        int running = 0;
        curl().multiPerform(multi, &running);
        int remaining = 0;
        while (CURLMsg* message = curl().multiInfoRead(multi, &remaining)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            URLLoaderTask* task = nullptr;
            curl().easyGetPointer(message->easy_handle, CURLINFO_PRIVATE, &task);
            // Copied before finishTransfer, which removes the handle and with it makes the message
            // invalid. The new reference below keeps the task alive once it leaves m_active.
            CURLcode code = message->data.result;
            if (task)
                finishTransfer(RefPtr<URLLoaderTask>(task), code);
        }
    }
    checkTimeouts();
    // Without this a synchronous load that has just ended would sit through one more wait before
    // returning.
    if (awaited && awaited->isFinished())
        return;

    auto wait = maxWait;
    auto now = SteadyClock::now();
    for (const auto& task : m_active) {
        // Shortens the wait to the nearest timeout. The cast to milliseconds rounds down and the
        // extra one makes up for it: with 250.4 ms left the wait is 251, so the deadline has
        // passed on waking. An overdue load gives 0.
        auto deadline = task->state().lastActivity
            + std::chrono::duration_cast<SteadyClock::duration>(
                std::chrono::duration<double>(effectiveTimeout(task->state().request)));
        auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + std::chrono::milliseconds(1);
        wait = std::clamp(left, std::chrono::milliseconds(0), wait);
    }
    {
        // Callbacks may have posted work during this round, a cancel for example, and it should
        // not wait. This also covers work posted while curl was being started: it is either seen
        // here, or posted later, when m_multi is already set and can be woken.
        std::lock_guard lock(m_inboxMutex);
        if (!m_inbox.empty())
            wait = std::chrono::milliseconds(0);
    }
    waitForActivity(wait);
}

void URLLoaderEngine::shutdown()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_inboxMutex);
        // Queued work holds references to this engine, so an inbox left full would keep the engine
        // alive. It is destroyed after the lock is released, since freeing it can run other
        // destructors.
        dropped.swap(m_inbox);
    }
    dropped.clear();
    // A copy, because endTask changes m_active during the loop.
    auto active = m_active;
    for (const auto& task : active) {
        endTask(task);
        // The callbacks are taken and thrown away: loads still running at shutdown end without a
        // final report, but isFinished turns true for them.
        takeForFinalReport(*task, true);
    }
}

struct URLLoader::Worker {
    RefPtr<URLLoaderEngine> engine { make<URLLoaderEngine>() };
    std::atomic<bool> stopping { false };
    std::thread thread;
};

URLLoader& URLLoader::shared()
{
    static URLLoader loader;
    return loader;
}

URLLoader::URLLoader() : m_worker(std::make_unique<Worker>())
{
    // The thread gets a plain pointer to the worker, which is valid because the destructor joins
    // the thread before the worker is freed. Shutdown runs on this same thread, as the engine's
    // state requires.
    m_worker->thread = std::thread([worker = m_worker.get()] {
        pthread_setname_np(pthread_self(), "URLLoader");
        while (!worker->stopping)
            worker->engine->runOnce(std::chrono::milliseconds(1000));
        worker->engine->shutdown();
    });
}

URLLoader::~URLLoader()
{
    // The flag is set before the empty work is posted, so the engine wakes up and sees it instead
    // of waiting out its second.
    m_worker->stopping = true;
    m_worker->engine->post([] {});
    m_worker->thread.join();
}

RefPtr<URLLoaderTask> URLLoader::start(const URLRequest& request, URLLoaderCallbacks callbacks)
{
    auto state = std::make_unique<URLLoaderTask::State>();
    state->request = request;
    state->callbacks = std::move(callbacks);
    // Needed by cancel to reach the engine. The state is filled in completely before the work is
    // posted, since the load may begin on the other thread before start returns.
    state->engine = m_worker->engine;
    auto task = make<URLLoaderTask>(std::move(state));
    m_worker->engine->post([engine = m_worker->engine, task] { engine->begin(task); });
    return task;
}

URLLoadResult URLLoader::sendSynchronousRequest(const URLRequest& request)
{
    // Shared because the sink is a std::function, which may be copied; each copy must append to
    // the same bytes.
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    URLLoadResult result = sendSynchronousRequest(request, [bytes](std::span<const uint8_t> piece) {
        bytes->insert(bytes->end(), piece.begin(), piece.end());
        return true;
    });
    // After an error the part received so far is dropped, so a caller cannot take it for a whole
    // body.
    if (!result.error)
        result.data = Data::create(std::move(*bytes), false);
    return result;
}

URLLoadResult URLLoader::downloadToFile(const URLRequest& request, const String& path)
{
    std::string file = path.utf8();
    // O_EXCL makes the call fail if anything exists at the path, a symbolic link included, so no
    // file is overwritten and the unlink below removes one created here. Mode 0600 allows access
    // to the owner alone.
    int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        URLError error = URLError::make(URLError::unknown);
        error.message = format("Unable to write %@: %@", { path, String(std::strerror(errno)) });
        return { nullptr, std::nullopt, error };
    }
    int writeError = 0;
    URLLoadResult result = sendSynchronousRequest(request, [&](std::span<const uint8_t> piece) {
        // write may take less than it was given: if 60 of 100 bytes are taken, the loop goes on
        // with the other 40. An interrupted call is simply repeated.
        while (!piece.empty()) {
            ssize_t written = ::write(descriptor, piece.data(), piece.size());
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                // A return of zero sets no errno, so EIO stands in; otherwise the loop could go on
                // forever. Returning false cancels the load.
                writeError = written < 0 ? errno : EIO;
                return false;
            }
            piece = piece.subspan(static_cast<size_t>(written));
        }
        return true;
    });
    // Some file systems report a failed write only on close. An earlier error is kept, as it is
    // closer to the cause.
    if (::close(descriptor) != 0 && !writeError)
        writeError = errno;
    if (writeError) {
        // Replaces the cancelled error that stopping the load has produced, which would hide the
        // real reason.
        URLError error = URLError::make(URLError::unknown);
        error.message = format("Unable to write %@: %@", { path, String(std::strerror(writeError)) });
        result.error = error;
    }
    // Covers failed loads and failed writes alike, so a partial file is never left as if it were
    // complete.
    if (result.error)
        ::unlink(file.c_str());
    return result;
}

URLLoadResult URLLoader::sendSynchronousRequest(const URLRequest& request, std::function<bool(std::span<const uint8_t>)> sink)
{
    // A private engine driven by the calling thread: the callbacks run on that thread as well, and
    // the load does not wait for the shared loader, even when called from one of its callbacks.
    auto engine = make<URLLoaderEngine>();
    URLLoadResult result;
    // A plain pointer, since a counted reference inside the task's own callbacks would keep the
    // task alive. It is set before begin, the first point at which a callback can run.
    URLLoaderTask* running = nullptr;
    URLLoaderCallbacks callbacks;
    callbacks.didReceiveResponse = [&](const URLResponse& response) { result.response = response; };
    callbacks.didReceiveData = [&](std::span<const uint8_t> piece) {
        // Called with the report's lock held, which the recursive mutex allows. It sets the flag
        // and posts the cancellation; the next round of the loop below picks that up and ends the
        // load with the cancelled error.
        if (!sink(piece))
            running->cancel();
    };
    callbacks.didFailWithError = [&](const URLError& error) { result.error = error; };

    auto state = std::make_unique<URLLoaderTask::State>();
    state->request = request;
    state->callbacks = std::move(callbacks);
    state->engine = engine;
    auto task = make<URLLoaderTask>(std::move(state));
    running = task.get();
    engine->begin(task);
    // The loop is skipped if begin has already failed the load, for example for an unsupported
    // scheme. The final callback runs on this thread within runOnce, so the result is complete
    // when the loop ends.
    while (!task->isFinished())
        engine->runOnce(std::chrono::milliseconds(1000), task.get());
    // Clears work that was posted but no longer needed, whose references would otherwise keep the
    // engine alive.
    engine->shutdown();
    return result;
}

} // namespace Orvex
