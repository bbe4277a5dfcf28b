/*
 * Builds the text of a mail and saves it as an .eml file. rfc5322Text() writes the headers first,
 * then either the body alone or a multipart document; writeToFolder() stores that text under a new
 * name. The helpers each turn one kind of value into header or body text and deal with line breaks
 * and non-ASCII characters themselves, so the main method can simply join their results. Header
 * lines end with CRLF, and an empty line separates headers from content.
 */
#include "mail/MailMessage.h"

#include "crypto/Base64.h"
#include "crypto/UUID.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include <cctype>
#include <ctime>

namespace Orvex {

namespace {

// True for printable ASCII and tabs. CR, LF, other control characters and bytes from 0x7F up fail,
// which sends the text to an encoded form.
bool isPlainMailASCII(const std::string& text)
{
    for (unsigned char c : text) {
        if (c >= 0x7F || (c < 0x20 && c != '\t'))
            return false;
    }
    return true;
}

// An RFC 2047 encoded word per run of text, so that any UTF-8 reaches the header unharmed.
std::string mailEncodedWords(const std::string& text)
{
    std::string result;
    // Whole characters per word, at most 45 bytes (60 Base64 characters), to keep lines short.
    size_t start = 0;
    while (start < text.size()) {
        // 45 bytes make 60 Base64 characters; with the 12 characters around them a word has 72,
        // within RFC 2047's limit of 75.
        size_t end = std::min(text.size(), start + 45);
        // While the first byte left out is a UTF-8 continuation byte, the cut lies inside a
        // character and moves back. For 30 two-byte characters the cut at 45 moves to 44, giving
        // words of 22 and 8 characters.
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        // The break and space fold the header onto a new line; readers drop white space between
        // neighbouring encoded words, so the text joins up again.
        if (!result.empty())
            result += "\r\n ";
        result += "=?UTF-8?B?" + Base64::encode(std::string_view(text).substr(start, end - start)) + "?=";
        start = end;
    }
    return result;
}

// Line breaks become spaces before the test, so "a\nb" goes out as plain "a b" rather than as an
// encoded word that carries the break.
std::string mailUnstructuredHeader(const String& value)
{
    std::string text = value.isNull() ? std::string() : value.utf8();
    for (char& c : text) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return isPlainMailASCII(text) ? text : mailEncodedWords(text);
}

// Tells whether a display name may stand without quotes. Dots and commas are not in the set, so
// "Sales Team" passes while "Sales, North" has to be quoted.
bool isMailAtomText(const std::string& text)
{
    for (unsigned char c : text) {
        if (!(std::isalnum(c) || c == ' ' || std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) != std::string_view::npos))
            return false;
    }
    return true;
}

// Gives the bare mailbox when there is no name, else the name followed by the mailbox in angle
// brackets. The name takes one of three forms, and the non-ASCII test comes first because an
// encoded word is not recognised inside quotes.
std::string mailAddressText(const MailAddress& address)
{
    std::string mailbox = address.address.isNull() ? std::string() : address.address.trimmed().utf8();
    // No address holds a control character; a line break would start a header of its own.
    std::erase_if(mailbox, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    std::string name = address.name.isNull() ? std::string() : address.name.trimmed().utf8();
    for (char& c : name) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    if (name.empty())
        return mailbox;
    std::string display;
    if (!isPlainMailASCII(name)) {
        display = mailEncodedWords(name);
    } else if (isMailAtomText(name)) {
        display = name;
    } else {
        display = "\"";
        for (char c : name) {
            // Inside quotes, a quote or backslash of the name needs a backslash before it, or the
            // quoted text would end early or lose a character.
            if (c == '"' || c == '\\')
                display += '\\';
            display += c;
        }
        display += '"';
    }
    return display + " <" + mailbox + ">";
}

// Puts each further address on a line of its own; the leading space marks that line as a
// continuation of the same header.
std::string mailAddressHeader(const char* field, const std::vector<MailAddress>& addresses)
{
    std::string line = std::string(field) + ": ";
    bool first = true;
    for (const auto& address : addresses) {
        if (!first)
            line += ",\r\n ";
        first = false;
        line += mailAddressText(address);
    }
    return line + "\r\n";
}

// Uses UTC, which is why the offset is a fixed +0000, and its own English names, so the locale has
// no effect. Second 0 gives "Thu, 01 Jan 1970 00:00:00 +0000".
std::string mailDateHeader(Date date)
{
    time_t seconds = static_cast<time_t>(date.timeIntervalSince1970());
    struct tm parts;
    gmtime_r(&seconds, &parts);
    static const char* days[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static const char* months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[parts.tm_wday], parts.tm_mday,
        months[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

// Non-empty output ends with a line break, so that a boundary written after it starts on its own
// line. Empty input gives empty output.
std::string mailBase64Lines(std::string_view bytes)
{
    std::string encoded = Base64::encode(bytes, Base64::LineBreaks::Every76WithCRLF);
    if (!encoded.empty() && encoded.back() != '\n')
        encoded += "\r\n";
    return encoded;
}

// A MIME mailParameter: quoted when plain ASCII, else in RFC 2231's extended form.
std::string mailParameter(const char* key, const String& value)
{
    std::string text = value.utf8();
    if (isPlainMailASCII(text)) {
        std::string quoted;
        for (char c : text) {
            if (c == '"' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        return std::string(key) + "=\"" + quoted + "\"";
    }
    std::string encoded;
    static const char* hex = "0123456789ABCDEF";
    // The bytes are taken as unsigned so that the shift yields an index from 0 to 15: 0xC3 becomes
    // "%C3". The characters *, ' and % are escaped as well, since the extended form gives them a
    // meaning.
    for (unsigned char c : text) {
        if (std::isalnum(c) || std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return std::string(key) + "*=utf-8''" + encoded;
}

// Falls back to a generic type unless the text has a slash and no spaces, control characters,
// quotes or semicolons. Even "text/plain; charset=x" falls back, because the caller adds
// parameters of its own.
std::string mailMimeType(const String& type)
{
    std::string text = type.isNull() ? std::string() : type.utf8();
    bool usable = text.find('/') != std::string::npos;
    for (unsigned char c : text) {
        if (c <= ' ' || c >= 0x7F || c == ';' || c == '"')
            usable = false;
    }
    return usable ? text : "application/octet-stream";
}

} // namespace

std::string MailMessage::rfc5322Text(Date date) const
{
    std::string document;
    document += mailAddressHeader("To", to);
    if (!cc.empty())
        document += mailAddressHeader("Cc", cc);
    if (!bcc.empty())
        document += mailAddressHeader("Bcc", bcc);
    document += "Subject: " + mailUnstructuredHeader(subject) + "\r\n";
    document += "Date: " + mailDateHeader(date) + "\r\n";
    document += "Message-ID: <" + UUID::createString().utf8() + "@orvex.invalid>\r\n";
    document += "MIME-Version: 1.0\r\n";
    std::string bodyType = std::string(isHTML ? "text/html" : "text/plain") + "; charset=\"utf-8\"";
    std::string bodyText = body.isNull() ? std::string() : body.utf8();
    if (attachments.empty()) {
        document += "Content-Type: " + bodyType + "\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        document += mailBase64Lines(bodyText);
        return document;
    }
    // "=_" cannot occur in Base64 text, so no encoded part can contain the boundary, whatever its
    // bytes are.
    std::string boundary = "=_orvex_" + UUID::createString().utf8();
    document += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    document += "This is a multi-part message in MIME format.\r\n";
    document += "--" + boundary + "\r\nContent-Type: " + bodyType + "\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    document += mailBase64Lines(bodyText);
    for (const auto& attachment : attachments) {
        document += "--" + boundary + "\r\n";
        document += "Content-Type: " + mailMimeType(attachment.mimeType) + "; " + mailParameter("name", attachment.fileName) + "\r\n";
        document += "Content-Disposition: attachment; " + mailParameter("filename", attachment.fileName) + "\r\n";
        document += "Content-Transfer-Encoding: base64\r\n\r\n";
        document += mailBase64Lines(attachment.bytes);
    }
    // The two trailing hyphens mark the end of the last part; without them a reader would expect
    // another.
    document += "--" + boundary + "--\r\n";
    return document;
}

// Answers a null string when the folder cannot be made or the file cannot be written. The new UUID
// keeps mails in the same folder apart, and mode 0600 leaves the file to its owner.
String MailMessage::writeToFolder(const String& folder, Date date, String* error) const
{
    if (!FileSystem::isDirectory(folder) && !FileSystem::createDirectory(folder, error))
        return {};
    String path = Paths::join(folder, UUID::createString() + ".eml");
    if (!FileSystem::writeAtomically(path, rfc5322Text(date), 0600, error))
        return {};
    return path;
}

} // namespace Orvex
