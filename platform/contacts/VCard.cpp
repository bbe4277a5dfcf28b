/*
 * Turns vCard text into contacts and contacts back into vCard 3.0 text. Reading goes in stages:
 * the text is cut into cards with unfolded lines, each line is broken into group, name, parameters
 * and raw value, and the values are decoded once the property's name tells which field they fill.
 * Values stay escaped until then, because structured ones must be split at their semicolons first.
 * Writing sends each property through one writer that folds lines and numbers the groups of custom
 * labels. Nothing is remembered between calls except fixed tables.
 */
#include "contacts/VCard.h"

#include "contacts/ContactLabels.h"
#include "crypto/Base64.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <span>
#include <unicode/ucnv.h>

namespace Orvex::VCard {

namespace {

using Labels = ContactLabels::Kind;

// The cast is needed because std::toupper is undefined for negative values, which bytes above 0x7F
// have where char is signed.
std::string upper(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// Only the text is upper-cased, so the prefix must be given in upper case or it never matches.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && upper(text.substr(0, prefix.size())) == prefix;
}

// MARK: Encodings

int base64Digit(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    // The URL variant of the alphabet is read as well: '-' equals '+' and '_' equals '/'.
    if (c == '+' || c == '-')
        return 62;
    if (c == '/' || c == '_')
        return 63;
    return -1;
}

// Skips blanks and line breaks that folding left inside; stops at padding.
std::vector<uint8_t> base64Decode(std::string_view text)
{
    std::vector<uint8_t> bytes;
    uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char c : text) {
        if (c == '=')
            break;
        int digit = base64Digit(c);
        if (digit < 0)
            continue;
        // The buffer is never cleared: old bits shift out at the top, and the cast to a byte below
        // drops those still above the wanted eight. For "TW" the digits 19 and 22 give 1238 with
        // 12 bits, and 1238 >> 4 is 77, the letter 'M'.
        buffer = (buffer << 6) | static_cast<uint32_t>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<uint8_t>(buffer >> bits));
        }
    }
    // Fewer than 8 leftover bits are dropped, so "TQ" gives one byte although it carries 12 bits.
    return bytes;
}

