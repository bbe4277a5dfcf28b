/*
 * Publishes the fields of a feed item to the runtime as read-only properties and reduces its HTML
 * to plain text. The plain texts are computed from the stored HTML at every call, so they follow
 * later changes of summary or content.
 */
#include "utilities/KPFeedItem.h"

#include "runtime/ClassBuilder.h"
#include <array>
#include <utility>

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPFeedItem,
    b.property<&KPFeedItem::identifier>("identifier");
    b.property<&KPFeedItem::title>("title");
    b.property<&KPFeedItem::link>("link");
    b.property<&KPFeedItem::date>("date", "@\"NSDate\"");
    b.property<&KPFeedItem::updated>("updated", "@\"NSDate\"");
    b.property<&KPFeedItem::summary>("summary");
    b.property<&KPFeedItem::content>("content");
    b.property<&KPFeedItem::author>("author");
    b.property<&KPFeedItem::enclosures>("enclosures");
    b.property<&KPFeedItem::plainTextSummary>("plainTextSummary"))
// clang-format on

String KPFeedItem::plainTextSummary() const
{
    return plainText(m_summary);
}

String KPFeedItem::plainTextContent() const
{
    return plainText(m_content);
}

String KPFeedItem::description() const
{
    return m_title.isEmpty() ? m_link : m_title;
}

// Works in one pass, with no parsing of the HTML. "<p>A &amp; B</p>" becomes "A & B": each tag
// counts as a space, and the spaces at both ends vanish.
String KPFeedItem::plainText(const String& html)
{
    static constexpr std::array<std::pair<std::u16string_view, char16_t>, 7> entities { {
        { u"&amp;", u'&' }, { u"&lt;", u'<' }, { u"&gt;", u'>' }, { u"&quot;", u'"' }, { u"&#39;", u'\'' },
        { u"&apos;", u'\'' }, { u"&nbsp;", u' ' } } };
    std::u16string_view text = html.view();
    std::u16string out;
    bool space = false;
    auto put = [&](char16_t c) {
        bool isSpace = c == u' ' || c == u'\n' || c == u'\t' || c == u'\r';
        if (isSpace) {
            // White space is only noted here and written before the next visible character, so
            // none appears at the start or the end.
            space = !out.empty();
            return;
        }
        if (space)
            out.push_back(u' ');
        space = false;
        out.push_back(c);
    };
    for (size_t index = 0; index < text.size(); ++index) {
        char16_t c = text[index];
        if (c == u'<') {
            size_t end = text.find(u'>', index);
            // A "<" that is never closed ends the text: "a < b" gives "a".
            if (end == std::u16string_view::npos)
                break;
            index = end;
            put(u' ');
            continue;
        }
        if (c == u'&') {
            bool decoded = false;
            for (auto& [name, character] : entities) {
                if (text.substr(index, name.size()) == name) {
                    put(character);
                    // One less than the entity's length, as the loop adds one. Decoded characters
                    // are not read again, so "&amp;lt;" gives "&lt;" and not "<".
                    index += name.size() - 1;
                    decoded = true;
                    break;
                }
            }
            if (decoded)
                continue;
        }
        put(c);
    }
    return String(std::u16string_view(out));
}
