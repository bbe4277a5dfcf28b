#pragma once

#include "net/URLResponse.h"
#include "runtime/String.h"
#include <cstdint>

namespace Orvex {

// Where a server asked for credentials ("NSURLProtectionSpace"): the scheme, host and port of the link
// that answered 401, the realm and the authentication scheme it named ("Basic", "Digest", …).
struct URLProtectionSpace {
    String protocol;
    String host;
    int32_t port { 0 };
    String realm;
    String authenticationMethod;

    // Whether a password given here travels encrypted: over https, or by a scheme that never sends it.
    bool receivesCredentialSecurely() const;
    bool isSameServer(const URLProtectionSpace&) const;
    // The server of a link (its scheme, host and port, the scheme's default port when it names none).
    static URLProtectionSpace forURL(const URL&);
};

// A server's demand for credentials ("NSURLAuthenticationChallenge"): where, how many credentials this
// load already gave that were refused, and the 401 answer itself.
struct URLAuthenticationChallenge {
    URLProtectionSpace protectionSpace;
    int32_t previousFailureCount { 0 };
    URLResponse failureResponse;
};

// How a challenge is answered: with a credential (the load is sent again with it), by going on without
// one (the 401 answer is delivered as it is), or by cancelling (the load fails with -1012).
struct URLChallengeAnswer {
    enum class Disposition : uint8_t { UseCredential, PerformDefaultHandling, CancelChallenge };
    Disposition disposition { Disposition::PerformDefaultHandling };
    String user;
    String password;

    static URLChallengeAnswer useCredential(String user, String password)
    {
        return { Disposition::UseCredential, std::move(user), std::move(password) };
    }
    static URLChallengeAnswer cancel() { return { Disposition::CancelChallenge, {}, {} }; }
};

} // namespace Orvex
