#pragma once

#include "net/URLParser.h"
#include "runtime/String.h"
#include <optional>
#include <vector>

namespace Orvex {

class URL;

// One entry of a query: "name=value", or "name" alone when the value is null.
struct URLQueryItem {
    String name;
    String value;
    friend bool operator==(const URLQueryItem&, const URLQueryItem&) = default;
};

// The parts of a URL taken apart for editing ("NSURLComponents"). Each part comes decoded (null when
// its escapes do not decode) and percent-encoded as written. Setting a decoded part encodes what the
// part cannot hold with the platform's standard set (a query keeps "&", "=", "+", "/" and "?");
// setting an encoded part checks it and answers false, changing nothing, when it is not valid there.
class URLComponents {
public:
    URLComponents() = default;
    // Null when the text is not a URL the parser accepts.
    static std::optional<URLComponents> fromString(const String&);
    // The parts of the URL's absolute form.
    static std::optional<URLComponents> fromURL(const URL&);

    String scheme() const;
    bool setScheme(const String&);

    String user() const;
    void setUser(const String&);
    String password() const;
    void setPassword(const String&);
    // An IPv6 address comes without its brackets and gets them back when set.
    String host() const;
    void setHost(const String&);
    std::optional<int32_t> port() const;
    bool setPort(std::optional<int32_t>);
    String path() const;
    void setPath(const String&);
    String query() const;
    void setQuery(const String&);
    String fragment() const;
    void setFragment(const String&);

    String percentEncodedUser() const;
    bool setPercentEncodedUser(const String&);
    String percentEncodedPassword() const;
    bool setPercentEncodedPassword(const String&);
    String percentEncodedHost() const;
    bool setPercentEncodedHost(const String&);
    String percentEncodedPath() const;
    bool setPercentEncodedPath(const String&);
    String percentEncodedQuery() const;
    bool setPercentEncodedQuery(const String&);
    String percentEncodedFragment() const;
    bool setPercentEncodedFragment(const String&);

    // The query as decoded items in their order; null without a query. Setting encodes each name and
    // value for the query, "&" (and "=" in names) included so that they survive the round trip; a
    // null list removes the query.
    std::optional<std::vector<URLQueryItem>> queryItems() const;
    void setQueryItems(const std::optional<std::vector<URLQueryItem>>&);

    // The text of the parts; null when they cannot form a URL (a path not starting with "/" after a
    // host, or starting with "//" without one).
    String string() const;
    RefPtr<URL> url() const;

private:
    URLParts m_parts;
};

} // namespace Orvex
