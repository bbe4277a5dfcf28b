/*
 * Splits a URL text into parts, resolves a reference against a base and writes parts back as text.
 * parse cuts from the outside in: fragment, query, scheme, then authority, and what remains is the
 * path. The isValid functions decide which characters a part may hold, and a part that breaks its
 * rule makes parse return nullopt. Escapes are checked but not decoded, so recompose writes them
 * back as they stood. resolve works on parts that are already split, and the functions share no
 * state.
 */
#include "net/URLParser.h"

#include <algorithm>

namespace Orvex {

namespace {

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isUnreserved(char c)
{
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelimiter(char c)
{
    return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

// Checks a text made of single characters accepted by the predicate and %XX escapes.
template<typename Predicate> bool isValidEscaped(std::string_view text, Predicate allowed)
{
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: "%4" is refused because index 2 is past its
            // end, while "%41" passes with size 3.
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
                return false;
            // Steps over the two digits; the loop's own increment steps over the "%".
            i += 2;
        } else if (!allowed(c)) {
            return false;
        }
    }
    return true;
}

bool isPathCharacter(char c)
{
    return isUnreserved(c) || isSubDelimiter(c) || c == ':' || c == '@';
}

// Takes the text between the brackets, without them.
bool isValidIPLiteral(std::string_view inside)
{
    if (inside.empty())
        return false;
    if (inside[0] == 'v' || inside[0] == 'V') {
        // IPvFuture: "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
        size_t dot = inside.find('.');
        // A dot at index 2 or later leaves room for a digit after the "v", and something must
        // follow the dot: "v1.a" passes, "v.a" and "v1." do not.
        if (dot == std::string_view::npos || dot < 2 || dot + 1 >= inside.size())
            return false;
        if (!std::all_of(inside.begin() + 1, inside.begin() + dot, isHexDigit))
            return false;
        return std::all_of(inside.begin() + dot + 1, inside.end(),
            [](char c) { return isUnreserved(c) || isSubDelimiter(c) || c == ':'; });
    }
    // An IPv6 address, loosely: hex groups, colons and an optional dotted IPv4 tail, with one "::" at most.
    if (inside.find(':') == std::string_view::npos)
        return false;
    if (!std::all_of(inside.begin(), inside.end(), [](char c) { return isHexDigit(c) || c == ':' || c == '.'; }))
        return false;
    size_t doubleColon = inside.find("::");
    // The second search starts one character on, not two, so ":::" counts as two overlapping pairs
    // and is refused, as "1::2::3" is.
    return doubleColon == std::string_view::npos || inside.find("::", doubleColon + 1) == std::string_view::npos;
}

} // namespace

namespace URLParser {

bool isValidScheme(std::string_view scheme)
{
    if (scheme.empty() || !isAlpha(scheme[0]))
        return false;
    return std::all_of(scheme.begin(), scheme.end(),
        [](char c) { return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'; });
}

bool isValidUserInfoPart(std::string_view text)
{
    return isValidEscaped(text, [](char c) { return isUnreserved(c) || isSubDelimiter(c); });
}

bool isValidHost(std::string_view host)
{
    if (!host.empty() && host.front() == '[')
        return host.size() >= 2 && host.back() == ']' && isValidIPLiteral(host.substr(1, host.size() - 2));
    return isValidEscaped(host, [](char c) { return isUnreserved(c) || isSubDelimiter(c); });
}

bool isValidPort(std::string_view port)
{
    // Five digits at most keeps std::stoi far from overflow, and leading zeros count towards them:
    // "00080" passes, "000080" does not.
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), isDigit))
        return false;
    return std::stoi(std::string(port)) <= 65535;
}

bool isValidPath(std::string_view path)
{
    return isValidEscaped(path, [](char c) { return isPathCharacter(c) || c == '/'; });
}

bool isValidQuery(std::string_view query)
{
    return isValidEscaped(query, [](char c) { return isPathCharacter(c) || c == '/' || c == '?'; });
}

std::optional<URLParts> parse(std::string_view text)
{
    URLParts parts;
    std::string_view rest = text;

    // The fragment goes first because it may hold a "?" that starts no query: "a#b?c" has the
    // fragment "b?c". A second "#" lands inside the fragment, where isValidQuery refuses it.
    size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        std::string_view fragment = rest.substr(hash + 1);
        if (!isValidQuery(fragment))
            return std::nullopt;
        parts.fragment = std::string(fragment);
        rest = rest.substr(0, hash);
    }
    size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        std::string_view query = rest.substr(question + 1);
        if (!isValidQuery(query))
            return std::nullopt;
        parts.query = std::string(query);
        rest = rest.substr(0, question);
    }
    size_t colon = rest.find(':');
    // A colon ends a scheme only if no "/" comes before it, so "./a:b" has none. Without a slash
    // find gives npos, which is larger than a found colon's index.
    if (colon != std::string_view::npos && colon < rest.find('/') && isValidScheme(rest.substr(0, colon))) {
        parts.scheme = std::string(rest.substr(0, colon));
        rest = rest.substr(colon + 1);
    }
    if (rest.starts_with("//")) {
        rest = rest.substr(2);
        size_t slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);

        // Splits at the last "@". An earlier one ends up in the user or password, where it is
        // refused unless written as "%40".
        size_t at = authority.rfind('@');
        if (at != std::string_view::npos) {
            std::string_view userInfo = authority.substr(0, at);
            authority = authority.substr(at + 1);
            // The first colon separates user from password; a further one falls into the password
            // and is refused. "u:@h" gives an empty password, "u@h" none.
            size_t separator = userInfo.find(':');
            std::string_view user = userInfo.substr(0, separator);
            if (!isValidUserInfoPart(user))
                return std::nullopt;
            parts.user = std::string(user);
            if (separator != std::string_view::npos) {
                std::string_view password = userInfo.substr(separator + 1);
                if (!isValidUserInfoPart(password))
                    return std::nullopt;
                parts.password = std::string(password);
            }
        }
        size_t closing = authority.rfind(']');
        size_t portColon = authority.rfind(':');
        // Colons inside an IP literal start no port, so the colon must come after the "]":
        // "[::1]:80" has port 80, "[::1]" has none.
        if (portColon != std::string_view::npos && (closing == std::string_view::npos || portColon > closing)) {
            std::string_view port = authority.substr(portColon + 1);
            authority = authority.substr(0, portColon);
            if (!port.empty()) {
                if (!isValidPort(port))
                    return std::nullopt;
                parts.port = std::string(port);
            }
        }
        if (!isValidHost(authority))
            return std::nullopt;
        parts.host = std::string(authority);
    }
    if (!isValidPath(rest))
        return std::nullopt;
    parts.path = std::string(rest);
    return parts;
}

