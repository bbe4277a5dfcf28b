#pragma once

#include "core/RefCounted.h"
#include "net/URLAuthenticationChallenge.h"
#include "net/URLError.h"
#include "net/URLRequest.h"
#include "net/URLResponse.h"
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace Orvex {

// What an asynchronous load reports, on the loader's thread: the progress of the body it sends, the
// response, then the bytes in pieces, then exactly one of finish or fail. A load that the server answered
// finishes, whatever its status.
//
// A 401 answer that names an authentication scheme is a challenge: without didReceiveAuthenticationChallenge
// it is delivered as any answer; with it the callback decides (URLChallengeAnswer), and a credential sends
// the load again, to the link that asked, with that credential only for that server.
struct URLLoaderCallbacks {
    std::function<void(const URLResponse&)> didReceiveResponse;
    std::function<void(std::span<const uint8_t>)> didReceiveData;
    std::function<void()> didFinishLoading;
    std::function<void(const URLError&)> didFailWithError;
    // Bytes of the body sent since the last report, in all, and the body's size.
    std::function<void(int64_t bytesSent, int64_t totalBytesSent, int64_t totalBytesExpected)> didSendBodyData;
    std::function<URLChallengeAnswer(const URLAuthenticationChallenge&)> didReceiveAuthenticationChallenge;
};

// The outcome of a synchronous load: the bytes and the response, or the error (and no bytes).
struct URLLoadResult {
    RefPtr<Data> data;
    std::optional<URLResponse> response;
    std::optional<URLError> error;
};

class URLLoaderEngine;

// One running asynchronous load ("NSURLConnection").
class URLLoaderTask final : public RefCounted<URLLoaderTask> {
public:
    ~URLLoaderTask();
    const URLRequest& request() const;
    // Stops the load; unless it had already ended, it then fails with code -999 ("cancelled") and
    // reports nothing else. Once cancel returns no other report starts; a report of this load that is
    // running on the loader's thread is waited for, so cancel from a callback of this load is fine.
    void cancel();
    bool isFinished() const;

    struct State;
    explicit URLLoaderTask(std::unique_ptr<State>);
    State& state() const { return *m_state; }

private:
    std::unique_ptr<State> m_state;
};

// The URL loading system: HTTP and HTTPS through libcurl, "file:" URLs from disk, and the registered
// custom protocols (URLProtocol). Asynchronous loads share one loader thread; a time-out fails a load
// that makes no progress for that many seconds with -1001. Redirects are followed (HTTP only).
class URLLoader final {
public:
    static URLLoader& shared();
    ~URLLoader();

    // Loads on the calling thread and waits for the end ("sendSynchronousRequest:returningResponse:error:").
    static URLLoadResult sendSynchronousRequest(const URLRequest&);
    // The same, the body written piece by piece into a new file at `path` (never over one that
    // exists) instead of memory: the result holds no data. A failed load removes the file.
    static URLLoadResult downloadToFile(const URLRequest&, const String& path);
    RefPtr<URLLoaderTask> start(const URLRequest&, URLLoaderCallbacks);

private:
    URLLoader();
    // A synchronous load whose body pieces go to `sink`; a sink that answers false cancels the load.
    static URLLoadResult sendSynchronousRequest(const URLRequest&, std::function<bool(std::span<const uint8_t>)> sink);
    struct Worker;
    std::unique_ptr<Worker> m_worker;
};

} // namespace Orvex
