#pragma once

#include "core/RefCounted.h"
#include "net/URLError.h"
#include "net/URLRequest.h"
#include "net/URLResponse.h"
#include <memory>
#include <span>

namespace Orvex {

// Where a protocol reports its load. Any thread may call; the reports reach the requester in order,
// on the loader's thread. Reports after the load ended (finished, failed or cancelled) are dropped.
class URLProtocolClient : public RefCounted<URLProtocolClient> {
public:
    virtual ~URLProtocolClient() = default;
    virtual void didReceiveResponse(const URLResponse&) = 0;
    virtual void didLoadData(std::span<const uint8_t>) = 0;
    virtual void didFinishLoading() = 0;
    virtual void didFailWithError(const URLError&) = 0;
};

// A custom URL protocol ("NSURLProtocol"): a class that tells which requests it serves
// (`canInitWithRequest`) and serves one request per instance. Registered classes are asked before the
// built-in ones, the most recently registered first. startLoading runs on the loader's thread;
// stopLoading follows when the load ends or is cancelled, on that thread too.
class URLProtocol {
public:
    URLProtocol(const URLRequest& request, RefPtr<URLProtocolClient> client)
        : m_request(request)
        , m_client(std::move(client))
    {
    }
    virtual ~URLProtocol() = default;
    URLProtocol(const URLProtocol&) = delete;
    URLProtocol& operator=(const URLProtocol&) = delete;

    const URLRequest& request() const { return m_request; }
    URLProtocolClient& client() const { return *m_client; }
    RefPtr<URLProtocolClient> clientRef() const { return m_client; }

    virtual void startLoading() = 0;
    virtual void stopLoading() { }

    // A registered protocol class: the request test and how to make an instance.
    struct Class {
        bool (*canInitWithRequest)(const URLRequest&);
        std::unique_ptr<URLProtocol> (*make)(const URLRequest&, RefPtr<URLProtocolClient>);
    };
    template<typename T> static Class classOf()
    {
        return { &T::canInitWithRequest,
            [](const URLRequest& request, RefPtr<URLProtocolClient> client) -> std::unique_ptr<URLProtocol> {
                return std::make_unique<T>(request, std::move(client));
            } };
    }

    // Registering a class twice keeps one registration, moved to the front.
    static void registerClass(const Class&);
    static void unregisterClass(const Class&);
    template<typename T> static void registerClass() { registerClass(classOf<T>()); }
    template<typename T> static void unregisterClass() { unregisterClass(classOf<T>()); }

    // An instance of the first registered class that accepts the request, else of a built-in one
    // ("file:" URLs); null when none does (HTTP goes to the network).
    static std::unique_ptr<URLProtocol> protocolForRequest(const URLRequest&, RefPtr<URLProtocolClient>);

private:
    URLRequest m_request;
    RefPtr<URLProtocolClient> m_client;
};

} // namespace Orvex
