/*
 * Makes immutable URLs from a text, a text with a base, or a file path, and answers for their
 * components. Texts go through create(), which parses them strictly; the file-path makers and
 * appending() build an encoded text and hand it there, so their results pass the same checks. A
 * URL keeps the resolved parts next to the absolute text recomposed from them, so components read
 * the same with or without a base. The parts stay percent-encoded in storage, and user, password,
 * host and path are decoded on each call.
 */
#include "net/URL.h"

#include "net/URLCharacterSet.h"
#include "net/URLParser.h"
#include "runtime/ClassBuilder.h"
#include "text/UTF8.h"
#include <filesystem>
#include <system_error>

namespace Orvex {

// clang-format off
ORVEX_DEFINE_CLASS_NAMED(URL, "NSURL",
    b.property<&URL::absoluteString>("absoluteString");
    b.property<&URL::relativeString>("relativeString");
    b.property<&URL::scheme>("scheme");
    b.property<&URL::user>("user");
    b.property<&URL::password>("password");
    b.property<&URL::host>("host");
    b.property<&URL::portValue>("port", "@\"NSNumber\"");
    b.property<&URL::path>("path");
    b.property<&URL::query>("query");
    b.property<&URL::fragment>("fragment");
    b.property<&URL::lastPathComponent>("lastPathComponent");
    b.property<&URL::pathExtension>("pathExtension");
    b.property<&URL::isFileURL>("fileURL"))
// clang-format on

namespace {

String optionalString(const std::optional<std::string>& part)
{
    return part ? String(*part) : String();
}

String decoded(std::string_view text)
{
    std::string bytes;
    // Well-formed escapes can still yield bytes that are no text: "%FF" decodes to one byte but is
    // not UTF-8, so it gives the null String.
    if (!percentDecode(text, bytes) || !UTF8::isValid(bytes))
        return {};
    return String(bytes);
}

bool isDirectoryOnDisk(const String& path)
{
    // With an error code the check answers false for a missing or unreadable path instead of
    // throwing.
    std::error_code error;
    return !path.isEmpty() && std::filesystem::is_directory(std::filesystem::path(path.utf8()), error);
}

std::string absolutePath(const String& path)
{
    if (path.isEmpty())
        return {};
    std::string absolute = path.utf8();
    if (absolute[0] != '/') {
        std::error_code error;
        std::string current = std::filesystem::current_path(error).string();
        // The current directory ends in "/" only when it is the root, so the separator is added
        // just when it is missing: "/home" and "a" give "/home/a".
        absolute = (current.ends_with('/') ? current : current + "/") + absolute;
    }
    return absolute;
}

} // namespace

// Members are initialised in the order the class declares them, so m_absoluteString is recomposed
// while parts still owns the object. Declaring m_parts before it would leave a null pointer to
// recompose from.
URL::URL(String relativeString, RefPtr<URL> base, std::unique_ptr<URLParts> parts)
    : m_relativeString(std::move(relativeString))
    , m_baseURL(std::move(base))
    , m_absoluteString(parts->recompose())
    , m_parts(std::move(parts))
{
}

// Defined here because the header only forward-declares URLParts, and the unique_ptr needs the
// complete type to delete it.
URL::~URL() = default;

RefPtr<URL> URL::create(const String& text)
{
    return create(text, RefPtr<URL>());
}

RefPtr<URL> URL::create(const String& text, RefPtr<URL> base)
{
    if (text.isNull() || !text.isASCII())
        return nullptr;
    std::string utf8 = text.utf8();
    // An empty text is a valid reference only against a base.
    if (utf8.empty() && !base)
        return nullptr;
    auto parts = URLParser::parse(utf8);
    if (!parts)
        return nullptr;
    // A text with its own scheme is already absolute, so a given base is dropped and baseURL() is
    // null for it.
    if (!base || parts->scheme)
        return make<URL>(text, nullptr, std::make_unique<URLParts>(std::move(*parts)));
    // Resolution reads the base's parts and must come before the base is moved into the new URL.
    // Those parts are themselves resolved, so a base that was made from another base works too.
    auto resolved = std::make_unique<URLParts>(URLParser::resolve(base->parts(), *parts));
    return make<URL>(text, std::move(base), std::move(resolved));
}

RefPtr<URL> URL::fileURLWithPath(const String& path)
{
    std::string absolute = absolutePath(path);
    if (absolute.empty())
        return nullptr;
    // A trailing "/" settles the question without asking the disk.
    return fileURLWithPath(String(absolute), absolute.ends_with('/') || isDirectoryOnDisk(String(absolute)));
}

RefPtr<URL> URL::fileURLWithPath(const String& path, bool isDirectory)
{
    std::string absolute = absolutePath(path);
    if (absolute.empty())
        return nullptr;
    // The final "/" matters when other texts are resolved against this URL: without it the
    // folder's own name would be replaced as the last segment.
    if (isDirectory && !absolute.ends_with('/'))
        absolute += '/';
    return create(String("file://" + percentEncode(absolute, URLCharacterSet::urlPathAllowed())));
}

RefPtr<URL> URL::absoluteURL() const
{
    // Without a base the URL is its own absolute form, so the same object is returned rather than
    // a copy; sharing it is harmless as URLs do not change.
    if (!m_baseURL)
        return const_cast<URL*>(this);
    return create(m_absoluteString);
}

String URL::scheme() const
{
    return optionalString(m_parts->scheme);
}

String URL::resourceSpecifier() const
{
    std::string text = m_absoluteString.utf8();
    if (m_parts->scheme)
        text.erase(0, m_parts->scheme->size() + 1);
    return String(text);
}

String URL::user() const
{
    return m_parts->user ? decoded(*m_parts->user) : String();
}

String URL::password() const
{
    return m_parts->password ? decoded(*m_parts->password) : String();
}

String URL::host() const
{
    if (!m_parts->host)
        return {};
    std::string_view host = *m_parts->host;
    // A bracketed address is returned as written, without decoding: "[::1]" has five characters,
    // and the three from index 1 are "::1".
    if (host.size() >= 2 && host.front() == '[')
        return String(host.substr(1, host.size() - 2));
    return decoded(host);
}

std::optional<int32_t> URL::port() const
{
    if (!m_parts->port)
        return std::nullopt;
    // std::stoi throws on text without a number, so a port that is present must hold digits.
    return std::stoi(*m_parts->port);
}

Value URL::portValue() const
{
    auto number = port();
    return number ? Value(*number) : Value();
}

String URL::path() const
{
    std::string_view path = m_parts->path;
    // One slash goes, and before decoding: "/a//" gives "/a/", and the escaped slash of "/a%2F"
    // stays as "/a/".
    if (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return decoded(path);
}

String URL::query() const
{
    return optionalString(m_parts->query);
}

String URL::fragment() const
{
    return optionalString(m_parts->fragment);
}

std::vector<String> URL::pathComponents() const
{
    std::vector<String> components;
    String decodedPath = path();
    if (decodedPath.isEmpty())
        return components;
    if (decodedPath[0] == '/')
        components.push_back("/");
    // Empty pieces come from the leading slash and from doubled ones; dropping them makes "/a//b"
    // give "/", "a", "b". The split works on the decoded path, so an escaped "%2F" separates
    // components as well.
    for (const String& piece : decodedPath.split("/")) {
        if (!piece.isEmpty())
            components.push_back(piece);
    }
    return components;
}

String URL::lastPathComponent() const
{
    auto components = pathComponents();
    return components.empty() ? String::empty() : components.back();
}

String URL::pathExtension() const
{
    String last = lastPathComponent();
    // The last dot counts, so "a.tar.gz" has the extension "gz".
    int32_t dot = last.reverseFind(".");
    // A leading dot names a hidden file rather than starting an extension.
    if (dot <= 0 || last == "/")
        return String::empty();
    return last.substring(dot + 1);
}

bool URL::isFileURL() const
{
    return m_parts->scheme && String(*m_parts->scheme).equalsIgnoringCase("file");
}

bool URL::hasDirectoryPath() const
{
    // Reads the stored path because path() strips the very slash this looks for.
    return m_parts->path.ends_with('/');
}

RefPtr<URL> URL::appendingPathComponent(const String& component) const
{
    return appending(component, std::nullopt);
}

RefPtr<URL> URL::appendingPathComponent(const String& component, bool isDirectory) const
{
    return appending(component, isDirectory);
}

// Works on a copy of the resolved parts, so the result has no base while query and fragment carry
// over. A "/" inside the component is not escaped: "b/c" adds two levels.
RefPtr<URL> URL::appending(const String& component, std::optional<bool> isDirectory) const
{
    if (component.isNull())
        return nullptr;
    std::string encoded = percentEncode(component.utf8(), URLCharacterSet::urlPathAllowed());
    URLParts parts = *m_parts;
    std::string& path = parts.path;
    // The branches leave one slash at the joint: "/a/" and "/b" give "/a/b", as do "/a" and "b".
    // An empty path after a host gets its leading "/", while without a host "b" stays a relative
    // path.
    if (path.ends_with('/') && encoded.starts_with('/'))
        encoded.erase(0, 1);
    else if (!path.empty() && !path.ends_with('/') && !encoded.starts_with('/'))
        path += '/';
    else if (path.empty() && parts.hasAuthority() && !encoded.starts_with('/'))
        path = "/";
    path += encoded;
    // An explicit flag wins. Otherwise the disk is asked for file URLs alone, with the path
    // decoded because file names on disk carry no escapes.
    bool directory = isDirectory ? *isDirectory : isFileURL() && isDirectoryOnDisk(decoded(path));
    if (directory && !path.ends_with('/'))
        path += '/';
    return create(String(parts.recompose()));
}

bool URL::isEqual(const Object& other) const
{
    // A URL of a derived class is equal by its text too, as the platform's URLs are.
    return other.isKindOf(staticClass()) && static_cast<const URL&>(other).m_absoluteString == m_absoluteString;
}

} // namespace Orvex
