/*
 * Derives the server identity of a link and compares such identities by scheme, host and port,
 * leaving realm and authentication method aside.
 */
#include "net/URLAuthenticationChallenge.h"

namespace Orvex {

bool URLProtectionSpace::receivesCredentialSecurely() const
{
    return protocol.equalsIgnoringCase("https") || authenticationMethod.equalsIgnoringCase("Digest");
}

bool URLProtectionSpace::isSameServer(const URLProtectionSpace& other) const
{
    return protocol.equalsIgnoringCase(other.protocol) && host.equalsIgnoringCase(other.host) && port == other.port;
}

URLProtectionSpace URLProtectionSpace::forURL(const URL& url)
{
    URLProtectionSpace space;
    space.protocol = url.scheme().lowercased();
    space.host = url.host().lowercased();
    // A port named in the link wins; otherwise https gives 443, http 80 and other schemes 0. The
    // exact comparisons rely on the lowercasing above.
    space.port = url.port().value_or(space.protocol == "https" ? 443 : space.protocol == "http" ? 80 : 0);
    return space;
}

} // namespace Orvex
