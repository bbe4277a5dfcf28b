/*
 * Reads an Atom or RSS document into feed items. parseFeed() parses the bytes and chooses by the
 * root element: Atom entries go to feedAtomEntry(), while RSS and RDF roots are walked by
 * feedCollectRSS(), which hands each item to feedRSSItem(). Both readers share the helpers for
 * text, links, enclosures and dates. Dates pass through parseDate(), which picks one of two format
 * readers by the shape of the text, and both end in feedUTC(). A date that cannot be read leaves a
 * nil value and does not fail the feed.
 */
#include "utilities/KPFeedParser.h"

#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include <cstring>
#include <ctime>
#include "xml/XMLDocument.h"
#include <memory>

using namespace Orvex;

namespace {

bool feedNameIs(const XMLNode& node, const char* name)
{
    return node.isElement(name);
}

constexpr const char* atomNamespace = "http://www.w3.org/2005/Atom";
constexpr const char* contentNamespace = "http://purl.org/rss/1.0/modules/content/";
constexpr const char* dublinCoreNamespace = "http://purl.org/dc/elements/1.1/";

String feedContent(const XMLDocument& document, const XMLNode& node)
{
    return String(document.textContent(node)).trimmed();
}

String feedAttribute(const XMLNode& node, const char* name)
{
    const std::string* value = node.attribute(name);
    // A missing attribute gives a null text, so callers can test isEmpty() for missing and empty
    // alike.
    return value ? String(*value) : String();
}

// An Atom text construct: XHTML content is its markup, other kinds their text.
String feedAtomText(const XMLDocument& document, const XMLNode& node)
{
    if (feedAttribute(node, "type") != "xhtml")
        return feedContent(document, node);
    std::string markup;
    // Only what lies inside the child elements is kept, which drops the wrapper: a content of
    // "<div><p>Hi</p></div>" gives "<p>Hi</p>".
    for (const XMLNode& child : node.children) {
        if (child.kind != XMLNode::Kind::Element)
            continue;
        for (const XMLNode& inner : child.children)
            markup += document.markup(inner);
    }
    return String(markup).trimmed();
}

// The base of relative links at a node: its xml:base (and its ancestors'), resolved against the feed's link.
RefPtr<URL> feedBase(const XMLNode& node, const URL* feedURL)
{
    // The const_cast only lets the URL be held by a RefPtr; nothing here changes it.
    RefPtr<URL> base = feedURL ? RefPtr<URL>(const_cast<URL*>(feedURL)) : nullptr;
    if (!node.base.empty()) {
        // A base that does not resolve leaves the feed's own link as the base.
        if (auto resolved = URL::create(String(node.base), base))
            base = resolved;
    }
    return base;
}

String feedLink(const String& href, const XMLNode& node, const URL* feedURL)
{
    // Returned early, because an empty reference resolved against a base would stand for the base
    // itself and a missing link would seem present.
    if (href.isEmpty())
        return href;
    RefPtr<URL> resolved = URL::create(href, feedBase(node, feedURL));
    // A link that cannot be resolved is kept as written.
    return resolved ? resolved->absoluteString() : href;
}

Value feedDate(const String& text)
{
    auto date = KPFeedParser::parseDate(text);
    return date ? Value(*date) : Value();
}

// "url" is set even when empty, while "type" and "length" are left out when the feed gives none.
// The length stays a text.
RefPtr<Dictionary> feedEnclosure(const String& url, const String& type, const String& length)
{
    auto enclosure = Dictionary::create();
    enclosure->set("url", Value(url));
    if (!type.isEmpty())
        enclosure->set("type", Value(type));
    if (!length.isEmpty())
        enclosure->set("length", Value(length));
    return enclosure;
}

RefPtr<KPFeedItem> feedRSSItem(const XMLDocument& document, const XMLNode& item, const URL* feedURL)
{
    auto feedItem = Orvex::make<KPFeedItem>();
    auto enclosures = Array::create();
    String guid;
    for (const XMLNode& child : item.children) {
        if (child.kind != XMLNode::Kind::Element)
            continue;
        // The namespace is checked before the name, so a "title" from some other extension cannot
        // replace the item's own.
        std::string_view space = child.namespaceURI;
        if (space == contentNamespace) {
            if (feedNameIs(child, "encoded"))
                feedItem->setContent(feedContent(document, child));
        } else if (space == dublinCoreNamespace) {
            // Dublin Core values only fill gaps. The plain author and pubDate below assign without
            // that test, so they replace these when they come later.
            if (feedNameIs(child, "creator") && feedItem->author().isEmpty())
                feedItem->setAuthor(feedContent(document, child));
            else if (feedNameIs(child, "date") && !feedItem->date())
                feedItem->setDate(feedDate(feedContent(document, child)));
        } else if (space.empty() || space == "http://purl.org/rss/1.0/") {
            if (feedNameIs(child, "title"))
                feedItem->setTitle(feedContent(document, child));
            else if (feedNameIs(child, "link"))
                feedItem->setLink(feedLink(feedContent(document, child), child, feedURL));
            else if (feedNameIs(child, "guid"))
                guid = feedContent(document, child);
            else if (feedNameIs(child, "pubDate"))
                feedItem->setDate(feedDate(feedContent(document, child)));
            else if (feedNameIs(child, "description"))
                feedItem->setSummary(feedContent(document, child));
            else if (feedNameIs(child, "author"))
                feedItem->setAuthor(feedContent(document, child));
            else if (feedNameIs(child, "enclosure"))
                enclosures->append(Value(feedEnclosure(feedLink(feedAttribute(child, "url"), child, feedURL),
                    feedAttribute(child, "type"), feedAttribute(child, "length"))));
        }
    }
    // Without a guid the link identifies the item.
    feedItem->setIdentifier(guid.isEmpty() ? feedItem->link() : guid);
    // A guid that looks like a web address stands in for a missing link.
    if (feedItem->link().isEmpty() && guid.startsWith("http"))
        feedItem->setLink(guid);
    // An item without enclosures keeps a null array, not an empty one.
    if (enclosures->count())
        feedItem->setEnclosures(enclosures);
    return feedItem;
}

RefPtr<KPFeedItem> feedAtomEntry(const XMLDocument& document, const XMLNode& entry, const URL* feedURL)
{
    auto feedItem = Orvex::make<KPFeedItem>();
    auto enclosures = Array::create();
    for (const XMLNode& child : entry.children) {
        // Elements outside the Atom namespace are skipped, so extensions that reuse Atom's names
        // have no effect.
        if (child.kind != XMLNode::Kind::Element || child.namespaceURI != atomNamespace)
            continue;
        if (feedNameIs(child, "id")) {
            feedItem->setIdentifier(feedContent(document, child));
        } else if (feedNameIs(child, "title")) {
            feedItem->setTitle(feedAtomText(document, child));
        } else if (feedNameIs(child, "link")) {
            // A link without "rel" counts as "alternate". The first such link with an address
            // wins, enclosures are gathered apart, and other relations such as "self" are ignored.
            String rel = feedAttribute(child, "rel");
            String href = feedLink(feedAttribute(child, "href"), child, feedURL);
            if (rel == "enclosure")
                enclosures->append(Value(feedEnclosure(href, feedAttribute(child, "type"), feedAttribute(child, "length"))));
            else if ((rel.isEmpty() || rel == "alternate") && feedItem->link().isEmpty())
                feedItem->setLink(href);
        } else if (feedNameIs(child, "updated")) {
            feedItem->setUpdated(feedDate(feedContent(document, child)));
        } else if (feedNameIs(child, "published")) {
            feedItem->setDate(feedDate(feedContent(document, child)));
        } else if (feedNameIs(child, "summary")) {
            feedItem->setSummary(feedAtomText(document, child));
        } else if (feedNameIs(child, "content")) {
            feedItem->setContent(feedAtomText(document, child));
        } else if (feedNameIs(child, "author") && feedItem->author().isEmpty()) {
            // Further author elements are read only while no name has been found, so the first
            // named author is kept.
            for (const XMLNode& part : child.children) {
                if (feedNameIs(part, "name"))
                    feedItem->setAuthor(feedContent(document, part));
            }
        }
    }
    // An entry whose published date is missing or unreadable takes its updated date.
    if (!feedItem->date())
        feedItem->setDate(feedItem->updated());
    if (enclosures->count())
        feedItem->setEnclosures(enclosures);
    return feedItem;
}

void feedCollectRSS(
    const XMLDocument& document, const XMLNode& parent, const URL* feedURL, std::vector<RefPtr<KPFeedItem>>& items)
{
    // Items are taken both directly under the root, where RSS 1.0 puts them, and inside a channel,
    // as in RSS 2.0. The recursion keeps document order.
    for (const XMLNode& child : parent.children) {
        if (feedNameIs(child, "item"))
            items.push_back(feedRSSItem(document, child, feedURL));
        else if (feedNameIs(child, "channel"))
            feedCollectRSS(document, child, feedURL, items);
    }
}

// Reads exactly `count` decimal digits at `at`, or gives -1 when the text is too short or holds
// anything else. Zero therefore stays a valid result: position 5 of "2003-12" gives 12.
int feedDigits(std::string_view text, size_t at, size_t count)
{
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Turns local fields and their offset from UTC into a moment. The offset is subtracted: 18:30:02
// at +60 minutes is 17:30:02 UTC.
std::optional<Date> feedUTC(int year, int month, int day, int hour, int minute, double second, int offsetMinutes)
{
    // Hour 24 and day 31 pass for every month, since timegm carries the excess over into the next
    // day or month. The limit of 61 admits a leap second.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 59 || second >= 61)
        return std::nullopt;
    std::tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    time_t seconds = timegm(&fields);
    // Seconds are added after timegm because its fields hold whole numbers only and would lose the
    // fraction.
    return Date::fromUnixTime(static_cast<double>(seconds) + second - offsetMinutes * 60.0);
}

// Reads by fixed positions, so the year, month and day must have their full width.
std::optional<Date> feedRFC3339(std::string_view text)
{
    int year = feedDigits(text, 0, 4), month = feedDigits(text, 5, 2), day = feedDigits(text, 8, 2);
    // The order matters: a day that is not negative proves at least ten bytes, so reading
    // positions 4 and 7 is within bounds.
    if (year < 0 || month < 0 || day < 0 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    // A date alone means midnight UTC.
    if (text.size() == 10)
        return feedUTC(year, month, day, 0, 0, 0, 0);
    if (text.size() < 19 || (text[10] != 'T' && text[10] != 't' && text[10] != ' '))
        return std::nullopt;
    int hour = feedDigits(text, 11, 2), minute = feedDigits(text, 14, 2), second = feedDigits(text, 17, 2);
    if (hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    size_t at = 19;
    double fraction = 0;
    if (at < text.size() && text[at] == '.') {
        double scale = 0.1;
        // Each digit weighs a tenth of the one before: ".25" adds 0.2 and 0.05.
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, scale /= 10)
            fraction += (text[at] - '0') * scale;
    }
    int offset = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        int hours = feedDigits(text, at + 1, 2), minutes = feedDigits(text, at + 4, 2);
        if (hours < 0 || minutes < 0)
            return std::nullopt;
        // "-05:30" gives -(5 * 60 + 30) = -330 minutes.
        offset = (text[at] == '-' ? -1 : 1) * (hours * 60 + minutes);
    } else if (at >= text.size() || (text[at] != 'Z' && text[at] != 'z')) {
        // A time without a zone is refused, as it names no definite moment.
        return std::nullopt;
    }
    return feedUTC(year, month, day, hour, minute, second + fraction, offset);
}

std::optional<Date> feedRFC822(const String& text)
{
    std::string value = text.utf8();
    // The weekday is optional and takes no part, so everything up to the comma is dropped.
    if (size_t comma = value.find(','); comma != std::string::npos)
        value = value.substr(comma + 1);
    char monthName[4] = {};
    char zone[16] = {};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    // The widths 3 and 15 leave room for the closing zero in the buffers of 4 and 16. The zone may
    // be absent, which makes six fields enough.
    int read = std::sscanf(value.c_str(), " %d %3s %d %d:%d:%d %15s", &day, monthName, &year, &hour, &minute, &second, zone);
    // Fewer than six fields suggests a time without seconds: "07 Sep 2002 00:00 GMT" stops after
    // the minute. The second try omits the seconds and needs five.
    if (read < 6) {
        second = 0;
        read = std::sscanf(value.c_str(), " %d %3s %d %d:%d %15s", &day, monthName, &year, &hour, &minute, zone);
        if (read < 5)
            return std::nullopt;
    }
    static const char* months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    // An unknown month name leaves 0, which feedUTC() rejects.
    int month = 0;
    for (int i = 0; i < 12; ++i) {
        if (strcasecmp(monthName, months[i]) == 0)
            month = i + 1;
    }
    // Two-digit years turn at 50: 02 becomes 2002 and 99 becomes 1999.
    if (year < 100)
        year += year < 50 ? 2000 : 1900;
    int offset = 0;
    std::string_view zoneText(zone);
    // Numeric offsets have no colon here: "+0130" gives 1 * 60 + 30 = 90 minutes.
    if (!zoneText.empty() && (zoneText[0] == '+' || zoneText[0] == '-') && zoneText.size() >= 5) {
        int hours = feedDigits(zoneText, 1, 2), minutes = feedDigits(zoneText, 3, 2);
        if (hours >= 0 && minutes >= 0)
            offset = (zoneText[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
    } else {
        // Names not in this table, "GMT" among them, and a missing zone leave the offset at 0, so
        // the time reads as UTC.
        static const std::pair<const char*, int> zones[] = { { "EST", -300 }, { "EDT", -240 }, { "CST", -360 },
            { "CDT", -300 }, { "MST", -420 }, { "MDT", -360 }, { "PST", -480 }, { "PDT", -420 } };
        for (const auto& [name, minutes] : zones) {
            if (zoneText == name)
                offset = minutes;
        }
    }
    return feedUTC(year, month, day, hour, minute, second, offset);
}

} // namespace

std::optional<Date> KPFeedParser::parseDate(const String& text)
{
    String trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    std::string utf8 = trimmed.utf8();
    // The fifth byte tells the formats apart: a hyphen follows a four-digit year, as in
    // "2003-12-13", while "Sat, 07 Sep" has a space there. The kind of feed plays no part, so
    // either format works in both.
    if (utf8.size() >= 10 && utf8[4] == '-')
        return feedRFC3339(utf8);
    return feedRFC822(trimmed);
}

std::optional<std::vector<RefPtr<KPFeedItem>>> KPFeedParser::parseFeed(std::string_view bytes, const URL* feedURL)
{
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX))
        return std::nullopt;
    XMLDocument::Options options;
    // Feeds often wrap HTML in CDATA sections; as text nodes they are read by feedContent() like
    // any other text.
    options.cdataAsText = true;
    auto document = XMLDocument::parse(bytes, options);
    const XMLNode* root = document ? document->rootElement() : nullptr;
    if (!root)
        return std::nullopt;
    // A feed without entries returns this empty list, which callers can tell from nullopt, the
    // answer for something that is no feed.
    std::vector<RefPtr<KPFeedItem>> items;
    if (feedNameIs(*root, "feed") && root->namespaceURI == atomNamespace) {
        for (const XMLNode& child : root->children) {
            if (feedNameIs(child, "entry") && child.namespaceURI == atomNamespace)
                items.push_back(feedAtomEntry(*document, child, feedURL));
        }
        return items;
    }
    if (feedNameIs(*root, "rss") || feedNameIs(*root, "RDF")) {
        feedCollectRSS(*document, *root, feedURL, items);
        return items;
    }
    return std::nullopt;
}
