#include "utilities/NSURLExtended.h"

#include "fs/Paths.h"
#include "net/URLCharacterSet.h"
#include "net/URLComponents.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "text/DataDetector.h"
#include "utilities/NSStringExtended.h"
#include <algorithm>
#include <optional>
#include <vector>

using namespace Orvex;

namespace NSURLExtended {

namespace {

// Keys and values added to a query keep only RFC 3986's unreserved characters as they are.
const URLCharacterSet& queryEntryAllowed()
{
    static const URLCharacterSet set("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    return set;
}

String encodedForQuery(const Value& value)
{
    return String(percentEncode(value.description().utf8(), queryEntryAllowed()));
}

using Components = std::vector<std::u16string_view>;

// The components of a path with "." and empty ones dropped and each ".." taking one back. Nothing when
// a ".." would climb above the start and `mayClimb` is not set (then it stays at the root, as "/.." is "/").
std::optional<Components> normalizedComponents(std::u16string_view path, bool mayClimb)
{
    Components result;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find(u'/', start);
        if (slash == std::u16string_view::npos)
            slash = path.size();
        std::u16string_view component = path.substr(start, slash - start);
        if (component == u"..") {
            if (!result.empty())
                result.pop_back();
            else if (!mayClimb)
                return std::nullopt;
        } else if (!component.empty() && component != u".") {
            result.push_back(component);
        }
        start = slash + 1;
    }
    return result;
}

String joined(const Components& components, size_t from = 0)
{
    StringBuilder path;
    for (size_t i = from; i < components.size(); ++i) {
        path.append(u'/');
        path.append(components[i]);
    }
    return path.isEmpty() ? String("/") : path.toString();
}

// The path of a local-file URL below the documents folder ("/Actions/a.png", "/" for the folder
// itself), with "." and ".." resolved; null for any other URL.
String pathInDocuments(const URL& url)
{
    String text = url.path();
    if (!url.isFileURL() || text.isNull() || !text.startsWith("/"))
        return {};
    String folder = documentsFolder();
    auto documents = normalizedComponents(folder.view(), true);
    auto components = normalizedComponents(text.view(), true);
    if (!documents || !components || components->size() < documents->size())
        return {};
    if (!std::equal(documents->begin(), documents->end(), components->begin()))
        return {};
    return joined(*components, documents->size());
}

const ClassInfo* classNamed(const char* name)
{
    return ClassInfo::named(name);
}

bool isKindOfClassNamed(const Value& value, const char* name)
{
    const ClassInfo* info = classNamed(name);
    return info && value.isKindOf(*info);
}

} // namespace

RefPtr<Dictionary> queryDictionary(const String& query, bool decode)
{
    if (query.isEmpty())
        return nullptr;
    auto result = Dictionary::create();
    for (const String& piece : query.split("&")) {
        int32_t equals = piece.find(u'=');
        if (equals < 0)
            continue;
        String key = NSStringExtended::urlDecode(piece.substring(0, equals));
        if (key.isNull())
            continue;
        String value = NSStringExtended::urlDecode(piece.substring(equals + 1));
        if (!value.isNull() && decode)
            value = decodeValue(value);
        // An undecodable value leaves its key without a value.
        result->set(key, ValueTraits<String>::toValue(value));
    }
    return result;
}

RefPtr<Dictionary> queryDictionary(const URL& url)
{
    return queryDictionary(url.query());
}

RefPtr<Dictionary> decodedQueryDictionary(const URL& url)
{
    return queryDictionary(url.query(), true);
}

RefPtr<Dictionary> fragmentDictionary(const URL& url)
{
    return queryDictionary(url.fragment());
}

String encodeQueryComponent(const String& text)
{
    return text.isNull() ? text : encodedForQuery(Value(text));
}

String encodeValue(const String& text)
{
    return String(packedValuePrefix) + NSStringExtended::base64Encode(text.isNull() ? String::empty() : text);
}

String decodeValue(const String& text)
{
    if (!text.startsWith(packedValuePrefix))
        return text;
    String encoded = text.replaceAll(packedValuePrefix, String::empty());
    // A packed empty value is an empty text, whatever Base64 decoding makes of no input.
    if (encoded.isEmpty())
        return String::empty();
    return NSStringExtended::base64Decode(encoded);
}

RefPtr<URL> urlByAddingQuery(const URL& url, const Dictionary& entries)
{
    auto components = URLComponents::fromURL(url);
    if (!components)
        return nullptr;
    struct Entry {
        String key;
        String encoded;
        bool written { false };
    };
    std::vector<Entry> added;
    added.reserve(entries.count());
    for (const auto& [key, value] : entries)
        added.push_back({ key.description(), encodedForQuery(key) + "=" + encodedForQuery(value) });

    String original = components->percentEncodedQuery();
    if (original.isNull() && added.empty())
        return components->url();

    StringBuilder query;
    auto write = [&](const String& piece) {
        if (!query.isEmpty())
            query.append(u'&');
        query.append(piece);
    };
    // The URL's own entries stay as written, so that escapes in them ("a%26b", "%2B") keep their meaning;
    // an added key replaces its entry in place.
    if (!original.isNull()) {
        for (const String& piece : original.split("&")) {
            if (piece.isEmpty())
                continue;
            int32_t equals = piece.find(u'=');
            String key = equals < 0 ? String() : NSStringExtended::urlDecode(piece.substring(0, equals));
            auto match = key.isNull()
                ? added.end()
                : std::find_if(added.begin(), added.end(), [&](const Entry& e) { return e.key == key; });
            if (match == added.end()) {
                write(piece);
                continue;
            }
            if (!match->written)
                write(match->encoded);
            match->written = true;
        }
    }
    for (auto& entry : added) {
        if (!entry.written)
            write(entry.encoded);
    }
    if (!components->setPercentEncodedQuery(query.toString()))
        return nullptr;
    return components->url();
}

bool isXCallbackURL(const URL& url)
{
    auto query = queryDictionary(url);
    return query && (query->contains("x-success") || query->contains("x-error") || query->contains("x-cancel"));
}

String emailAddress(const URL& url)
{
    if (!url.scheme().equalsIgnoringCase("mailto"))
        return String();
    return url.lastPathComponent();
}

RefPtr<URL> urlForValue(const Value& start)
{
    Value value = start;
    // An array may hold itself; a bounded walk keeps that from recursing forever.
    for (int depth = 0; value.isArray(); ++depth) {
        if (depth > 256)
            return nullptr;
        value = value.asArray()->first();
    }
    if (value.isNil())
        return nullptr;
    if (auto* url = value.as<URL>())
        return url;
    try {
        if (isKindOfClassNamed(value, "KPContact")) {
            Value urls = value.valueForKey("urls");
            Value first = urls.isArray() ? urls.asArray()->first() : Value();
            return first ? URL::create(first.valueForKey("url").string()) : nullptr;
        }
        if (isKindOfClassNamed(value, "EKReminder") || isKindOfClassNamed(value, "EKEvent"))
            return value.valueForKey("URL").asRef<URL>();
    } catch (const Exception& exception) {
        Log::exception(exception);
        return nullptr;
    }
    if (value.isString()) {
        String text = value.string();
        String escaped = text;
        for (const char* blank : { " ", "\t", "\r", "\n" })
            escaped = escaped.replaceAll(blank, "%20");
        // The first link the detector finds, as Extract Data would give it for links.
        for (const auto& match : DataDetector::matches(escaped, DataDetector::Link)) {
            if (match.type == DataDetector::Link && match.url)
                return match.url;
        }
        return URL::create(text);
    }
    if (auto* data = value.as<Data>())
        return URL::create(String(data->asStringView()));
    return nullptr;
}

String documentsFolder()
{
    return Paths::documentsFolder();
}

bool isLocalFileURL(const URL& url)
{
    return !pathInDocuments(url).isNull();
}

RefPtr<URL> localFileRelativeURL(const URL& url)
{
    String path = pathInDocuments(url);
    if (path.isNull())
        return nullptr;
    return URL::fileURLWithPath(path, url.hasDirectoryPath() || path == "/");
}

RefPtr<URL> localFileAbsoluteURL(const URL& url)
{
    String path = url.path();
    // A relative path comes from stored records and imported actions: it must stay in the folder, and a
    // NUL would cut the path short at the file system.
    if (path.isNull() || path.find(u'\0') >= 0)
        return nullptr;
    String folder = documentsFolder();
    auto below = normalizedComponents(path.view(), false);
    auto documents = normalizedComponents(folder.view(), true);
    if (!below || !documents)
        return nullptr;
    Components all = std::move(*documents);
    all.insert(all.end(), below->begin(), below->end());
    return URL::fileURLWithPath(joined(all), url.hasDirectoryPath() || below->empty());
}

} // namespace NSURLExtended
