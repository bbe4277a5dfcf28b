// The network module: the one place that links libcurl (net/NetModule.h).
#include "net/NetModule.h"

// Publishes libcurl's functions as one table of function pointers, so that a caller can use curl
// through the table without linking to it. The entries pass their arguments straight on and return
// curl's own result codes, so curl's rules on call order, threads and ownership hold for the
// caller unchanged. The table is static and is not to be freed.
extern "C" __attribute__((visibility("default"))) const Orvex::NetModule* orvexNetModule()
{
    using Orvex::NetModule;
    // Filled by position, so the entries must keep the order of NetModule's fields. The lambdas
    // capture nothing, which lets them convert to plain function pointers.
    static const NetModule module {
        NetModule::description.version,
        [](long flags) { return curl_global_init(flags); },
        [] { return curl_multi_init(); },
        [](CURLM* multi, CURLMoption option, long value) { return curl_multi_setopt(multi, option, value); },
        [](CURLM* multi) { return curl_multi_cleanup(multi); },
        [](CURLM* multi) { return curl_multi_wakeup(multi); },
        [](CURLM* multi, int timeout) { return curl_multi_poll(multi, nullptr, 0, timeout, nullptr); },
        [](CURLM* multi, int* running) { return curl_multi_perform(multi, running); },
        [](CURLM* multi, int* remaining) { return curl_multi_info_read(multi, remaining); },
        [](CURLM* multi, CURL* easy) { return curl_multi_add_handle(multi, easy); },
        [](CURLM* multi, CURL* easy) { return curl_multi_remove_handle(multi, easy); },
        [] { return curl_easy_init(); },
        [](CURL* easy) { curl_easy_cleanup(easy); },
        [](CURL* easy, CURLoption option, long value) { return curl_easy_setopt(easy, option, value); },
        [](CURL* easy, CURLoption option, const void* value) { return curl_easy_setopt(easy, option, value); },
        [](CURL* easy, CURLoption option, NetModule::TransferCallback value) {
            // curl_easy_setopt is variadic and checks no types, so separate entries for long,
            // pointer and callback make sure it receives the type it will read.
            return curl_easy_setopt(easy, option, value);
        },
        [](CURL* easy, CURLoption option, NetModule::ProgressCallback value) {
            return curl_easy_setopt(easy, option, value);
        },
        [](CURL* easy, CURLINFO info, void* pointer) { return curl_easy_getinfo(easy, info, pointer); },
        [](curl_slist* list, const char* line) { return curl_slist_append(list, line); },
        [](curl_slist* list) { curl_slist_free_all(list); },
        [](CURL* easy) { return curl_easy_perform(easy); },
        [](CURLcode code) { return curl_easy_strerror(code); },
    };
    return &module;
}
