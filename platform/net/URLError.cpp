/*
 * Builds the error values that failed loads carry and turns them into text. One factory picks a
 * fixed message for a code, the other writes a size limit into the message, and both return a
 * plain value under the same domain, with nothing shared between calls. The printed form is put
 * together from those three fields when asked for.
 */
#include "net/URLError.h"

#include "runtime/Format.h"

namespace Orvex {

URLError URLError::make(int64_t code)
{
    const char* message;
    switch (code) {
    case cancelled:
        message = "cancelled";
        break;
    case badURL:
        message = "bad URL";
        break;
    case timedOut:
        message = "The request timed out.";
        break;
    case unsupportedURL:
        message = "unsupported URL";
        break;
    case cannotFindHost:
        message = "A server with the specified hostname could not be found.";
        break;
    case cannotConnectToHost:
        message = "Could not connect to the server.";
        break;
    case networkConnectionLost:
        message = "The network connection was lost.";
        break;
    case httpTooManyRedirects:
        message = "too many HTTP redirects";
        break;
    case badServerResponse:
        message = "bad server response";
        break;
    case userCancelledAuthentication:
        message = "The server asked for a password that was not given.";
        break;
    case fileDoesNotExist:
        message = "The requested URL was not found on this server.";
        break;
    case fileIsDirectory:
        message = "file is directory";
        break;
    case noPermissionsToReadFile:
        message = "You do not have permission to access the requested resource.";
        break;
    case dataLengthExceedsMaximum:
        message = "resource exceeds maximum size";
        break;
    case secureConnectionFailed:
        message = "An SSL error has occurred and a secure connection to the server cannot be made.";
        break;
    case serverCertificateUntrusted:
        message = "The certificate for this server is invalid.";
        break;
    // A code with no case of its own keeps its number in the result and only the text is generic:
    // make(-5) still prints as Code=-5.
    default:
        message = "unknown error";
        break;
    }
    return { urlErrorDomain, code, message };
}

URLError URLError::tooLarge(int64_t maximumSize)
{
    constexpr int64_t megabyte = 1024 * 1024;
    // Whole megabytes print as megabytes; other limits print in bytes, so that no rounding hides
    // the real limit. 5242880 gives "5 MB", while 1572864 (one and a half) gives "1572864 bytes".
    String limit = maximumSize >= megabyte && maximumSize % megabyte == 0
        ? format("%lld MB", { maximumSize / megabyte })
        : format("%lld bytes", { maximumSize });
    return { urlErrorDomain, dataLengthExceedsMaximum,
        format("The response is larger than the maximum response size (%@).", { limit }) };
}

String URLError::description() const
{
    return format("Error Domain=%@ Code=%lld \"%@\"", { domain, code, message });
}

} // namespace Orvex
