/*
 * Renders in three steps that share one list of markers: scan the text for tags, mark those that
 * pair up, then walk the list and append the text between matched tags in the style on top of a
 * stack. Names in the list are views into the markup, which has to outlive them.
 */
#include "text/MarkupRenderer.h"

#include <unordered_map>

namespace Orvex::MarkupRenderer {

namespace {

struct Marker {
    size_t begin; // position of "<"
    size_t end; // position after ">"
    std::u16string_view name;
    bool isClosing;
    bool isMatched { false };
};

bool isNameUnit(char16_t unit)
{
    return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9')
        || unit == u'-' || unit == u'_';
}

// Every "<name>" and "</name>" in the text, in order.
std::vector<Marker> findMarkers(std::u16string_view text)
{
    std::vector<Marker> markers;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'<')
            continue;
        size_t nameStart = i + 1;
        bool isClosing = nameStart < text.size() && text[nameStart] == u'/';
        if (isClosing)
            ++nameStart;
        size_t nameEnd = nameStart;
        while (nameEnd < text.size() && isNameUnit(text[nameEnd]))
            ++nameEnd;
        if (nameEnd == nameStart || nameEnd >= text.size() || text[nameEnd] != u'>')
            continue;
        markers.push_back({ i, nameEnd + 1, text.substr(nameStart, nameEnd - nameStart), isClosing });
        // Goes on after the ">". A failed attempt moves on by one unit only, so in "<<b>" the
        // marker at index 1 is still found.
        i = nameEnd;
    }
    return markers;
}

// Pairs each closing marker with the nearest open element of its name; the elements left open inside
// it, and closing markers with no open element, pair with nothing.
void pairMarkers(std::vector<Marker>& markers)
{
    std::vector<size_t> open;
    // Counts open elements by name, so that a closing marker without a partner leaves the stack
    // alone instead of emptying it and breaking the pairs around it.
    std::unordered_map<std::u16string_view, size_t> openCounts;
    for (size_t index = 0; index < markers.size(); ++index) {
        Marker& marker = markers[index];
        if (!marker.isClosing) {
            open.push_back(index);
            ++openCounts[marker.name];
            continue;
        }
        auto count = openCounts.find(marker.name);
        if (count == openCounts.end() || !count->second)
            continue;
        // Ends because the count showed an open element of this name. In "<b><i>x</b></i>" the
        // "</b>" drops "<i>" unmatched, and the later "</i>" finds a count of 0.
        for (;;) {
            Marker& opening = markers[open.back()];
            open.pop_back();
            --openCounts[opening.name];
            if (opening.name == marker.name) {
                opening.isMatched = true;
                marker.isMatched = true;
                break;
            }
        }
    }
}

} // namespace

RefPtr<AttributedString> render(const String& markup, const StyleBook& styles)
{
    std::u16string_view text = markup.view();
    std::vector<Marker> markers = findMarkers(text);
    pairMarkers(markers);

    std::vector<TextAttributes> stack;
    const TextAttributes* body = styles.styleFor(u"body");
    stack.push_back(body ? *body : TextAttributes());

    AttributedString::Builder builder;
    size_t position = 0;
    for (const Marker& marker : markers) {
        // The position stays put, so an unmatched tag goes out as text with the next run.
        if (!marker.isMatched)
            continue;
        builder.append(text.substr(position, marker.begin - position), stack.back());
        position = marker.end;
        if (marker.isClosing) {
            stack.pop_back();
        } else {
            const TextAttributes* style = styles.styleFor(marker.name);
            // An unknown name still pushes an entry, since its closing marker pops one.
            stack.push_back(style ? stack.back().overlaidWith(*style) : stack.back());
        }
    }
    builder.append(text.substr(position), stack.back());
    return builder.build();
}

} // namespace Orvex::MarkupRenderer
