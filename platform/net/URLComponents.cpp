/*
 * Edits a URL part by part, with m_parts as the only state and its text kept percent-encoded. The
 * plain getters and setters decode and encode on the way, except for scheme and port; the
 * percentEncoded ones pass the stored text through, and their setters check it against the
 * parser's grammar. Each setter looks at its own part alone, so parts can be set in any order, and
 * whether path and host fit together is judged when string() joins them. url() then has that text
 * parsed afresh.
 */
#include "net/URLComponents.h"

#include "net/URL.h"
#include "net/URLCharacterSet.h"
#include "text/UTF8.h"

namespace Orvex {

namespace {

// Null means either that the part is absent or that its escapes do not decode; the percentEncoded
// getter tells the two apart.
String decodedPart(const std::optional<std::string>& part)
{
    if (!part)
        return {};
    std::string bytes;
    if (!percentDecode(*part, bytes) || !UTF8::isValid(bytes))
        return {};
    return String(bytes);
}

// Null removes the part, while an empty text leaves it present but empty.
std::optional<std::string> encodedPart(const String& text, const URLCharacterSet& allowed)
{
    if (text.isNull())
        return std::nullopt;
    return percentEncode(text.utf8(), allowed);
}

String encodedText(const std::optional<std::string>& part)
{
    return part ? String(*part) : String();
}

// Sets an encoded part after checking it against the part's grammar; a null text removes the part.
bool setChecked(std::optional<std::string>& part, const String& text, bool (*isValid)(std::string_view))
{
    if (text.isNull()) {
        part.reset();
        return true;
    }
    if (!text.isASCII())
        return false;
    std::string utf8 = text.utf8();
    if (!isValid(utf8))
        return false;
    part = std::move(utf8);
    return true;
}

} // namespace

std::optional<URLComponents> URLComponents::fromString(const String& text)
{
    if (text.isNull() || !text.isASCII())
        return std::nullopt;
    auto parts = URLParser::parse(text.utf8());
    if (!parts)
        return std::nullopt;
    URLComponents components;
    components.m_parts = std::move(*parts);
    return components;
}

std::optional<URLComponents> URLComponents::fromURL(const URL& url)
{
    URLComponents components;
    // Copies the resolved parts, so the base is forgotten and edits do not reach the URL.
    components.m_parts = url.parts();
    return components;
}

String URLComponents::scheme() const
{
    return encodedText(m_parts.scheme);
}

bool URLComponents::setScheme(const String& scheme)
{
    return setChecked(m_parts.scheme, scheme, URLParser::isValidScheme);
}

String URLComponents::user() const
{
    return decodedPart(m_parts.user);
}

void URLComponents::setUser(const String& user)
{
    // The set leaves out ":", "@" and "/", so a name cannot spill into the neighbouring parts:
    // "a:b" is stored as "a%3Ab".
    m_parts.user = encodedPart(user, URLCharacterSet::urlUserAllowed());
}

String URLComponents::password() const
{
    return decodedPart(m_parts.password);
}

void URLComponents::setPassword(const String& password)
{
    m_parts.password = encodedPart(password, URLCharacterSet::urlPasswordAllowed());
}

String URLComponents::host() const
{
    if (m_parts.host && m_parts.host->starts_with('['))
        return String(m_parts.host->substr(1, m_parts.host->size() - 2));
    return decodedPart(m_parts.host);
}

void URLComponents::setHost(const String& host)
{
    // A ":" without an opening bracket marks a bare IPv6 address, so "::1" is stored as "[::1]";
    // unbracketed, its colons would read as the start of a port. A host already in brackets takes
    // the general way below, whose set keeps brackets and colons.
    if (!host.isNull() && host.contains(":") && !host.startsWith("[")) {
        m_parts.host = "[" + percentEncode(host.utf8(), URLCharacterSet::urlHostAllowed()) + "]";
        return;
    }
    m_parts.host = encodedPart(host, URLCharacterSet::urlHostAllowed());
}

std::optional<int32_t> URLComponents::port() const
{
    if (!m_parts.port)
        return std::nullopt;
    return std::stoi(*m_parts.port);
}

bool URLComponents::setPort(std::optional<int32_t> port)
{
    // A port outside 0 to 65535 is refused and the old one stays; no value at all removes the
    // port.
    if (port && (*port < 0 || *port > 65535))
        return false;
    m_parts.port = port ? std::optional<std::string>(std::to_string(*port)) : std::nullopt;
    return true;
}

String URLComponents::path() const
{
    // Unlike URL::path(), this keeps a trailing slash: "/a/" stays "/a/".
    return decodedPart(std::optional<std::string>(m_parts.path));
}

void URLComponents::setPath(const String& path)
{
    // The path is a plain string that cannot be absent, so null becomes the empty path.
    m_parts.path = path.isNull() ? std::string() : percentEncode(path.utf8(), URLCharacterSet::urlPathAllowed());
}

String URLComponents::query() const
{
    return decodedPart(m_parts.query);
}

void URLComponents::setQuery(const String& query)
{
    // Expects decoded text: "%" is encoded too, so "a%20b" would be stored as "a%2520b". Text that
    // already has escapes belongs in setPercentEncodedQuery().
    m_parts.query = encodedPart(query, URLCharacterSet::urlQueryAllowed());
}

String URLComponents::fragment() const
{
    return decodedPart(m_parts.fragment);
}

void URLComponents::setFragment(const String& fragment)
{
    m_parts.fragment = encodedPart(fragment, URLCharacterSet::urlFragmentAllowed());
}

String URLComponents::percentEncodedUser() const
{
    return encodedText(m_parts.user);
}

bool URLComponents::setPercentEncodedUser(const String& user)
{
    return setChecked(m_parts.user, user, URLParser::isValidUserInfoPart);
}

String URLComponents::percentEncodedPassword() const
{
    return encodedText(m_parts.password);
}

bool URLComponents::setPercentEncodedPassword(const String& password)
{
    return setChecked(m_parts.password, password, URLParser::isValidUserInfoPart);
}

String URLComponents::percentEncodedHost() const
{
    return encodedText(m_parts.host);
}

bool URLComponents::setPercentEncodedHost(const String& host)
{
    return setChecked(m_parts.host, host, URLParser::isValidHost);
}

String URLComponents::percentEncodedPath() const
{
    return String(m_parts.path);
}

bool URLComponents::setPercentEncodedPath(const String& path)
{
    // setChecked() works on an optional, which the path is not, so the check fills a temporary. A
    // null text passes and leaves it unset, which then becomes the empty path.
    std::optional<std::string> checked;
    if (!setChecked(checked, path, URLParser::isValidPath))
        return false;
    m_parts.path = checked.value_or(std::string());
    return true;
}

String URLComponents::percentEncodedQuery() const
{
    return encodedText(m_parts.query);
}

bool URLComponents::setPercentEncodedQuery(const String& query)
{
    return setChecked(m_parts.query, query, URLParser::isValidQuery);
}

String URLComponents::percentEncodedFragment() const
{
    return encodedText(m_parts.fragment);
}

bool URLComponents::setPercentEncodedFragment(const String& fragment)
{
    // The query check serves here because a fragment allows the same characters as a query.
    return setChecked(m_parts.fragment, fragment, URLParser::isValidQuery);
}

// Splits the encoded text first and decodes each piece afterwards, so an escaped "%26" in a value
// does not end the item. "a=1&b&c=x=y" gives a with "1", b with a null value, and c with "x=y". A
// query that is present but empty gives an empty list, not a missing one.
std::optional<std::vector<URLQueryItem>> URLComponents::queryItems() const
{
    if (!m_parts.query)
        return std::nullopt;
    std::vector<URLQueryItem> items;
    if (m_parts.query->empty())
        return items;
    std::string_view rest = *m_parts.query;
    while (true) {
        size_t ampersand = rest.find('&');
        // Without a further "&" the position is npos and the piece is all that is left; the loop
        // ends after storing it.
        std::string_view piece = rest.substr(0, ampersand);
        size_t equals = piece.find('=');
        URLQueryItem item;
        item.name = decodedPart(std::string(piece.substr(0, equals)));
        if (equals != std::string_view::npos)
            item.value = decodedPart(std::string(piece.substr(equals + 1)));
        items.push_back(std::move(item));
        if (ampersand == std::string_view::npos)
            break;
        rest.remove_prefix(ampersand + 1);
    }
    return items;
}

void URLComponents::setQueryItems(const std::optional<std::vector<URLQueryItem>>& items)
{
    if (!items) {
        m_parts.query.reset();
        return;
    }
    // queryItems() splits at the first "=", so one inside a name must be escaped while a value may
    // keep its own. The name "a=b" with the value "c&d=e" is written as "a%3Db=c%26d=e".
    static const URLCharacterSet nameAllowed = URLCharacterSet::urlQueryAllowed().removing("&=");
    static const URLCharacterSet valueAllowed = URLCharacterSet::urlQueryAllowed().removing("&");
    std::string query;
    for (size_t i = 0; i < items->size(); ++i) {
        const URLQueryItem& item = (*items)[i];
        if (i)
            query += '&';
        query += percentEncode(item.name.utf8(), nameAllowed);
        if (!item.value.isNull())
            query += "=" + percentEncode(item.value.utf8(), valueAllowed);
    }
    // An empty list ends up as an empty query rather than none, which queryItems() reads back as
    // an empty list.
    m_parts.query = std::move(query);
}

String URLComponents::string() const
{
    // Joined without a slash, the host "h" and the path "a" would read back as the host "ha".
    if (m_parts.hasAuthority() && !m_parts.path.empty() && !m_parts.path.starts_with('/'))
        return {};
    // Without a host, a path such as "//a/b" would read back as the host "a" with the path "/b".
    if (!m_parts.hasAuthority() && m_parts.path.starts_with("//"))
        return {};
    return String(m_parts.recompose());
}

RefPtr<URL> URLComponents::url() const
{
    String text = string();
    // Parsing can still refuse the joined text, so null may come from here as well as from
    // string().
    return text.isNull() ? nullptr : URL::create(text);
}

} // namespace Orvex
