/*
 * Sends one block of bytes to a file server as a single curl transfer. The name and the scheme are
 * checked before the network module is loaded; then the URL is built, the options are set on a
 * fresh handle and a read callback hands the bytes over piece by piece. Refusals and failures
 * leave through one helper that fills in the reason.
 */
#include "net/FileUpload.h"

#include "net/NetModule.h"
#include "net/URLCharacterSet.h"
#include "text/FileNameSanitizer.h"
#include <algorithm>
#include <cstring>

namespace Orvex {

namespace {

struct UploadSource {
    const uint8_t* bytes;
    size_t remaining;
};

// Copies as much as fits in curl's buffer and moves the source on. With 100 bytes to send and room
// for 64, the calls answer 64, then 36, then 0, which tells curl that the data is over.
size_t readUploadBytes(char* buffer, size_t size, size_t count, void* user)
{
    auto* source = static_cast<UploadSource*>(user);
    size_t taken = std::min(size * count, source->remaining);
    std::memcpy(buffer, source->bytes, taken);
    source->bytes += taken;
    source->remaining -= taken;
    return taken;
}

bool failUpload(String* error, const String& reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

bool FileUpload::upload(const FileUploadServer& server, const String& name, const Data& data, String* error)
{
    if (!FileNameSanitizer::isSafe(name))
        return failUpload(error, "The file name is not one plain name");
    String destination = server.destination;
    bool ftps = destination.startsWith("ftps://");
    bool sftp = destination.startsWith("sftp://");
    if (!ftps && !sftp)
        return failUpload(error, "Only ftps:// and sftp:// destinations are allowed");
    String reason;
    const NetModule* curl = loadModule<NetModule>(&reason);
    if (!curl)
        return failUpload(error, reason);
    // Explicit TLS: the session starts as FTP and must switch to TLS before the login.
    std::string url = ftps ? "ftp://" + destination.substring(7).utf8() : destination.utf8();
    if (url.empty() || url.back() != '/')
        url += '/';
    url += percentEncode(name.utf8(), URLCharacterSet::urlPathAllowed());

    CURL* handle = curl->easyInit();
    if (!handle)
        return failUpload(error, "The transfer could not start");
    UploadSource source { data.bytes(), data.length() };
    std::string user = server.user.utf8();
    std::string password = server.password.utf8();
    std::string authority = server.certificateAuthorityFile.isNull() ? std::string() : server.certificateAuthorityFile.utf8();
    char message[CURL_ERROR_SIZE] = {};
    curl->easySetPointer(handle, CURLOPT_URL, url.c_str());
    curl->easySetLong(handle, CURLOPT_UPLOAD, 1L);
    curl->easySetCallback(handle, CURLOPT_READFUNCTION, readUploadBytes);
    // Curl keeps this pointer and the error buffer's rather than copies, so both locals must
    // outlive the transfer.
    curl->easySetPointer(handle, CURLOPT_READDATA, &source);
    curl->easySetLong(handle, CURLOPT_INFILESIZE_LARGE, static_cast<long>(data.length()));
    curl->easySetPointer(handle, CURLOPT_USERNAME, user.c_str());
    curl->easySetPointer(handle, CURLOPT_PASSWORD, password.c_str());
    curl->easySetPointer(handle, CURLOPT_ERRORBUFFER, message);
    curl->easySetLong(handle, CURLOPT_NOSIGNAL, 1L);
    curl->easySetLong(handle, CURLOPT_CONNECTTIMEOUT, 30L);
    // The scheme was rewritten above, so an ftps destination is "ftp" to curl; TLS comes from the
    // options that follow.
    curl->easySetPointer(handle, CURLOPT_PROTOCOLS_STR, sftp ? "sftp" : "ftp");
    if (ftps) {
        // Makes the transfer fail when the server refuses TLS, on the control or the data
        // connection, instead of going on in the clear.
        curl->easySetLong(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl->easySetLong(handle, CURLOPT_FTP_SSL_CCC, static_cast<long>(CURLFTPSSL_CCC_NONE));
    }
    if (!authority.empty())
        curl->easySetPointer(handle, CURLOPT_CAINFO, authority.c_str());
    CURLcode code = curl->easyPerform(handle);
    curl->easyCleanup(handle);
    // The error buffer may also hold a message of an attempt that was recovered from.
    if (code != CURLE_OK)
        return failUpload(error, String::fromUTF8(std::string(curl->easyStrerror(code)) + (*message ? std::string(": ") + message : std::string())));
    return true;
}

} // namespace Orvex
