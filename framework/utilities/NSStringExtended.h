#pragma once

#include <optional>

#include "runtime/Value.h"
#include <cstdint>
#include <functional>

namespace Orvex {
class Array;
class Dictionary;
} // namespace Orvex

// The exported identifier of backup archives.
extern const char* const UTI_BACKUP;

// The system's own operations on text. Positions, lengths and ranges count UTF-16 code units; a missing
// match is -1. Searching is case-sensitive and treats canonically equivalent sequences as equal, never
// splitting a letter from its combining marks (see TextSearch). A null text behaves as the platform's
// nil receiver: NO, nil or -1. Nothing here raises.
namespace NSStringExtended {

using Orvex::Array;
using Orvex::Dictionary;
using Orvex::RefPtr;
using Orvex::String;
using Orvex::Value;

// Emptiness, trimming and case.
bool isEmptyText(const String&);
bool notEmptyText(const String&);
// Without tabs and space separators (Zs) at both ends; line breaks stay.
String trim(const String&);
// Without ASCII spaces and tabs at both ends; other space separators and line breaks stay.
String trimSpacesAndTabs(const String&);
String trimNewlineCharacters(const String&);
String trimmedString(const String&);
// Without the leading blank lines and the trailing run of blanks and line breaks; nil when blank.
String trimEmptyLines(const String&);
String capitalizedFirstLetterString(const String&);
// That many spaces; empty for zero or less, nil past 16,777,216.
String stringWithSpaces(int32_t count);
bool isEqualIgnoreCase(const String&, const String& other);

// Searching and testing.
int32_t indexOf(const String&, const String& needle);
int32_t lastIndexOf(const String&, const String& needle);
// The position of the first of the given characters, taken in their order, that occurs at all.
int32_t indexOfAnyCharacter(const String&, const String& characters);
int32_t lastIndexOfAnyCharacter(const String&, const String& characters);
bool startsWith(const String&, const String& prefix);
bool endsWith(const String&, const String& suffix);
bool contains(const String&, const String& needle);
// Elements that are not texts never match.
bool startsWithAny(const String&, const Array* prefixes);
bool endsWithAny(const String&, const Array* suffixes);
bool containsAny(const String&, const Array* needles);
bool containsAll(const String&, const Array* needles);
// Whole-text wildcard match: "*" any run, "?" one character; case-sensitive.
bool like(const String&, const String& pattern);
// `like` against each of the comma-separated patterns.
bool likeMultiple(const String&, const String& patterns);
// YES when every character is a decimal digit (also for an empty text).
bool isNumber(const String&);
bool isValidEmail(const String&);

// Building, splitting and clipping.
// The code units from `from` up to, not including, `to`; nil for a range outside the text.
String substringFromIndex(const String&, uint64_t from, uint64_t to);
String stringWithArray(const Array*, const String& delimiter);
String concatenateString(const String&, const String& other);
String concatenate(const String&, const Array* texts);
RefPtr<Array> componentsSeparatedByStrings(const String&, const Array* separators);
RefPtr<Array> componentsSeparatedByString(const String&, const String& separator);
String stringByReplacingOccurrencesOfStrings(const String&, const Array* targets, const String& replacement);
String stringByReplacingOccurrencesOfString(const String&, const String& target, const String& replacement);
String stringByRemovingCharactersInSet(const String&, const std::function<bool(char32_t)>& set);
String stringByDeletingScheme(const String&);
RefPtr<Array> lines(const String&);
RefPtr<Dictionary> splitToDictionary(const String&, const String& lineDelimiter, const String& entryDelimiter);
RefPtr<Dictionary> asDictionary(const String&);
RefPtr<Dictionary> asMap(const String&);
// The text itself when it has at most `length` code units, else its first `length` units and "…"
// (one unit less when the cut would split a surrogate pair).
String clippedString(const String&, uint32_t length);
String clippedString(const String&);
String clippedString64(const String&);
String clippedString128(const String&);

// Quoting, escaping and encodings.
String quote(const String&);
String escapeAndQuote(const String&);
String unQuote(const String&);
// The text escaped for the inside of a JSON string: quotes, backslash, "/" and the control characters
// escaped, format characters and everything else kept.
String jsonEscapedString(const String&);
String urlEncode(const String&);
// Nil when an escape is malformed or the escaped bytes are not UTF-8.
String urlDecode(const String&);
String base64Encode(const String&);
String base64Decode(const String&);

// The token form "name<value>".
String stringWithTokenName(const String& name, const String& value);
String tokenName(const String&);
String tokenValue(const String&);

// Conversions.
// A 32-bit integer number when the text is exactly the decimal form of one, else nil.
Value parseInt(const String&);
// The value of an arithmetic expression as a double number, or nil (the reason is logged).
Value evaluate(const String&);
// The first date found in the text, or nil.
Value asDate(const String&);
Value asURL(const String&);
Value asJSON(const String&);
// The decimal number at the start of a text (leading whitespace skipped), or nothing when the text does
// not begin with one; what follows the number is ignored, as the platform's reading of numbers does.
std::optional<double> leadingNumber(const String&);
String host(const String&);
// The registrable domain of a host ("www.example.co.uk" gives "example.co.uk"); an IP address and a
// host of fewer than three labels come back unchanged; nil for nil.
String domain(const String& host);
// The instance form of `domain`: the domain of the text's host.
String domainForText(const String&);
// Appends the text in a platform string encoding (4 for UTF-8) to the file, creating it when missing.
// NO when the file cannot be opened or written, or the encoding cannot represent the text.
bool appendToFile(const String&, const String& path, uint64_t encoding);

// Type identifiers and MIME types.
String mimeTypeForText(const String&);
String utiForText(const String&);
String extensionForTextMimeType(const String& mimeType);
String extensionForUti(const String& uti);
String mimeTypeForUti(const String& uti);
String mimeTypeForPath(const String& path);
String utiForMimeType(const String& mimeType);
String utiForPath(const String& path);
bool isOrvexBackup(const String& path);
bool isImageUTI(const String& uti);
bool isTextUTI(const String& uti);
// The class of the values that a type stands for (URL, image, text, dictionary), or null.
const Orvex::ClassInfo* representationClassForUTI(const String& uti);

} // namespace NSStringExtended