// Moves the path from input to output segment by segment, a ".." taking back the last segment
// written. "/a/b/../c" writes "/a" and "/b", drops "/b" and ends as "/a/c".
std::string removeDotSegments(std::string_view input)
{
    std::string output;
    output.reserve(input.size());
    // Erases the last segment together with its slash, or the whole output if it has no slash. On
    // empty output it does nothing, so "/../a" becomes "/a".
    auto removeLastSegment = [&] {
        size_t slash = output.rfind('/');
        output.erase(slash == std::string::npos ? 0 : slash);
    };
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../")) {
            // Removes "/.." but leaves the slash after it, which starts the next segment.
            input.remove_prefix(3);
            removeLastSegment();
        } else if (input == "/..") {
            // The slash put back is copied out in the next round, so "/a/.." ends as "/" and not
            // as an empty path.
            input = "/";
            removeLastSegment();
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // A leading slash belongs to the segment, so the search for its end starts behind it.
            // At least one character is consumed each time, which lets the loop end.
            size_t end = input.find('/', input[0] == '/' ? 1 : 0);
            if (end == std::string_view::npos)
                end = input.size();
            output.append(input.substr(0, end));
            input.remove_prefix(end);
        }
    }
    return output;
}

URLParts resolve(const URLParts& base, const URLParts& reference)
{
    URLParts target;
    // A reference with its own scheme takes nothing from the base.
    if (reference.scheme) {
        target = reference;
        target.path = removeDotSegments(reference.path);
        return target;
    }
    target.scheme = base.scheme;
    if (reference.hasAuthority()) {
        target.user = reference.user;
        target.password = reference.password;
        target.host = reference.host;
        target.port = reference.port;
        target.path = removeDotSegments(reference.path);
        target.query = reference.query;
    } else {
        target.user = base.user;
        target.password = base.password;
        target.host = base.host;
        target.port = base.port;
        // An empty path means the base document itself: its path is kept as it stands, and its
        // query too unless the reference has one. A bare "?" counts as having one, as its query is
        // empty but present.
        if (reference.path.empty()) {
            target.path = base.path;
            target.query = reference.query ? reference.query : base.query;
        } else {
            if (reference.path[0] == '/') {
                target.path = removeDotSegments(reference.path);
            } else {
                // Merge (section 5.2.3): the base path up to its last "/", then the reference.
                std::string merged;
                if (base.hasAuthority() && base.path.empty()) {
                    merged = "/" + reference.path;
                } else {
                    // With base path "/b/c/d", the reference "../g" merges to "/b/c/../g", which
                    // then becomes "/b/g".
                    size_t slash = base.path.rfind('/');
                    merged = (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1))
                        + reference.path;
                }
                target.path = removeDotSegments(merged);
            }
            target.query = reference.query;
        }
    }
    // The base's fragment is not inherited, even by an empty reference.
    target.fragment = reference.fragment;
    return target;
}

} // namespace URLParser

// A password is written only along with a user.
std::string URLParts::authority() const
{
    std::string out;
    if (user) {
        out += *user;
        if (password)
            out += ":" + *password;
        out += "@";
    }
    if (host)
        out += *host;
    if (port)
        out += ":" + *port;
    return out;
}

std::string URLParts::recompose() const
{
    std::string out;
    if (scheme)
        out += *scheme + ":";
    if (hasAuthority())
        out += "//" + authority();
    out += path;
    if (query)
        out += "?" + *query;
    if (fragment)
        out += "#" + *fragment;
    return out;
}

} // namespace Orvex
