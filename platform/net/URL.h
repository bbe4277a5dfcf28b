#pragma once

#include "runtime/Value.h"
#include <memory>
#include <optional>
#include <vector>

namespace Orvex {

struct URLParts;

// The platform's URL value ("NSURL"): immutable, parsed strictly (RFC 3986), optionally relative to a
// base. Components are read from the resolved absolute form: scheme, query and fragment as written
// (percent escapes kept); user, password, host and path decoded. Equal URLs have equal absolute texts.
// Framework value types derive from it (a URL with a display name), so it is not final.
class URL : public Object {
    ORVEX_OBJECT(URL, Object)
public:
    // The URL of the text, or null when the platform's parser would reject it (an empty text, spaces,
    // non-ASCII or other characters outside the URL set, malformed percent escapes, a bad port).
    static RefPtr<URL> create(const String& text);
    // The text resolved against a base; with a null base, as create(text). An empty text names the base.
    static RefPtr<URL> create(const String& text, RefPtr<URL> base);
    // A file URL for a file-system path; a relative path is taken from the current directory. A path
    // that ends in "/" or names an existing folder gives a folder URL (ending in "/"). Null for an empty path.
    static RefPtr<URL> fileURLWithPath(const String& path);
    static RefPtr<URL> fileURLWithPath(const String& path, bool isDirectory);

    String absoluteString() const { return m_absoluteString; }
    // The text the URL was made from, before resolution.
    String relativeString() const { return m_relativeString; }
    RefPtr<URL> baseURL() const { return m_baseURL; }
    RefPtr<URL> absoluteURL() const;

    String scheme() const;
    // The part after the scheme's ":" as written ("//host/path?query#fragment").
    String resourceSpecifier() const;
    String user() const;
    String password() const;
    // Decoded, an IPv6 address without its brackets; null when the URL has no authority.
    String host() const;
    std::optional<int32_t> port() const;
    // The decoded path with a trailing "/" removed (except for "/" itself); empty when there is none;
    // null when its escapes do not decode to UTF-8.
    String path() const;
    String query() const;
    String fragment() const;
    String lastPathComponent() const;
    String pathExtension() const;
    std::vector<String> pathComponents() const;
    bool isFileURL() const;
    bool hasDirectoryPath() const;

    // The URL with a path component appended (percent-encoded; query and fragment kept). For a file
    // URL the file system tells whether the result is a folder.
    RefPtr<URL> appendingPathComponent(const String& component) const;
    RefPtr<URL> appendingPathComponent(const String& component, bool isDirectory) const;

    bool isEqual(const Object&) const override;
    size_t hash() const override { return m_absoluteString.hash(); }
    String description() const override { return m_absoluteString; }

    // For the key-value coding of the "port" property: a number or nil.
    Value portValue() const;

    URL(String relativeString, RefPtr<URL> base, std::unique_ptr<URLParts> parts);
    ~URL() override;

    const URLParts& parts() const { return *m_parts; }

private:
    RefPtr<URL> appending(const String& component, std::optional<bool> isDirectory) const;

    String m_relativeString;
    RefPtr<URL> m_baseURL;
    String m_absoluteString;
    std::unique_ptr<URLParts> m_parts;
};

} // namespace Orvex
