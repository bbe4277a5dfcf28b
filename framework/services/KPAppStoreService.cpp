/*
 * Sends one search or lookup to the App Store service and reads app details out of the JSON
 * answer. `send` builds the address, starts the loader and notes the run loop it was called on;
 * the loader's callbacks gather bytes under the lock and post the end of the request back to that
 * loop. There `finished` decodes the bytes and `failed` passes the error on. The getters by index
 * go through `field`, which copes with an absent or oddly shaped answer.
 */
#include "services/KPAppStoreService.h"

#include "loop/RunLoop.h"
#include "model/KPSettings.h"
#include "net/URL.h"
#include "net/URLCharacterSet.h"
#include "net/URLLoader.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "serialization/JSONReader.h"
#include "services/KPAppStoreEntry.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPAppStoreService)

namespace {

// Only letters, digits and "-._~" stay as they are: "&", "=", "+" or "#" in a term cannot add to the query.
const URLCharacterSet& appStoreQueryValueAllowed()
{
    // Built on first use and shared by later calls.
    static const URLCharacterSet set("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    return set;
}

// Cleartext http is accepted for these hosts only. The IPv6 loopback is listed with and without
// brackets, so either form of a parsed host matches.
bool isLoopbackAppStoreHost(const String& host)
{
    return host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]";
}

} // namespace

KPAppStoreService::~KPAppStoreService()
{
    // `finished` and `failed` clear the connection, so there is something to cancel only when
    // neither has run.
    if (m_connection)
        m_connection->cancel();
}

RefPtr<KPAppStoreService> KPAppStoreService::serviceWithTerm(
    const String& term, CompleteCallback complete, ErrorCallback error)
{
    auto service = make<KPAppStoreService>();
    service->initWithTerm(term, std::move(complete), std::move(error));
    return service;
}

void KPAppStoreService::initWithTerm(const String& term, CompleteCallback complete, ErrorCallback error)
{
    m_term = term;
    m_completeCallback = std::move(complete);
    m_errorCallback = std::move(error);
}

RefPtr<URL> KPAppStoreService::requestURL(bool lookup, String* error) const
{
    String base = KPSettings::getInstance().appStoreHost().trimmed();
    if (base.isEmpty()) {
        if (error)
            *error = "No App Store service is set";
        return nullptr;
    }
    // A bare host gets https, while a setting that names its scheme keeps it and is judged below.
    if (!base.contains("://"))
        base = "https://" + base;
    while (base.endsWith("/"))
        base = base.substring(0, base.length() - 1);
    auto parsed = URL::create(base);
    // The parsed form serves only for these checks; the request address is put together from the
    // text in `base`.
    bool secure = parsed && parsed->scheme().lowercased() == "https";
    bool local = parsed && parsed->scheme().lowercased() == "http" && isLoopbackAppStoreHost(parsed->host());
    if (!parsed || parsed->host().isEmpty() || (!secure && !local)) {
        if (error)
            *error = "The App Store service must be reached over https";
        return nullptr;
    }
    // A null term is sent as an empty one. A term such as "a&b c" becomes "a%26b%20c" and stays
    // one value of the query.
    String term = addingPercentEncoding(m_term.isNull() ? String::empty() : m_term, appStoreQueryValueAllowed());
    String path = lookup ? format("/lookup?id=%@&limit=1", { term })
                         : format("/search?term=%@&entity=software&limit=%d", { term, searchLimit });
    return URL::create(base + path);
}

void KPAppStoreService::search()
{
    send(false);
}

void KPAppStoreService::lookup()
{
    send(true);
}

// Bytes are appended to `m_data` and it is never reset, so a service object is good for one
// request. The callbacks hold a reference to the service, which keeps it alive until the loader
// lets them go, even if the caller drops it.
void KPAppStoreService::send(bool lookup)
{
    String reason;
    RefPtr<URL> url = requestURL(lookup, &reason);
    RunLoop* origin = &RunLoop::current();
    RefPtr<KPAppStoreService> protectedThis(this);
    if (!url) {
        URLError error = URLError::make(URLError::badURL);
        error.message = reason;
        // Posted rather than called directly, so the error callback never runs inside `search` or
        // `lookup`, just as with a failure of the network.
        origin->post([protectedThis, error] { protectedThis->failed(error); });
        return;
    }
    URLRequest request(url, timeoutSeconds);
    // The request carries no body; term and limit travel in the query of the address.
    request.setHTTPMethod("POST");
    request.setValue("text/plain;charset=UTF-8", "Content-Type");
    URLLoaderCallbacks callbacks;
    // Bytes are gathered right where the loader delivers them, not on the origin loop, hence the
    // lock.
    callbacks.didReceiveData = [protectedThis](std::span<const uint8_t> bytes) {
        std::lock_guard lock(protectedThis->m_lock);
        if (!protectedThis->m_data)
            protectedThis->m_data = Data::create();
        protectedThis->m_data->append(bytes);
    };
    callbacks.didFinishLoading
        = [protectedThis, origin] { origin->post([protectedThis] { protectedThis->finished(); }); };
    callbacks.didFailWithError = [protectedThis, origin](const URLError& error) {
        origin->post([protectedThis, error] { protectedThis->failed(error); });
    };
    auto connection = URLLoader::shared().start(request, std::move(callbacks));
    // The end of the request is only posted to this thread's loop, so `finished` or `failed`
    // cannot clear the connection before it is stored here.
    std::lock_guard lock(m_lock);
    m_connection = connection;
}

