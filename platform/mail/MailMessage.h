#pragma once

#include "runtime/Date.h"
#include "runtime/String.h"
#include <string>
#include <vector>

namespace Orvex {

// One file of a mail: its name as the recipient sees it, its MIME type and its bytes.
struct MailAttachment {
    String fileName;
    String mimeType;
    std::string bytes;
};

// A recipient: the address and the display name (null or empty for none).
struct MailAddress {
    String name;
    String address;
    bool operator==(const MailAddress&) const = default;
};

// A mail as a composer holds it.
struct MailMessage {
    std::vector<MailAddress> to;
    std::vector<MailAddress> cc;
    std::vector<MailAddress> bcc;
    String subject;
    String body;
    bool isHTML { false };
    std::vector<MailAttachment> attachments;

    // The message as an RFC 5322 document with CRLF line ends: the body alone, or a multipart/mixed
    // document of the body and the attachments, every part Base64-encoded and non-ASCII header text
    // written as RFC 2047 words (file names as RFC 2231 parameters).
    std::string rfc5322Text(Date date) const;
    // Writes it as a new "<UUID>.eml" file into the folder (made when missing); answers its path, or null
    // with the reason.
    String writeToFolder(const String& folder, Date date, String* error = nullptr) const;
};

} // namespace Orvex
