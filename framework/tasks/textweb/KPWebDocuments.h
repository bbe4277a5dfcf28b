#pragma once

#include "runtime/Data.h"
#include "runtime/Value.h"
#include <optional>

namespace Orvex {
class URL;
}

// How the web tasks read their documents and links.
namespace KPWebDocuments {

// The bytes at an http or https link, loaded on the calling thread; null when the load failed or the
// link is of another scheme (links from outside never read local files this way).
Orvex::RefPtr<Orvex::Data> fetchBytes(const Orvex::URL&, double timeoutSeconds = 60);

// The document a task's input gives: bytes as they are, a data value's bytes, a value whose whole text
// is a link downloaded, any other non-empty text as UTF-8. `isXML` says how to parse it: bytes and
// downloads by their text, a data value by its type (XML only for "public.xml"), text by its text.
struct Document {
    Orvex::RefPtr<Orvex::Data> bytes;
    bool isXML { false };
};
std::optional<Document> documentForValue(const Orvex::Value&);

// Whether a text, trimmed of spaces and tabs and lower-cased, begins with "<?xml".
bool isXML(const Orvex::String&);

// A query key or value with every character but RFC 3986's unreserved ones percent-encoded.
Orvex::String encodeQueryComponent(const Orvex::String&);

// The link a value names: a URL, a URL holder's link, or a link made of a text; null otherwise.
Orvex::RefPtr<Orvex::URL> linkForValue(const Orvex::Value&);

} // namespace KPWebDocuments
