#pragma once

#include "net/URL.h"
#include "runtime/Data.h"
#include <utility>
#include <vector>

namespace Orvex {

// What to load ("NSMutableURLRequest"): the URL, the HTTP method, header fields, body, the time-out
// (seconds without progress before the load fails) and credentials offered when the server asks.
class URLRequest {
public:
    URLRequest() = default;
    explicit URLRequest(RefPtr<URL> url, double timeoutInterval = 60)
        : m_url(std::move(url))
        , m_timeoutInterval(timeoutInterval)
    {
    }

    RefPtr<URL> url() const { return m_url; }
    void setURL(RefPtr<URL> url) { m_url = std::move(url); }
    // Whether the text is an HTTP token (RFC 9110), as a method or a header name must be: no blank,
    // line break or separator that would change the request line.
    static bool isToken(const String&);

    String httpMethod() const { return m_httpMethod; }
    void setHTTPMethod(const String& method) { m_httpMethod = method.isEmpty() ? String("GET") : method; }
    double timeoutInterval() const { return m_timeoutInterval; }
    void setTimeoutInterval(double seconds) { m_timeoutInterval = seconds; }
    // The most body bytes the load takes, counted as delivered (decoded); past it the load fails with
    // `URLError::tooLarge`. 0 takes any size.
    int64_t maximumResponseSize() const { return m_maximumResponseSize; }
    void setMaximumResponseSize(int64_t bytes) { m_maximumResponseSize = bytes > 0 ? bytes : 0; }
    RefPtr<Data> httpBody() const { return m_httpBody; }
    void setHTTPBody(RefPtr<Data> body) { m_httpBody = std::move(body); }

    const std::vector<std::pair<String, String>>& allHTTPHeaderFields() const { return m_headerFields; }
    // The field's values joined by ","; names compare without regard to case. Null when absent.
    String valueForHTTPHeaderField(const String& field) const;
    // Replaces every value of the field (a null value removes it).
    void setValue(const String& value, const String& field);
    // Adds one more value of the field.
    void addValue(const String& value, const String& field);

    String user() const { return m_user; }
    String password() const { return m_password; }
    void setCredential(const String& user, const String& password)
    {
        m_user = user;
        m_password = password;
    }

private:
    RefPtr<URL> m_url;
    String m_httpMethod { "GET" };
    double m_timeoutInterval { 60 };
    int64_t m_maximumResponseSize { 0 };
    RefPtr<Data> m_httpBody;
    std::vector<std::pair<String, String>> m_headerFields;
    String m_user;
    String m_password;
};

} // namespace Orvex
