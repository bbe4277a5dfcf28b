#pragma once

#include "net/URLError.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Object.h"
#include <functional>
#include <mutex>

namespace Orvex {
class Data;
class RunLoop;
class URL;
class URLLoaderTask;
} // namespace Orvex
class KPAppStoreEntry;

// A client of the App Store search service for one request: a search by term (16 results at most) or a
// lookup of one app by its store identifier. The service's address is the setting `appStoreHost` (a host
// reached over https, or a base link; cleartext only to this machine). Term and identifier go into the
// request percent-encoded.
//
// Requests are sent from a thread that runs its run loop (the main thread); the answer comes back there
// through exactly one of the two callbacks. The answer is read as plain JSON: only the "results" array
// and the fields below are used.
class KPAppStoreService final : public Orvex::Object {
    ORVEX_OBJECT(KPAppStoreService, Orvex::Object)
public:
    using CompleteCallback = std::function<void(KPAppStoreService&)>;
    using ErrorCallback = std::function<void(const Orvex::URLError&)>;
    static constexpr int64_t searchLimit = 16;
    static constexpr double timeoutSeconds = 15;

    KPAppStoreService() = default;
    ~KPAppStoreService() override;
    static Orvex::RefPtr<KPAppStoreService> serviceWithTerm(const Orvex::String& term, CompleteCallback, ErrorCallback);
    void initWithTerm(const Orvex::String& term, CompleteCallback, ErrorCallback);

    const Orvex::String& term() const { return m_term; }
    void search();
    void lookup();
    // The request a search or lookup sends; null (with the reason) without a usable service address.
    Orvex::RefPtr<Orvex::URL> requestURL(bool lookup, Orvex::String* error) const;

    // The decoded answer, absent until a request finished with a JSON object.
    Orvex::RefPtr<Orvex::Dictionary> results() const;
    int64_t appCount() const;
    // Text fields in their text form (the numeric "trackId" as its decimal digits), or null.
    Orvex::String appNameForIndex(int64_t) const;
    Orvex::String appDescriptionForIndex(int64_t) const;
    Orvex::String appUIDFOrIndex(int64_t) const;
    Orvex::String appIconURLForIndex(int64_t) const;
    Orvex::String appStoreURLForIndex(int64_t) const;
    Orvex::String appSellerNameForIndex(int64_t) const;
    Orvex::RefPtr<Orvex::Array> appScreenShotUrlsForIndex(int64_t) const;
    Orvex::RefPtr<Orvex::Array> appIPadScreenShotUrlsForIndex(int64_t) const;
    Orvex::String appName() const { return appNameForIndex(0); }
    Orvex::String appDescription() const { return appDescriptionForIndex(0); }
    Orvex::String appUID() const { return appUIDFOrIndex(0); }
    Orvex::String appIconURL() const { return appIconURLForIndex(0); }
    Orvex::String appStoreURL() const { return appStoreURLForIndex(0); }
    Orvex::String appSellerName() const { return appSellerNameForIndex(0); }
    Orvex::RefPtr<Orvex::Array> appScreenShotUrls() const { return appScreenShotUrlsForIndex(0); }
    Orvex::RefPtr<Orvex::Array> appIPadScreenShotUrls() const { return appIPadScreenShotUrlsForIndex(0); }
    std::vector<Orvex::RefPtr<KPAppStoreEntry>> apps() const;

private:
    void send(bool lookup);
    void finished();
    void failed(const Orvex::URLError&);
    Orvex::Value field(int64_t index, const char* key) const;
    Orvex::String textField(int64_t index, const char* key) const;

    Orvex::String m_term;
    CompleteCallback m_completeCallback;
    ErrorCallback m_errorCallback;
    mutable std::mutex m_lock;
    Orvex::RefPtr<Orvex::Data> m_data;
    Orvex::RefPtr<Orvex::URLLoaderTask> m_connection;
    Orvex::RefPtr<Orvex::Dictionary> m_results;
};
