#pragma once

#include "utilities/KPFeedItem.h"
#include <optional>
#include <string_view>
#include <vector>

namespace Orvex {
class URL;
}

// The items of an RSS 2.0 or Atom 1.0 feed (RSS 1.0 items are read as RSS 2.0's): title, link (relative
// links resolved against xml:base and the feed's own link), identifier, dates, summary and content as
// HTML, author and enclosures. Nothing is fetched while parsing and no entity is expanded.
namespace KPFeedParser {

// Nullopt when the bytes are no feed (not XML, or another root element).
std::optional<std::vector<Orvex::RefPtr<KPFeedItem>>> parseFeed(std::string_view bytes, const Orvex::URL* feedURL);

// "Sat, 07 Sep 2002 00:00:01 GMT" (RFC 822, with zone names or offsets) and "2003-12-13T18:30:02+01:00"
// (RFC 3339); nullopt for anything else.
std::optional<Orvex::Date> parseDate(const Orvex::String&);

} // namespace KPFeedParser
