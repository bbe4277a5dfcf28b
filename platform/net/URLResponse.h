#pragma once

#include "net/URL.h"
#include <utility>
#include <vector>

namespace Orvex {

// What a load answered before its bytes ("NSURLResponse", "NSHTTPURLResponse" when it has a status).
class URLResponse {
public:
    URLResponse() = default;
    URLResponse(RefPtr<URL> url, String mimeType, int64_t expectedContentLength, String textEncodingName)
        : m_url(std::move(url))
        , m_mimeType(std::move(mimeType))
        , m_expectedContentLength(expectedContentLength)
        , m_textEncodingName(std::move(textEncodingName))
    {
    }

    // The URL finally loaded (after redirects).
    RefPtr<URL> url() const { return m_url; }
    // Lower-case, without parameters; null when the server named none.
    String mimeType() const { return m_mimeType; }
    // -1 when unknown.
    int64_t expectedContentLength() const { return m_expectedContentLength; }
    String textEncodingName() const { return m_textEncodingName; }
    // The file name from a Content-Disposition header, else the URL's last path component, else "Unknown".
    String suggestedFilename() const;

    bool isHTTP() const { return m_statusCode > 0; }
    // The HTTP status code; 0 for loads that have none (files, custom protocols).
    int32_t statusCode() const { return m_statusCode; }
    const std::vector<std::pair<String, String>>& allHeaderFields() const { return m_headerFields; }
    // Names compare without regard to case; null when absent.
    String valueForHTTPHeaderField(const String& field) const;

    void setStatusCode(int32_t code) { m_statusCode = code; }
    void setHeaderFields(std::vector<std::pair<String, String>> fields) { m_headerFields = std::move(fields); }

private:
    RefPtr<URL> m_url;
    String m_mimeType;
    int64_t m_expectedContentLength { -1 };
    String m_textEncodingName;
    int32_t m_statusCode { 0 };
    std::vector<std::pair<String, String>> m_headerFields;
};

} // namespace Orvex
