#pragma once

#include "runtime/String.h"

// The address of an outside service kept in a setting: a host, reached over https, or a base link.
// Cleartext http is accepted only to this machine, so that nothing leaves it unprotected.
namespace KPServiceAddress {

// The base link without trailing "/" ("https://host/path"); null for an empty setting, or one that is
// not such an address, with the reason in `error`: `unsetMessage` for an empty setting.
Orvex::String baseLink(const Orvex::String& setting, const Orvex::String& unsetMessage, Orvex::String* error);
bool isLoopbackHost(const Orvex::String& host);

} // namespace KPServiceAddress
