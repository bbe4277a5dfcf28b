// The domains module: the one place that speaks to libpsl and, through it, to libidn2 and libunistring
// (net/DomainsModule.h).
#include "net/DomainsModule.h"

#include <libpsl.h>

namespace Orvex {

namespace {

const psl_ctx_t* publicSuffixList()
{
    // Loaded once and only read afterwards. The system's list is current; the built-in one is the fallback.
    static const psl_ctx_t* list = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return list;
}

int registrableLabelCount(const char* host)
{
    const psl_ctx_t* list = publicSuffixList();
    if (!list)
        return -1;
    const char* registrable = psl_registrable_domain(list, host);
    if (!registrable)
        return 0;
    int labels = 1;
    for (const char* p = registrable; *p; ++p)
        labels += *p == '.';
    return labels;
}

} // namespace

} // namespace Orvex

extern "C" __attribute__((visibility("default"))) const Orvex::DomainsModule* orvexDomainsModule()
{
    static const Orvex::DomainsModule module { Orvex::DomainsModule::description.version,
        Orvex::registrableLabelCount };
    return &module;
}
