#pragma once

#include "modules/ModuleLoader.h"
#include <curl/curl.h>

namespace Orvex {

// What the network module offers: the calls of libcurl that the URL loader makes, so that only processes
// that load web links map curl and its TLS, HTTP/2 and Kerberos libraries; see modules/ModuleLoader.h.
struct NetModule {
    static constexpr ModuleLoader::Description description { "liborvex-net.so", "orvexNetModule", 3, "Web links" };

    using TransferCallback = size_t (*)(char*, size_t, size_t, void*);
    using ProgressCallback = int (*)(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    int version { 0 };
    CURLcode (*globalInit)(long flags) { nullptr };
    CURLM* (*multiInit)() { nullptr };
    CURLMcode (*multiSetLong)(CURLM*, CURLMoption, long) { nullptr };
    CURLMcode (*multiCleanup)(CURLM*) { nullptr };
    CURLMcode (*multiWakeup)(CURLM*) { nullptr };
    CURLMcode (*multiPoll)(CURLM*, int timeoutMilliseconds) { nullptr };
    CURLMcode (*multiPerform)(CURLM*, int* running) { nullptr };
    CURLMsg* (*multiInfoRead)(CURLM*, int* remaining) { nullptr };
    CURLMcode (*multiAddHandle)(CURLM*, CURL*) { nullptr };
    CURLMcode (*multiRemoveHandle)(CURLM*, CURL*) { nullptr };
    CURL* (*easyInit)() { nullptr };
    void (*easyCleanup)(CURL*) { nullptr };
    // Options of a number (curl_off_t is a long here too), of a pointer, of a transfer callback.
    CURLcode (*easySetLong)(CURL*, CURLoption, long) { nullptr };
    CURLcode (*easySetPointer)(CURL*, CURLoption, const void*) { nullptr };
    CURLcode (*easySetCallback)(CURL*, CURLoption, TransferCallback) { nullptr };
    CURLcode (*easySetProgressCallback)(CURL*, CURLoption, ProgressCallback) { nullptr };
    CURLcode (*easyGetPointer)(CURL*, CURLINFO, void* pointerToPointer) { nullptr };
    curl_slist* (*slistAppend)(curl_slist*, const char*) { nullptr };
    void (*slistFreeAll)(curl_slist*) { nullptr };
    // A whole transfer on the calling thread (the file upload), and the text of its outcome.
    CURLcode (*easyPerform)(CURL*) { nullptr };
    const char* (*easyStrerror)(CURLcode) { nullptr };
};

static_assert(sizeof(curl_off_t) == sizeof(long));

} // namespace Orvex
