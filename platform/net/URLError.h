#pragma once

#include "runtime/String.h"
#include <cstdint>

namespace Orvex {

// Why a load failed ("NSError" of the URL loading system): a domain, a code and a message. Loads that
// a server answered, whatever the status, are not errors.
struct URLError {
    static constexpr const char* urlErrorDomain = "NSURLErrorDomain";
    enum Code : int64_t {
        unknown = -1,
        cancelled = -999,
        badURL = -1000,
        timedOut = -1001,
        unsupportedURL = -1002,
        cannotFindHost = -1003,
        cannotConnectToHost = -1004,
        networkConnectionLost = -1005,
        httpTooManyRedirects = -1007,
        badServerResponse = -1011,
        userCancelledAuthentication = -1012,
        fileDoesNotExist = -1100,
        fileIsDirectory = -1101,
        noPermissionsToReadFile = -1102,
        dataLengthExceedsMaximum = -1103,
        secureConnectionFailed = -1200,
        serverCertificateUntrusted = -1202,
    };

    String domain;
    int64_t code { unknown };
    String message;

    // An error of the URL loading system with the platform's message for the code.
    static URLError make(int64_t code);
    // A body larger than the request's maximum response size, the limit named in the message.
    static URLError tooLarge(int64_t maximumSize);
    String localizedDescription() const { return message; }
    // "Error Domain=NSURLErrorDomain Code=-999 "cancelled""
    String description() const;
};

} // namespace Orvex