void KPAppStoreService::finished()
{
    RefPtr<Data> data;
    {
        std::lock_guard lock(m_lock);
        data = m_data;
        m_connection = nullptr;
    }
    SerializationError error;
    // Without a single received byte there is no data object, and the answer is treated like one
    // that cannot be read.
    Value decoded = data ? JSONReader::read(*data, &error) : Value();
    if (auto* answer = decoded.asDictionary()) {
        std::lock_guard lock(m_lock);
        m_results = answer;
    } else {
        Log::write("The App Store answer is not a JSON object: %@", { data ? error.description() : String("no data") });
    }
    // Called even when the answer was no JSON object; `results` is then null and `appCount` 0,
    // which the callback has to check. The lock is free at this point because the callback will
    // read through getters that take it.
    if (m_completeCallback)
        m_completeCallback(*this);
}

void KPAppStoreService::failed(const URLError& error)
{
    {
        std::lock_guard lock(m_lock);
        // Cleared in a scope of its own, so that the error callback runs without the lock.
        m_connection = nullptr;
    }
    if (m_errorCallback)
        m_errorCallback(error);
}

RefPtr<Dictionary> KPAppStoreService::results() const
{
    std::lock_guard lock(m_lock);
    return m_results;
}

int64_t KPAppStoreService::appCount() const
{
    auto answer = results();
    // Without an answer, or when "results" is no array, the count is 0 rather than an error.
    auto* list = answer ? answer->get("results").asArray() : nullptr;
    return list ? static_cast<int64_t>(list->count()) : 0;
}

Value KPAppStoreService::field(int64_t index, const char* key) const
{
    auto answer = results();
    auto* list = answer ? answer->get("results").asArray() : nullptr;
    // With 3 apps the indexes 0 to 2 are valid; others, negative ones included, give a null value.
    // That lets the getters for index 0 work on an empty answer.
    if (!list || index < 0 || index >= static_cast<int64_t>(list->count()))
        return {};
    auto* app = list->at(static_cast<size_t>(index)).asDictionary();
    return app ? app->get(key) : Value();
}

String KPAppStoreService::textField(int64_t index, const char* key) const
{
    Value value = field(index, key);
    if (value.isString())
        return value.string();
    return value.isNumber() ? value.description() : String();
}

String KPAppStoreService::appNameForIndex(int64_t index) const
{
    return textField(index, "trackName");
}

String KPAppStoreService::appDescriptionForIndex(int64_t index) const
{
    return textField(index, "description");
}

String KPAppStoreService::appUIDFOrIndex(int64_t index) const
{
    // The identifier arrives as a number, and `textField` turns it into the text that a lookup
    // takes as its term.
    return textField(index, "trackId");
}

String KPAppStoreService::appIconURLForIndex(int64_t index) const
{
    return textField(index, "artworkUrl512");
}

String KPAppStoreService::appStoreURLForIndex(int64_t index) const
{
    return textField(index, "trackViewUrl");
}

String KPAppStoreService::appSellerNameForIndex(int64_t index) const
{
    return textField(index, "sellerName");
}

RefPtr<Array> KPAppStoreService::appScreenShotUrlsForIndex(int64_t index) const
{
    return field(index, "screenshotUrls").asRef<Array>();
}

RefPtr<Array> KPAppStoreService::appIPadScreenShotUrlsForIndex(int64_t index) const
{
    return field(index, "ipadScreenshotUrls").asRef<Array>();
}

std::vector<RefPtr<KPAppStoreEntry>> KPAppStoreService::apps() const
{
    std::vector<RefPtr<KPAppStoreEntry>> entries;
    // An element that is no object still yields an entry, with null fields, so positions here
    // match the indexes of the getters. The store page link is not carried over; it has to be read
    // with `appStoreURLForIndex`.
    for (int64_t index = 0; index < appCount(); ++index) {
        entries.push_back(KPAppStoreEntry::entryWithAppUUID(appUIDFOrIndex(index), appNameForIndex(index),
            appDescriptionForIndex(index), appIconURLForIndex(index), appScreenShotUrlsForIndex(index),
            appIPadScreenShotUrlsForIndex(index), appSellerNameForIndex(index)));
    }
    return entries;
}