std::string quotedPrintableDecode(std::string_view text)
{
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        // Decodes "=C3" to the byte 0xC3. An equals sign without two hexadecimal digits after it
        // is kept as plain text, except at the very end, where it is a soft line break and is
        // dropped.
        if (text[i] == '=' && i + 2 < text.size() + 0 && std::isxdigit(static_cast<unsigned char>(text[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            bytes.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else if (text[i] == '=' && i + 1 == text.size()) {
            break;
        } else {
            bytes.push_back(text[i]);
        }
    }
    return bytes;
}

// Looks at the bit patterns alone: the lead byte gives the length of the sequence, and each
// following byte must begin with the bits 10. For example, 0xC3 >> 5 is 6, so one more byte is
// expected.
bool isValidUTF8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        unsigned char c = text[i];
        size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Rejects a stray continuation byte, which has no length, as well as a sequence cut off by
        // the end of the text.
        if (!length || i + length > text.size())
            return false;
        for (size_t j = 1; j < length; ++j) {
            if ((static_cast<unsigned char>(text[i + j]) >> 6) != 2)
                return false;
        }
        i += length;
    }
    return true;
}

std::string latin1ToUTF8(std::string_view text)
{
    std::string result;
    for (unsigned char c : text) {
        if (c < 0x80) {
            result.push_back(static_cast<char>(c));
        } else {
            // Latin-1 codes equal the Unicode code points, so two bytes suffice: 0xE9 becomes 0xC0
            // | 3 and 0x80 | 0x29, that is 0xC3 0xA9.
            result.push_back(static_cast<char>(0xC0 | (c >> 6)));
            result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return result;
}

// Bytes in the named character set to UTF-8; unknown sets and invalid bytes fall back to Latin-1
// for text that is not UTF-8 already.
std::string toUTF8(std::string_view bytes, const std::string& charset)
{
    std::string name = upper(charset);
    // For these names, and for none at all, the bytes should be UTF-8 already and need no
    // converter.
    if (!name.empty() && name != "UTF-8" && name != "UTF8" && name != "US-ASCII") {
        UErrorCode status = U_ZERO_ERROR;
        // Four output bytes for each input byte, and a few for the terminator. The string is cut
        // to the length the converter reports; on an error the result is discarded and the
        // fallback below decides.
        std::string result(bytes.size() * 4 + 4, '\0');
        int32_t length = ucnv_convert("UTF-8", charset.c_str(), result.data(), static_cast<int32_t>(result.size()),
            bytes.data(), static_cast<int32_t>(bytes.size()), &status);
        if (U_SUCCESS(status)) {
            result.resize(length);
            return result;
        }
    }
    return isValidUTF8(bytes) ? std::string(bytes) : latin1ToUTF8(bytes);
}

// MARK: Content lines

struct Property {
    // The part before the dot, "item1" in "item1.TEL", with its case as read; comparisons
    // upper-case it first.
    std::string group;
    std::string name;
    // In the order of the line, with upper-cased names and values as written. A name may occur
    // more than once, as in "TYPE=HOME;TYPE=FAX".
    std::vector<std::pair<std::string, std::vector<std::string>>> parameters;
    // Still escaped and in its transfer encoding; decodedText and unescape undo that.
    std::string value;
    // The whole unfolded line, kept so that a property without a field can be written back.
    std::string line;

    // Answers the first parameter of that name only. The name must be in upper case, and the
    // pointer lives no longer than the property.
    const std::vector<std::string>* parameter(std::string_view wanted) const
    {
        for (const auto& [parameterName, values] : parameters) {
            if (parameterName == wanted)
                return &values;
        }
        return nullptr;
    }
    std::string firstParameter(std::string_view wanted) const
    {
        auto* values = parameter(wanted);
        return values && !values->empty() ? values->front() : std::string();
    }
    // Gathers the values of every TYPE parameter, since the types may be spread over several, and
    // upper-cases them because labelForTypes compares exactly.
    std::vector<std::string> types() const
    {
        std::vector<std::string> result;
        for (const auto& [parameterName, values] : parameters) {
            if (parameterName != "TYPE")
                continue;
            for (const auto& value : values)
                result.push_back(upper(value));
        }
        return result;
    }
};

bool isEncodingName(const std::string& upperName)
{
    return upperName == "QUOTED-PRINTABLE" || upperName == "BASE64" || upperName == "B" || upperName == "8BIT"
        || upperName == "7BIT";
}

// Walks the line once from left to right. "item1.TEL;type=CELL:123" gives the group "item1", the
// name "TEL", a TYPE parameter with "CELL" and the value "123". Nothing is refused: a line without
// a colon yields an empty value.
Property parseLine(const std::string& line)
{
    Property property;
    property.line = line;
    size_t i = 0;
    size_t nameEnd = line.find_first_of(";:");
    std::string name = line.substr(0, nameEnd);
    if (size_t dot = name.find('.'); dot != std::string::npos) {
        property.group = name.substr(0, dot);
        name = name.substr(dot + 1);
    }
    property.name = upper(name);
    i = nameEnd == std::string::npos ? line.size() : nameEnd;
    // Each round starts on a semicolon and leaves `i` on the next semicolon, on the colon before
    // the value, or at the end of the line.
    while (i < line.size() && line[i] == ';') {
        ++i;
        size_t parameterEnd = line.find_first_of("=;:", i);
        if (parameterEnd == std::string::npos)
            parameterEnd = line.size();
        std::string parameterName = upper(line.substr(i, parameterEnd - i));
        i = parameterEnd;
        std::vector<std::string> values;
        if (i < line.size() && line[i] == '=') {
            ++i;
            for (;;) {
                std::string value;
                if (i < line.size() && line[i] == '"') {
                    // Inside quotes semicolons and colons belong to the value. Without a closing
                    // quote the value runs to the end of the line, and the `min` below keeps `i`
                    // from passing it.
                    size_t close = line.find('"', i + 1);
                    if (close == std::string::npos)
                        close = line.size();
                    value = line.substr(i + 1, close - i - 1);
                    i = std::min(close + 1, line.size());
                    // A quoted list ("cell,voice") is a list all the same.
                    size_t start = 0;
                    for (size_t comma; (comma = value.find(',', start)) != std::string::npos; start = comma + 1)
                        values.push_back(value.substr(start, comma - start));
                    // What follows the last comma is added below, together with the unquoted
                    // values.
                    value = value.substr(start);
                } else {
                    size_t end = line.find_first_of(",;:", i);
                    if (end == std::string::npos)
                        end = line.size();
                    value = line.substr(i, end - i);
                    i = end;
                }
                values.push_back(value);
                if (i < line.size() && line[i] == ',') {
                    ++i;
                    continue;
                }
                break;
            }
        } else {
            // vCard 2.1 names bare values: "TEL;HOME;VOICE:" and "PHOTO;JPEG;BASE64:".
            values.push_back(parameterName);
            // The bare word becomes the value and the name is made up: "PHOTO;JPEG;BASE64:" reads
            // like TYPE=JPEG and ENCODING=BASE64. Without this, decodedText would not find the
            // encoding.
            parameterName = isEncodingName(parameterName) ? "ENCODING" : "TYPE";
        }
        property.parameters.emplace_back(std::move(parameterName), std::move(values));
    }
    // Only the first colon outside quotes ends the parameters, so a link keeps its own colons.
    if (i < line.size() && line[i] == ':')
        property.value = line.substr(i + 1);
    return property;
}

// The value's bytes after its transfer encoding, as UTF-8 text.
std::string decodedText(const Property& property)
{
    // The transfer encoding is undone before the character set, because CHARSET describes the
    // bytes beneath it. With CHARSET=ISO-8859-1, "=E9" first becomes the byte 0xE9 and only then a
    // UTF-8 letter.
    std::string encoding = upper(property.firstParameter("ENCODING"));
    std::string bytes = property.value;
    if (encoding == "QUOTED-PRINTABLE")
        bytes = quotedPrintableDecode(bytes);
    else if (encoding == "B" || encoding == "BASE64") {
        auto decoded = base64Decode(bytes);
        bytes.assign(decoded.begin(), decoded.end());
    }
    std::string text = toUTF8(bytes, property.firstParameter("CHARSET"));
    // Removes the carriage return of each pair, so line breaks inside values are single "\n"
    // characters.
    for (size_t found; (found = text.find("\r\n")) != std::string::npos;)
        text.erase(found, 1);
    return text;
}

std::string unescape(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash with n or N gives a line break; before other characters it simply
        // disappears, so "\," gives a comma. One at the very end has nothing to escape and stays.
        if (text[i] == '\\' && i + 1 < text.size()) {
            char next = text[++i];
            result.push_back(next == 'n' || next == 'N' ? '\n' : next);
        } else {
            result.push_back(text[i]);
        }
    }
    return result;
}

// Splits at the separators that are not escaped; the parts stay escaped.
std::vector<std::string> splitEscaped(std::string_view text, char separator)
{
    // Starts with one part, so even empty text answers a part and never an empty list.
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < text.size(); ++i) {
        // Copies the escaped pair whole, so its second character is never taken for a separator:
        // "a\;b;c" splits into "a\;b" and "c".
        if (text[i] == '\\' && i + 1 < text.size()) {
            parts.back().push_back(text[i]);
            parts.back().push_back(text[++i]);
        } else if (text[i] == separator) {
            parts.emplace_back();
        } else {
            parts.back().push_back(text[i]);
        }
    }
    return parts;
}

String textValue(const Property& property)
{
    return String(unescape(decodedText(property)));
}

// Splits before unescaping, as an escaped semicolon would otherwise cut a part in two. The answer
// has exactly `count` entries, padded with empty strings, so callers may index it without
// checking; further parts are dropped.
std::vector<String> components(const Property& property, size_t count)
{
    auto parts = splitEscaped(decodedText(property), ';');
    std::vector<String> result;
    for (size_t i = 0; i < count; ++i)
        result.push_back(i < parts.size() ? String(unescape(parts[i])) : String::empty());
    return result;
}

// Text that is empty counts as absent.
String orNull(const String& text)
{
    return text.isEmpty() ? String() : text;
}

std::optional<ContactBirthday> parseBirthday(const Property& property)
{
    std::string text = decodedText(property);
    // Drops a time of day. Together with keeping only digits this makes "1985-04-12", "19850412"
    // and "1985-04-12T00:00:00Z" all read as 19850412.
    if (size_t t = text.find('T'); t != std::string::npos)
        text = text.substr(0, t);
    std::string digits;
    bool noYear = text.starts_with("--");
    for (char c : noYear ? text.substr(2) : text) {
        if (std::isdigit(static_cast<unsigned char>(c)))
            digits.push_back(c);
    }
    ContactBirthday birthday;
    // Without a year only month and day are left: "--04-12" gives the digits "0412", month 4 and
    // day 12.
    if (noYear && digits.size() == 4) {
        birthday.month = std::stoi(digits.substr(0, 2));
        birthday.day = std::stoi(digits.substr(2, 2));
    } else if (!noYear && digits.size() == 8) {
        int year = std::stoi(digits.substr(0, 4));
        birthday.month = std::stoi(digits.substr(4, 2));
        birthday.day = std::stoi(digits.substr(6, 2));
        // Address books mark a birthday without a year with a placeholder year.
        std::string omitted = property.firstParameter("X-APPLE-OMIT-YEAR");
        // The year is left out when it is 1604 or equals the one the parameter names; "1604-03-15"
        // gives just month 3 and day 15.
        if (year != 1604 && (omitted.empty() || std::atoi(omitted.c_str()) != year))
            birthday.year = year;
    } else {
        // Dates with another number of digits, such as "1985-04", give no birthday.
        return std::nullopt;
    }
    if (birthday.month < 1 || birthday.month > 12 || birthday.day < 1 || birthday.day > 31)
        return std::nullopt;
    return birthday;
}

// Used in both directions: reading looks up the lower-case scheme, and schemeForService searches
// the names for the way back.
const std::map<std::string, std::string>& serviceForScheme()
{
    static const std::map<std::string, std::string> table { { "xmpp", "Jabber" }, { "skype", "Skype" },
        { "aim", "AIM" }, { "icq", "ICQ" }, { "msnim", "MSN" }, { "ymsgr", "Yahoo" }, { "gg", "GaduGadu" },
        { "gtalk", "GoogleTalk" }, { "qq", "QQ" }, { "facebook", "Facebook" } };
    return table;
}

// Older properties that hold a bare user name, keyed by upper-cased property name. What is read
// from them is written back as IMPP.
const std::map<std::string, std::string>& serviceForLegacyProperty()
{
    static const std::map<std::string, std::string> table { { "X-AIM", "AIM" }, { "X-ICQ", "ICQ" },
        { "X-JABBER", "Jabber" }, { "X-MSN", "MSN" }, { "X-YAHOO", "Yahoo" }, { "X-SKYPE", "Skype" },
        { "X-SKYPE-USERNAME", "Skype" }, { "X-GADUGADU", "GaduGadu" }, { "X-GOOGLE-TALK", "GoogleTalk" },
        { "X-GTALK", "GoogleTalk" }, { "X-QQ", "QQ" } };
    return table;
}

// Compares without case, so "jabber" finds "xmpp". A service outside the table, or none, gets
// "im"; the table has no such scheme, so reading it back relies on the X-SERVICE-TYPE parameter.
std::string schemeForService(const String& service)
{
    std::string lowered = service.lowercased().utf8();
    for (const auto& [scheme, name] : serviceForScheme()) {
        if (String(name).lowercased().utf8() == lowered)
            return scheme;
    }
    return "im";
}

// The lines of one card, unfolded.
struct RawCard {
    // The first line is always "BEGIN:VCARD", so there is a last line to append to from the start,
    // and contactFromLines begins with the second.
    std::vector<std::string> lines;
    // The card as read, still folded, with its line ends turned into "\r\n".
    std::string text;
};

// Goes through the text line by line and accepts "\r\n", "\n" and "\r" as line ends. Anything
// between cards is skipped, and a card without an END line runs to the end of the text.
// Continuations are joined to the last line in three ways: by a leading blank, by a
// quoted-printable soft break, and as unindented base64 data.
std::vector<RawCard> splitCards(std::string_view text)
{
    std::vector<RawCard> cards;
    bool inCard = false;
    bool base64Continues = false;
    size_t position = 0;
    while (position < text.size()) {
        size_t end = text.find_first_of("\r\n", position);
        std::string_view line
            = text.substr(position, end == std::string_view::npos ? std::string_view::npos : end - position);
        if (end == std::string_view::npos)
            position = text.size();
        else
            position = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);

        if (!inCard) {
            if (startsWithNoCase(line, "BEGIN:VCARD")) {
                inCard = true;
                base64Continues = false;
                cards.emplace_back();
                cards.back().lines.emplace_back("BEGIN:VCARD");
                cards.back().text.append(line).append("\r\n");
            }
            continue;
        }
        RawCard& card = cards.back();
        card.text.append(line).append("\r\n");
        std::string& last = card.lines.back();
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            // Only the first blank marks the fold; further ones belong to the value.
            last.append(line.substr(1));
            continue;
        }
        // An empty line ends a block of unindented base64 data.
        if (line.empty()) {
            base64Continues = false;
            continue;
        }
        if (startsWithNoCase(line, "END:VCARD")) {
            inCard = false;
            continue;
        }
        std::string head = upper(last.substr(0, last.find(':')));
        // The head must name the encoding, because a base64 value may end in '=' too, as padding,
        // and would then swallow the next property.
        if (!last.empty() && last.back() == '=' && head.find("QUOTED-PRINTABLE") != std::string::npos) {
            last.pop_back();
            last.append(line);
            continue;
        }
        // A colon is no base64 character, so a line without one still belongs to the data, while
        // one with a colon starts the next property.
        if (base64Continues && line.find(':') == std::string_view::npos) {
            last.append(line);
            continue;
        }
        card.lines.emplace_back(line);
        std::string newHead = upper(line.substr(0, line.find(':')));
        base64Continues = newHead.find("BASE64") != std::string::npos;
    }
    return cards;
}

