#pragma once

#include "runtime/Data.h"
#include "runtime/String.h"

namespace Orvex {

// Uploads bytes under a file name to a folder of a file server, over FTP with TLS required ("ftps://",
// explicit TLS as RFC 4217 describes) or SFTP ("sftp://"). Plain FTP, which would send the password in
// the clear, is refused. Blocks the calling thread for the whole transfer.
struct FileUploadServer {
    // The folder: "ftps://host[:port]/path/" or "sftp://host[:port]/path/".
    String destination;
    String user;
    String password;
    // A CA bundle (PEM) that the server's certificate must chain to, for a server with a certificate of
    // its own; the system's trust store when null.
    String certificateAuthorityFile;
};

class FileUpload final {
public:
    FileUpload() = delete;

    // `name` must be one plain file name (FileNameSanitizer::isSafe); answers whether the server took
    // the file, else the reason in `error`.
    static bool upload(const FileUploadServer&, const String& name, const Data&, String* error = nullptr);
};

} // namespace Orvex
