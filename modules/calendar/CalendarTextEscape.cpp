// The calendar module: components and properties that libical does not know, kept in properties it
// keeps (CalendarTextEscape.h).
#include "CalendarTextEscape.h"

#include "crypto/Base64.h"
#include <algorithm>
#include <cctype>
#include <libical/ical.h>
#include <vector>

namespace Orvex::CalendarTextEscape {

namespace {

// The lines are views into the given text, so that text must outlive them; escape and unescape
// keep the unfolded string in a local for this. Blank lines are dropped and one trailing CR is
// taken off, so LF and CRLF files give the same lines.
std::vector<std::string_view> linesOf(std::string_view unfolded)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < unfolded.size()) {
        size_t end = unfolded.find('\n', start);
        if (end == std::string_view::npos)
            end = unfolded.size();
        std::string_view line = unfolded.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string upper(std::string_view text)
{
    std::string result(text);
    // toupper is undefined for negative values, which bytes above 127 are wherever char is signed,
    // hence the unsigned char parameter.
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::toupper(c); });
    return result;
}

bool isKnownComponent(const std::string& name)
{
    icalcomponent_kind kind = icalcomponent_string_to_kind(name.c_str());
    // Kinds that are only generic, such as the one for X- components, count as unknown, so escape
    // packs those components too.
    return kind != ICAL_NO_COMPONENT && kind != ICAL_X_COMPONENT && kind != ICAL_XLICINVALID_COMPONENT
        && kind != ICAL_ANY_COMPONENT;
}

bool isKeptProperty(const std::string& name)
{
    // X- names pass before libical is asked. That covers the two names escape writes itself, so a
    // property that is already packed is not packed again.
    if (name.starts_with("X-"))
        return true;
    icalproperty_kind kind = icalproperty_string_to_kind(name.c_str());
    return kind != ICAL_NO_PROPERTY && kind != ICAL_ANY_PROPERTY;
}

// Appends the line folded after 75 octets, never inside a UTF-8 sequence.
void appendFolded(std::string& out, std::string_view line)
{
    size_t limit = 75;
    while (line.size() > limit) {
        size_t cut = limit;
        // line[cut] is the first byte of the next piece. While it is a UTF-8 continuation byte
        // (10xxxxxx) the cut moves back to the start of that character; stopping at 1 makes sure
        // each round takes at least one byte.
        while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        out.append(line.substr(0, cut));
        out.append("\r\n ");
        line.remove_prefix(cut);
        // The space that opens a continuation line counts towards its 75 octets. A line of 150
        // ASCII characters comes out as pieces of 75, 74 and 1.
        limit = 74;
    }
    out.append(line);
    out.append("\r\n");
}

} // namespace

std::string unfold(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A line end counts as a fold only when a space or tab follows. Together with the loop's
        // own step this skips three characters here and two for a bare LF below, so "SUM", CRLF, "
        // MARY" becomes "SUMMARY"; other line ends are copied for linesOf to split on.
        if (c == '\r' && i + 2 < text.size() && text[i + 1] == '\n' && (text[i + 2] == ' ' || text[i + 2] == '\t')) {
            i += 2;
            continue;
        }
        if (c == '\n' && i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '\t')) {
            i += 1;
            continue;
        }
        result.push_back(c);
    }
    return result;
}

std::string nameOf(std::string_view line)
{
    // A line with neither separator is taken whole as the name.
    size_t end = line.find_first_of(";:");
    return upper(line.substr(0, end == std::string_view::npos ? line.size() : end));
}

std::string_view valueOf(std::string_view line)
{
    // Colons inside quotes belong to a parameter: ATTENDEE;CN="A:B":mailto:x gives "mailto:x". The
    // result is a view into the line, empty when there is no such colon.
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return line.substr(i + 1);
    }
    return {};
}

