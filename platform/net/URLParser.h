#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Orvex {

// The parts of a URL reference (RFC 3986) as they stand in the text, percent escapes kept. An absent
// part is nullopt, which differs from an empty one ("http://a?" has an empty query).
struct URLParts {
    std::optional<std::string> scheme;
    std::optional<std::string> user;
    std::optional<std::string> password;
    // Present exactly when the reference has an authority ("//..."); an IP literal keeps its brackets.
    std::optional<std::string> host;
    std::optional<std::string> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool hasAuthority() const { return host.has_value(); }
    std::string authority() const;
    std::string recompose() const;
};

// The URL parser, as strict as the platform's: text with characters outside the RFC 3986 set
// (spaces, non-ASCII, "<>\"{}|\\^`", a second "#", brackets outside a host), malformed percent
// escapes or a non-numeric port is rejected.
namespace URLParser {

std::optional<URLParts> parse(std::string_view text);
// Target of a reference against an absolute base (RFC 3986 section 5.2.2).
URLParts resolve(const URLParts& base, const URLParts& reference);
std::string removeDotSegments(std::string_view path);

bool isValidScheme(std::string_view);
bool isValidUserInfoPart(std::string_view);
bool isValidHost(std::string_view);
bool isValidPort(std::string_view);
bool isValidPath(std::string_view);
// Query and fragment share one grammar.
bool isValidQuery(std::string_view);

} // namespace URLParser
} // namespace Orvex