// The same account may be listed twice, as "IMPP:skype:ann" and as "X-SKYPE:ann". The first entry
// wins along with its label, as labels are not compared.
void appendUnique(std::vector<InstantMessageAddress>& list, InstantMessageAddress address)
{
    for (const auto& existing : list) {
        if (existing.service == address.service && existing.userName == address.userName)
            return;
    }
    list.push_back(std::move(address));
}

RefPtr<Contact> contactFromLines(const std::vector<std::string>& lines)
{
    std::vector<Property> properties;
    for (size_t i = 1; i < lines.size(); ++i)
        properties.push_back(parseLine(lines[i]));

    // Collected in a pass of its own, because a label line may come after the property it names.
    // Groups are upper-cased on both sides, so "Item1" and "item1" are the same.
    std::map<std::string, String> groupLabels;
    for (const auto& property : properties) {
        if (property.name == "X-ABLABEL" && !property.group.empty())
            groupLabels[upper(property.group)] = textValue(property);
    }

    auto contact = Contact::create();
    std::set<std::string> usedGroups;
    std::vector<LabeledText> phones, emails, urls;
    std::vector<PostalAddress> addresses;
    std::vector<InstantMessageAddress> messages;
    std::vector<std::string> others;
    // Points into `properties`, which must not grow from here on. The decision about these lines
    // waits until all are seen, as a later line may still use their group.
    std::vector<const Property*> otherProperties;
    String formattedName;
    bool hasNameProperty = false;

    auto labelFor = [&](const Property& property, Labels kind) -> String {
        if (!property.group.empty()) {
            auto label = groupLabels.find(upper(property.group));
            if (label != groupLabels.end())
                return label->second;
        }
        return ContactLabels::labelForTypes(kind, property.types());
    };

    for (const auto& property : properties) {
        const std::string& name = property.name;
        bool used = true;
        if (name == "UID") {
            // A blank UID becomes null and not an empty string.
            contact->setIdentifier(orNull(textValue(property).trimmed()));
        } else if (name == "N") {
            auto parts = components(property, 5);
            contact->setFamilyName(parts[0]);
            contact->setGivenName(parts[1]);
            contact->setMiddleName(parts[2]);
            contact->setNamePrefix(parts[3]);
            contact->setNameSuffix(parts[4]);
            hasNameProperty = true;
        } else if (name == "FN") {
            formattedName = textValue(property);
        } else if (name == "NICKNAME") {
            contact->setNickname(textValue(property));
        } else if (name == "ORG") {
            auto parts = components(property, 2);
            contact->setOrganizationName(parts[0]);
            contact->setDepartmentName(parts[1]);
        } else if (name == "TITLE") {
            contact->setJobTitle(textValue(property));
        } else if (name == "NOTE") {
            contact->setNote(textValue(property));
        } else if (name == "BDAY") {
            contact->setBirthday(parseBirthday(property));
        } else if (name == "TEL") {
            std::string number = unescape(decodedText(property));
            // vCard 4.0 writes numbers as "tel:" links, marked as such.
            if (upper(property.firstParameter("VALUE")) == "URI" && startsWithNoCase(number, "TEL:"))
                number = number.substr(4);
            phones.push_back({ labelFor(property, Labels::Phone), String(number).trimmed() });
        } else if (name == "EMAIL") {
            emails.push_back({ labelFor(property, Labels::Email), textValue(property).trimmed() });
        } else if (name == "URL") {
            urls.push_back({ labelFor(property, Labels::URL), textValue(property).trimmed() });
        } else if (name == "ADR") {
            auto parts = components(property, 7);
            // The line lists post office box, extended address, street, city, state, postal code
            // and country, while the struct keeps the first two at its end; hence parts 2 to 6
            // come before 0 and 1.
            addresses.push_back({ labelFor(property, Labels::Address), parts[2], parts[3], parts[4], parts[5], parts[6],
                parts[0], parts[1] });
        } else if (name == "IMPP") {
            std::string uri = unescape(decodedText(property));
            size_t colon = uri.find(':');
            std::string scheme
                = colon == std::string::npos ? std::string() : String(uri.substr(0, colon)).lowercased().utf8();
            String service = String(property.firstParameter("X-SERVICE-TYPE"));
            // A named service wins over the scheme. Otherwise "skype:ann" gives the service
            // "Skype" and the user "ann"; an unknown scheme leaves the service null, and text
            // without a colon is all user name.
            if (service.isEmpty()) {
                auto known = serviceForScheme().find(scheme);
                service = known == serviceForScheme().end() ? String() : String(known->second);
            }
            String user(colon == std::string::npos ? uri : uri.substr(colon + 1));
            appendUnique(messages, { labelFor(property, Labels::InstantMessage), service, user });
        } else if (serviceForLegacyProperty().count(name)) {
            appendUnique(messages,
                { labelFor(property, Labels::InstantMessage), String(serviceForLegacyProperty().at(name)),
                    textValue(property).trimmed() });
        } else if (name == "PHOTO") {
            std::string encoding = upper(property.firstParameter("ENCODING"));
            if (encoding == "B" || encoding == "BASE64") {
                // Takes the raw value and not decodedText, whose character conversion would damage
                // image bytes.
                contact->setImageData(Data::create(base64Decode(property.value), false));
            } else if (startsWithNoCase(property.value, "DATA:")
                && property.value.find(";base64,") != std::string::npos) {
                contact->setImageData(
                    Data::create(base64Decode(property.value.substr(property.value.find(',') + 1)), false));
            } else {
                // A photo that is not embedded, such as a link, is not loaded; its line goes the
                // way of properties without a field.
                used = false;
            }
        } else if (name == "X-ABLABEL" || name == "VERSION" || name == "PRODID" || name == "REV" || name == "LABEL"
            || name == "END" || name.empty()) {
            // Labels were read above; the others are made anew on writing.
        } else {
            used = false;
        }
        if (used && !property.group.empty())
            usedGroups.insert(upper(property.group));
        if (!used)
            otherProperties.push_back(&property);
    }
    for (const Property* property : otherProperties) {
        // Lines grouped with a property that is written anew (an address's "X-ABADR") would end up in
        // the wrong group.
        if (!property->group.empty() && usedGroups.count(upper(property->group)))
            continue;
        others.push_back(property->line);
    }
    // vCard 4.0 may leave out N: the formatted name is then all there is of the name.
    if (!hasNameProperty && !formattedName.isEmpty() && formattedName != contact->organizationName())
        contact->setGivenName(formattedName);
    contact->setPhoneNumbers(std::move(phones));
    contact->setEmailAddresses(std::move(emails));
    contact->setUrlAddresses(std::move(urls));
    contact->setPostalAddresses(std::move(addresses));
    contact->setInstantMessageAddresses(std::move(messages));
    contact->setOtherVCardLines(std::move(others));
    return contact;
}