std::optional<std::string> parameterOf(std::string_view line, std::string_view parameter)
{
    std::string wanted = upper(parameter);
    size_t position = line.find_first_of(";:");
    bool quoted = false;
    // Each round starts on the semicolon before a parameter and ends on the separator after it. A
    // colon there starts the value and ends the search, so text in the value is not mistaken for a
    // parameter. The first match wins, and names compare without regard to case.
    while (position != std::string_view::npos && position < line.size() && line[position] == ';') {
        size_t start = position + 1;
        size_t end = start;
        quoted = false;
        for (; end < line.size(); ++end) {
            if (line[end] == '"')
                quoted = !quoted;
            else if (!quoted && (line[end] == ';' || line[end] == ':'))
                break;
        }
        std::string_view entry = line.substr(start, end - start);
        size_t equals = entry.find('=');
        if (equals != std::string_view::npos && upper(entry.substr(0, equals)) == wanted) {
            std::string value(entry.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return value;
        }
        position = end;
    }
    return std::nullopt;
}

std::string encode(std::string_view text)
{
    return Base64::encode(text);
}

std::optional<std::string> decode(std::string_view value)
{
    auto bytes = Base64::decode(value, Base64::Decoding::IgnoreUnknownCharacters);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::string escape(std::string_view text)
{
    // Unfolding comes first because a fold may split a name or a BEGIN line; the tests below need
    // whole content lines.
    std::string unfolded = unfold(text);
    std::vector<std::string_view> lines = linesOf(unfolded);
    std::string out;
    out.reserve(unfolded.size() + 64);
    size_t depth = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        std::string name = nameOf(line);
        if (name == "BEGIN") {
            std::string component = upper(valueOf(line));
            // The outermost component stays as it is even when its name is unknown, since a packed
            // property needs a component around it.
            if (depth == 0 || isKnownComponent(component)) {
                ++depth;
                out.append(line);
                out.append("\r\n");
                continue;
            }
            // The whole component, nested ones included, as one kept property.
            std::string block;
            // Finds the matching END by counting, without comparing names. The BEGIN at i raises
            // the count to 1 first, so an END inside a nested component brings it back only to 1
            // or more and the block goes on.
            size_t nested = 0;
            size_t j = i;
            for (; j < lines.size(); ++j) {
                std::string inner = nameOf(lines[j]);
                if (inner == "BEGIN")
                    ++nested;
                else if (inner == "END" && --nested == 0)
                    break;
            }
            // When no END matches, j stands one past the last line; the limit keeps the index in
            // range and the block takes the rest of the text.
            for (size_t k = i; k <= std::min(j, lines.size() - 1); ++k) {
                block.append(lines[k]);
                block.append("\r\n");
            }
            out.append(componentProperty);
            out.push_back(':');
            out.append(encode(block));
            out.append("\r\n");
            // The loop's own step then moves past the END that was packed with the block.
            i = j;
            continue;
        }
        if (name == "END") {
            // A stray END must not take the unsigned depth below zero, where it would wrap to a
            // huge value.
            if (depth)
                --depth;
            out.append(line);
            out.append("\r\n");
            continue;
        }
        if (depth && !isKeptProperty(name)) {
            out.append(propertyProperty);
            out.push_back(':');
            out.append(encode(line));
            out.append("\r\n");
            continue;
        }
        out.append(line);
        out.append("\r\n");
    }
    return out;
}

std::string unescape(std::string_view text)
{
    std::string unfolded = unfold(text);
    std::vector<std::string_view> lines = linesOf(unfolded);
    std::string out;
    out.reserve(unfolded.size() + 64);
    // One list for each open component, innermost last, holding the blocks that go back in before
    // its END. Putting a block where its property stood could leave it among the properties of its
    // parent.
    std::vector<std::vector<std::string>> pending;
    for (std::string_view line : lines) {
        std::string name = nameOf(line);
        if (name == "BEGIN") {
            pending.emplace_back();
            appendFolded(out, line);
            continue;
        }
        if (name == "END") {
            if (!pending.empty()) {
                // Blocks come back in the order their properties were met. Their lines are written
                // as they are, without another unescape, because escape packs nested components
                // into the same block as plain text.
                for (const std::string& block : pending.back()) {
                    for (std::string_view inner : linesOf(block))
                        appendFolded(out, inner);
                }
                pending.pop_back();
            }
            appendFolded(out, line);
            continue;
        }
        if (name == componentProperty || name == propertyProperty) {
            auto decoded = decode(valueOf(line));
            if (!decoded)
                continue;
            if (name == propertyProperty) {
                // The packed line was stored unfolded, so it is folded anew here.
                for (std::string_view inner : linesOf(*decoded))
                    appendFolded(out, inner);
            } else if (!pending.empty()) {
                pending.back().push_back(std::move(*decoded));
            }
            continue;
        }
        appendFolded(out, line);
    }
    return out;
}

} // namespace Orvex::CalendarTextEscape
