#pragma once

#include "modules/ModuleLoader.h"

namespace Orvex {

// What the domains module (libpsl with libidn2 and libunistring) offers; see modules/ModuleLoader.h.
struct DomainsModule {
    static constexpr ModuleLoader::Description description { "liborvex-domains.so", "orvexDomainsModule", 1,
        "Registrable domains" };

    int version { 0 };
    // How many labels the registrable domain of the lower-case host has by the public suffix list
    // ("example.co.uk" has three); 0 when the host is itself a public suffix; -1 when there is no list.
    int (*registrableLabelCount)(const char* host) { nullptr };
};

} // namespace Orvex