// MARK: Writing

std::string escape(const String& text)
{
    // The counterpart of unescape: "a;b" becomes "a\;b", which splitEscaped later keeps in one
    // part.
    std::string result;
    for (char c : text.utf8()) {
        switch (c) {
        case '\\':
            result += "\\\\";
            break;
        case '\n':
            result += "\\n";
            break;
        // Dropped, so a "\r\n" in the text is written as one escaped line break.
        case '\r':
            break;
        case ',':
            result += "\\,";
            break;
        case ';':
            result += "\\;";
            break;
        default:
            result.push_back(c);
        }
    }
    return result;
}

// A link keeps its commas and semicolons; only what would end the line is escaped.
std::string escapeURI(const String& text)
{
    std::string result;
    for (char c : text.utf8()) {
        if (c == '\\')
            result += "\\\\";
        else if (c == '\n')
            result += "\\n";
        else if (c != '\r')
            result.push_back(c);
    }
    return result;
}

// A parameter value: quoted when it holds a separator; quotes and line breaks cannot be written.
std::string parameterValue(const String& text)
{
    std::string result;
    bool needsQuotes = false;
    for (char c : text.utf8()) {
        if (c == '"' || c == '\r' || c == '\n')
            continue;
        // These are the characters at which parseLine ends an unquoted value.
        needsQuotes = needsQuotes || c == ':' || c == ';' || c == ',';
        result.push_back(c);
    }
    return needsQuotes ? "\"" + result + "\"" : result;
}

