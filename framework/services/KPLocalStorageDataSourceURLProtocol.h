#pragma once

#include "net/URLProtocol.h"

// Serves "lfile:" links from local storage, so that the platform's loaders (web views, downloads) load
// stored files by their links. An executable that wants such links loaded registers it
// (`URLProtocol::registerClass<KPLocalStorageDataSourceURLProtocol>()`).
class KPLocalStorageDataSourceURLProtocol final : public Orvex::URLProtocol {
public:
    static constexpr const char* fileNotFoundDomain = "localStorage.fileNotFound";

    using URLProtocol::URLProtocol;

    // Links of the scheme "lfile", in any case.
    static bool canInitWithRequest(const Orvex::URLRequest&);
    static Orvex::URLRequest canonicalRequestForRequest(const Orvex::URLRequest& request) { return request; }

    // The link is percent-decoded, so "lfile:/My%20File.txt" and "lfile:My%20File.txt" both name
    // "My File.txt" ("+" stays "+"). The bytes come in one piece with the MIME type of the name; a
    // missing file fails with the domain "localStorage.fileNotFound" and code -1.
    void startLoading() override;
    void stopLoading() override { }
};
