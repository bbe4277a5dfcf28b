#pragma once

#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"

namespace Orvex {
class Image;
}

// Queries and fragments read into dictionaries, the argument packing that lets any text through a
// link's query ("$$$BASE64$$$:" and Base64), adding entries to a query, file URLs relative to the
// documents folder, and any value turned into a URL. "domain", "asImage" and "asData" are also reached
// by name on URLs.
namespace NSURLExtended {

using Orvex::RefPtr;
using Orvex::String;
using Orvex::URL;

// The prefix of a packed value.
constexpr const char* packedValuePrefix = "$$$BASE64$$$:";

// "k=v&k=v" read into a mutable dictionary: each piece split at its first "=", key and value
// percent-decoded ("+" stays "+"), the value unpacked when `decode` is set; pieces without "=" are
// skipped and a later key replaces an earlier one. A value that does not decode removes its key, a key
// that does not decode skips its piece. Nil for no text or an empty text.
RefPtr<Orvex::Dictionary> queryDictionary(const String& query, bool decode = false);
// The URL's query read without unpacking.
RefPtr<Orvex::Dictionary> queryDictionary(const URL&);
// The URL's query read with unpacking: what the link router hands to an action.
RefPtr<Orvex::Dictionary> decodedQueryDictionary(const URL&);
// The URL's fragment read without unpacking.
RefPtr<Orvex::Dictionary> fragmentDictionary(const URL&);

// The text as one query key or value: everything but A-Z, a-z, 0-9 and "-._~" percent-encoded, so "&",
// "=", "+" and "#" cannot end or split the entry.
String encodeQueryComponent(const String&);
// "$$$BASE64$$$:" and the Base64 of the text's UTF-8 bytes.
String encodeValue(const String&);
// A packed text unpacked (every prefix removed, the rest Base64-decoded as UTF-8); any other text as it is.
String decodeValue(const String&);

// The URL with the entries added to its query, the given ones replacing entries of the same key in
// place and new ones appended in the dictionary's order. The URL's own query text is kept as written;
// added keys and values (their descriptions) are percent-encoded, everything but A-Z, a-z, 0-9 and
// "-._~", so "&", "=", "+", "/" and "#" arrive as sent. Nil when no URL results.
RefPtr<URL> urlByAddingQuery(const URL&, const Orvex::Dictionary&);
// A query value for "x-success", "x-error" or "x-cancel".
bool isXCallbackURL(const URL&);
// The address of a "mailto" link (scheme in any case), else nil.
String emailAddress(const URL&);
// The registrable domain of the URL's host.
String domain(const URL&);
// The image decoded from the URL's bytes, loaded synchronously (so not on the main thread); file URLs
// only within the system's data and temporary folders, as for every path-named image. Nil on failure.
RefPtr<Orvex::Image> asImage(const URL&);
// A data holder of the URL's contents, as `KPDataValueHolder::holderWithValue` makes one.
Orvex::Value asData(const URL&);

// A URL for a value: a URL itself; an array's first element; a contact's first URL entry; a reminder's
// or event's URL; a link found in a text (else the text parsed as a URL); data read as UTF-8 text and
// parsed. Nil for anything else.
RefPtr<URL> urlForValue(const Orvex::Value&);

// The documents folder's path.
String documentsFolder();
// A file URL whose path, with "." and ".." resolved, is the documents folder or lies below it.
bool isLocalFileURL(const URL&);
// A local-file URL as a file URL of its path below the documents folder ("file:///Actions/a.png");
// nil for any other URL.
RefPtr<URL> localFileRelativeURL(const URL&);
// The inverse: the URL's path taken below the documents folder. Nil when the path would leave the
// folder ("../x") or cannot name a file.
RefPtr<URL> localFileAbsoluteURL(const URL&);

// The text split at ","; each part trimmed and cut before its first ":" ("web://, mail:" gives "web"
// and "mail"); empty parts kept.
RefPtr<Orvex::Array> schemes(const String&);
// The text split at ","; each part, untrimmed, followed by "://".
RefPtr<Orvex::Array> urls(const String&);

} // namespace NSURLExtended