// Collects the text of one or several cards. The group counter runs on from card to card, so the
// groups made here get different numbers throughout the text.
class CardWriter {
public:
    void line(const std::string& content)
    {
        // Folds at 75 bytes without cutting a UTF-8 sequence; continuation lines begin with a blank.
        size_t position = 0;
        size_t limit = 75;
        while (content.size() - position > limit) {
            size_t cut = position + limit;
            // Steps back while the cut would fall on a continuation byte: with a two-byte letter
            // at positions 74 and 75 the cut moves from 75 to 74. The lower bound makes sure every
            // round takes at least one byte, even from malformed text.
            while (cut > position + 1 && (static_cast<unsigned char>(content[cut]) & 0xC0) == 0x80)
                --cut;
            m_text.append(content, position, cut - position).append("\r\n ");
            position = cut;
            // The leading blank counts towards the 75 bytes, so later pieces are one shorter: 200
            // plain letters are cut into 75, 74 and 51.
            limit = 74;
        }
        m_text.append(content, position).append("\r\n");
    }

    // The value must come escaped, as only the caller knows which semicolons separate parts; the
    // label is escaped here. A mobile number gives "TEL;TYPE=CELL:123", while the label "Boat"
    // gives "item1.TEL:123" followed by "item1.X-ABLabel:Boat".
    void labeled(const char* name, Labels kind, const String& label, const std::string& value)
    {
        bool custom = false;
        auto types = ContactLabels::typesForLabel(kind, label, &custom);
        std::string head;
        if (custom)
            head = "item" + std::to_string(++m_group) + ".";
        head += name;
        if (!types.empty()) {
            head += ";TYPE=";
            for (size_t i = 0; i < types.size(); ++i)
                head += (i ? "," : "") + types[i];
        }
        line(head + ":" + value);
        // The counter was raised once for the property, so both lines carry the same number; that
        // is what ties the label to it.
        if (custom)
            line("item" + std::to_string(m_group) + ".X-ABLabel:" + escape(label));
    }

    // Moves the text out, so it should be the last call on a writer.
    std::string take() { return std::move(m_text); }

private:
    std::string m_text;
    int m_group { 0 };
};

// Goes by the first bytes of the image. An unknown format gives an empty string, and the PHOTO
// line is then written without a TYPE.
std::string imageType(const Data& data)
{
    auto bytes = data.span();
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8)
        return "JPEG";
    if (bytes.size() >= 4 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G')
        return "PNG";
    if (bytes.size() >= 3 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F')
        return "GIF";
    return {};
}

void write(CardWriter& writer, const Contact& contact)
{
    writer.line("BEGIN:VCARD");
    writer.line("VERSION:3.0");
    writer.line("PRODID:-//Orvex//Contacts//EN");
    if (!contact.identifier().isEmpty())
        writer.line("UID:" + escape(contact.identifier()));
    // Written even when all parts are empty. For a contact with only an organisation FN holds that
    // name, and the presence of N keeps contactFromLines from considering FN as a given name.
    writer.line("N:" + escape(contact.familyName()) + ";" + escape(contact.givenName()) + ";"
        + escape(contact.middleName()) + ";" + escape(contact.namePrefix()) + ";" + escape(contact.nameSuffix()));
    String fullName = contact.fullName();
    writer.line("FN:" + escape(fullName.isNull() ? String::empty() : fullName));
    if (!contact.nickname().isEmpty())
        writer.line("NICKNAME:" + escape(contact.nickname()));
    if (!contact.organizationName().isEmpty() || !contact.departmentName().isEmpty()) {
        // The organisation keeps its place even when empty: the department "Sales" alone gives
        // "ORG:;Sales", which reads back as the second part.
        std::string organization = "ORG:" + escape(contact.organizationName());
        if (!contact.departmentName().isEmpty())
            organization += ";" + escape(contact.departmentName());
        writer.line(organization);
    }
    if (!contact.jobTitle().isEmpty())
        writer.line("TITLE:" + escape(contact.jobTitle()));
    if (auto birthday = contact.birthday()) {
        char text[16];
        // Both forms are ones parseBirthday accepts: "1985-04-12" with a year and "--04-12"
        // without. The longer has 10 characters, which fit the buffer with its terminator.
        if (birthday->year)
            std::snprintf(text, sizeof(text), "%04d-%02d-%02d", *birthday->year, birthday->month, birthday->day);
        else
            std::snprintf(text, sizeof(text), "--%02d-%02d", birthday->month, birthday->day);
        writer.line(std::string("BDAY:") + text);
    }
    for (const auto& phone : contact.phoneNumbers())
        writer.labeled("TEL", Labels::Phone, phone.label, escape(phone.value));
    for (const auto& email : contact.emailAddresses())
        writer.labeled("EMAIL", Labels::Email, email.label, escape(email.value));
    for (const auto& address : contact.postalAddresses()) {
        // Each part is escaped by itself and then joined with bare semicolons, in the order in
        // which reading expects them.
        writer.labeled("ADR", Labels::Address, address.label,
            escape(address.postOfficeBox) + ";" + escape(address.extendedAddress) + ";" + escape(address.street) + ";"
                + escape(address.city) + ";" + escape(address.state) + ";" + escape(address.postalCode) + ";"
                + escape(address.country));
    }
    for (const auto& url : contact.urlAddresses())
        writer.labeled("URL", Labels::URL, url.label, escape(url.value));
    for (const auto& message : contact.instantMessageAddresses()) {
        std::string scheme = schemeForService(message.service);
        std::string head = "IMPP";
        // Keeps the service name as given, which the scheme alone could not do for a custom one.
        if (!message.service.isEmpty())
            head += ";X-SERVICE-TYPE=" + parameterValue(message.service);
        writer.labeled(head.c_str(), Labels::InstantMessage, message.label, scheme + ":" + escapeURI(message.userName));
    }
    if (!contact.note().isEmpty())
        writer.line("NOTE:" + escape(contact.note()));
    // An empty image is treated like none, so no PHOTO line without data is written.
    if (const auto& image = contact.imageData(); image && image->length()) {
        std::string type = imageType(*image);
        writer.line("PHOTO;ENCODING=b" + (type.empty() ? std::string() : ";TYPE=" + type) + ":"
            + Base64::encode(image->span()));
    }
    // These lines still have their original escaping and must not be escaped again; they are only
    // folded anew.
    for (const auto& other : contact.otherVCardLines())
        writer.line(other);
    writer.line("END:VCARD");
}

} // namespace

// Pairs each contact with the text it came from, so a caller can write an unchanged card back
// without serializing it.
std::vector<Card> parseCards(std::string_view text)
{
    std::vector<Card> cards;
    for (auto& raw : splitCards(text))
        cards.push_back({ contactFromLines(raw.lines), std::move(raw.text) });
    return cards;
}

// Expects unfolded lines. The name is compared without case and any group is ignored; the first
// match is answered, or null when there is none.
String textValueOf(const std::vector<std::string>& lines, std::string_view name)
{
    std::string wanted = upper(name);
    for (const auto& line : lines) {
        Property property = parseLine(line);
        if (property.name == wanted)
            return textValue(property);
    }
    return {};
}

std::vector<RefPtr<Contact>> parse(std::string_view text)
{
    std::vector<RefPtr<Contact>> contacts;
    for (auto& card : parseCards(text))
        contacts.push_back(std::move(card.contact));
    return contacts;
}

std::string serialize(const Contact& contact)
{
    CardWriter writer;
    write(writer, contact);
    return writer.take();
}

std::string serialize(const std::vector<RefPtr<Contact>>& contacts)
{
    // One writer serves all contacts, so the group numbers do not start again with each card.
    CardWriter writer;
    for (const auto& contact : contacts)
        write(writer, *contact);
    return writer.take();
}

} // namespace Orvex::VCard
