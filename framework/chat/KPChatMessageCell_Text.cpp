/*
 * Turns a message's Markdown into styled text with tappable links, then measures, lays out and
 * shows it in a label. setText drives the path: render takes code out, turns the rest into tags,
 * has KPChatMarkup style them and lays links over the result, and limited shortens what is shown.
 * The texts of fenced code blocks go to the host table under m_copyOwner, so the host has to be
 * set before setText for a Copy link to find its text. A touch runs the other way: linkAtPoint
 * finds the link under the finger and openLink either asks the table to copy or opens the URL.
 */
#include "chat/KPChatMessageCell_Text.h"

#include "chat/KPChatMarkup.h"
#include "chat/KPChatMessagesViewController.h"
#include "image/TextLayout.h"
#include "net/URL.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "services/KPOrvexSupport.h"
#include "services/KPUtils.h"
#include "text/DataDetector.h"
#include "ui/Label.h"
#include "ui/SystemColors.h"
#include "ui/Touch.h"
#include "utilities/NSStringAttributed.h"
#include "utilities/NSStringExtended.h"
#include "utilities/NSURLExtended.h"
#include <algorithm>
#include <memory>
#include <unicode/regex.h>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPChatMessageCell_Text)

namespace {

// Compiled once per pattern; matchers are made per use, so every thread may use them.
class ChatMarkdownPattern {
public:
    // A pattern that does not compile leaves m_pattern null. matcher then returns null, and the
    // callers treat that as "no match": the text stays as it is.
    explicit ChatMarkdownPattern(const char16_t* pattern)
    {
        UErrorCode status = U_ZERO_ERROR;
        UParseError error;
        m_pattern.reset(icu::RegexPattern::compile(icu::UnicodeString(pattern), 0, error, status));
        if (U_FAILURE(status))
            m_pattern.reset();
    }
    // ICU's matcher refers to the input without copying it, so the caller must keep the string
    // alive and unchanged while it uses the matcher. That is why callers hold it in a named local
    // and do not pass a temporary.
    std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString& input) const
    {
        if (!m_pattern)
            return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> made(m_pattern->matcher(input, status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }

private:
    std::unique_ptr<icu::RegexPattern> m_pattern;
};

String fromICU(const icu::UnicodeString& text)
{
    return String(std::u16string_view(text.getBuffer(), static_cast<size_t>(text.length())));
}

// Both string types hold UTF-16 units, so the offsets ICU reports can index the String directly,
// as extract and render do.
icu::UnicodeString toICU(const String& text)
{
    auto units = text.view();
    return icu::UnicodeString(units.data(), static_cast<int32_t>(units.size()));
}

String replaceAllMatches(const String& text, const ChatMarkdownPattern& pattern, const char16_t* replacement)
{
    icu::UnicodeString input = toICU(text);
    auto matcher = pattern.matcher(input);
    if (!matcher)
        return text;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString result = matcher->replaceAll(icu::UnicodeString(replacement), status);
    return U_SUCCESS(status) ? fromICU(result) : text;
}

const ChatMarkdownPattern& fencedCodePattern()
{
    // The class matches line breaks too, which a plain dot would not, and the lazy quantifier
    // stops at the first closing fence, so two blocks in one message stay two.
    static const ChatMarkdownPattern pattern(u"```([\\s\\S]+?)```");
    return pattern;
}

const ChatMarkdownPattern& inlineCodePattern()
{
    // The dot does not cross a line break, so inline code has to open and close on the same line.
    static const ChatMarkdownPattern pattern(u"`(.*?)`");
    return pattern;
}

const ChatMarkdownPattern& linkPattern()
{
    // A link runs to the next white space, so whatever follows a generated link must be set apart
    // from it by a blank or a line break.
    static const ChatMarkdownPattern pattern(u"orvex://\\S+");
    return pattern;
}

// Code stands in the text as these private marks around its number while the rest is rewritten.
constexpr char16_t codeOpen = 0xFFF9;
constexpr char16_t codeClose = 0xFFFB;

String escapeMarkup(const String& text)
{
    return KPChatMarkup::escape(text);
}

// extract writes this link and render builds it again from the same uid to recognise it by string
// equality, so both must go through here. copyUIDForLink reads the uid back.
String copyLink(const String& uid)
{
    return format("orvex://%@?%@=%@&%@=%@", { String(KPChatMessageCell_Text::copyLinkHost), String(KPChatMessageCell_Text::copyUIDKey), uid,
                                                 String(KPChatMessageCell_Text::copyNameKey), String("Copy") });
}

// One stretch of code taken out of the text. The markup is finished and already escaped, and its
// index in the vector is the number that stands between the marks.
struct ExtractedCode {
    bool isBlock { false };
    String markup;
};

// Takes each match of the pattern out of the text, in order, leaving a numbered mark in its place.
String extract(const String& text, const ChatMarkdownPattern& pattern, bool isBlock, std::vector<ExtractedCode>& codes,
    std::vector<KPChatMessageCell_Text::CopyText>* copies)
{
    icu::UnicodeString input = toICU(text);
    auto matcher = pattern.matcher(input);
    if (!matcher)
        return text;
    StringBuilder out;
    int32_t position = 0;
    UErrorCode status = U_ZERO_ERROR;
    while (matcher->find(status) && U_SUCCESS(status)) {
        int32_t start = matcher->start(status);
        int32_t end = matcher->end(status);
        icu::UnicodeString inner = matcher->group(1, status);
        if (U_FAILURE(status))
            break;
        // position is the end of the previous match, so this copies the untouched text between two
        // matches.
        out.append(text.view().substr(size_t(position), size_t(start - position)));
        String code = fromICU(inner);
        ExtractedCode extracted;
        extracted.isBlock = isBlock;
        if (isBlock) {
            // The first line of a block is its tag and the rest is the code. An inner text of
            // "cpp", "int a;" and "int b;" on three lines gives the tag "cpp" and the code "int
            // a;" and "int b;", joined by one line break.
            std::vector<String> lines = code.split("\n");
            String firstLine = lines.empty() ? String::empty() : lines.front();
            StringBuilder rest;
            for (size_t line = 1; line < lines.size(); ++line) {
                if (line > 1)
                    rest.append(u'\n');
                rest.append(lines[line]);
            }
            String codeText = rest.toString();
            // The uid ties the link in the markup to the text to copy. The copy keeps the raw
            // code, while the markup gets the escaped one.
            String uid = KPUtils::nextUIDAsString();
            if (copies)
                copies->push_back({ uid, codeText });
            // The link holds an ampersand and so is escaped like the text around it. The line
            // break after it keeps the link search in render from running on into the code.
            extracted.markup = format("<code><tag>%@</tag> %@\n%@</code>",
                { escapeMarkup(firstLine), escapeMarkup(copyLink(uid)), escapeMarkup(codeText) });
        } else {
            extracted.markup = format("<code>%@</code>", { escapeMarkup(code) });
        }
        out.append(codeOpen);
        // The size before the push is the index the new entry will get. The inline pass continues
        // the numbering of the block pass: after two blocks, the first inline code is number 2.
        out.append(String::number(int64_t(codes.size())));
        out.append(codeClose);
        codes.push_back(std::move(extracted));
        position = end;
    }
    out.append(text.view().substr(size_t(position)));
    return out.toString();
}

// Replaces the marks in a single pass, and the inserted markup is not scanned again. It has to
// come after the bold and italic rewriting, or stars and underscores inside code would be turned
// into styles.
String putCodeBack(const String& text, const std::vector<ExtractedCode>& codes)
{
    auto units = text.view();
    StringBuilder out;
    size_t index = 0;
    while (index < units.size()) {
        if (units[index] != codeOpen) {
            out.append(units[index++]);
            continue;
        }
        size_t close = units.find(codeClose, index);
        if (close == std::u16string_view::npos)
            break;
        // Reads the decimal number between the marks: for "12" it goes 0, 1, 12. A number beyond
        // the list adds nothing to the output.
        size_t number = 0;
        for (size_t digit = index + 1; digit < close; ++digit)
            number = number * 10 + size_t(units[digit] - u'0');
        if (number < codes.size())
            out.append(codes[number].markup);
        index = close + 1;
    }
    return out.toString();
}

TextAttributes linkStyle(const String& link)
{
    TextAttributes style;
    style.underline = TextAttributes::Underline::Single;
    style.link = link;
    return style;
}

// The styled text with the attributes laid over the range.
RefPtr<AttributedString> overlay(const AttributedString& styled, size_t location, size_t length, const TextAttributes& style,
    const String* replacement = nullptr)
{
    // Builds a new string by splitting the runs at the edges of the range. For a run over 0 to 10
    // and a range at 4 of length 3, it appends 0 to 4 as before, 4 to 7 with the style laid over,
    // and 7 to 10 as before.
    AttributedString::Builder builder;
    const String& text = styled.string();
    size_t end = location + length;
    bool replaced = false;
    for (const auto& run : styled.runs()) {
        size_t runEnd = run.location + run.length;
        size_t before = std::min(runEnd, location);
        if (run.location < before)
            builder.append(text.view().substr(run.location, before - run.location), run.attributes);
        size_t inStart = std::max(run.location, location);
        size_t inEnd = std::min(runEnd, end);
        if (inStart < inEnd) {
            if (!replacement)
                builder.append(text.view().substr(inStart, inEnd - inStart), run.attributes.overlaidWith(style));
            else if (!replaced) {
                // A range may cover several runs, but the replacement goes in once, with the
                // attributes of the first run it touches; the later runs just lose their part of
                // the range.
                builder.append(replacement->view(), run.attributes.overlaidWith(style));
                replaced = true;
            }
        }
        size_t after = std::max(run.location, end);
        if (after < runEnd)
            builder.append(text.view().substr(after, runEnd - after), run.attributes);
    }
    return builder.build();
}

} // namespace

KPChatMessageCell_Text::KPChatMessageCell_Text()
    : m_textView(make<Label>())
{
    setOpaque(false);
    m_textView->setNumberOfLines(0);
    m_textView->setLineBreakMode(LineBreakMode::WordWrap);
    m_textView->setFont(Font::named("System", 17));
    m_textView->setTextColor(SystemColors::white());
    // The label takes no touches itself; touchesEnded of this view works out which character lies
    // under the finger.
    m_textView->setUserInteractionEnabled(false);
    addSubview(m_textView);
}

KPChatMessageCell_Text::~KPChatMessageCell_Text() = default;

String KPChatMessageCell_Text::convertMarkdownToHTMLTags(const String& text, const char* pattern, const char* templateText)
{
    // The pattern is compiled on each call, unlike the static ones of the other overload. The
    // template may refer to groups, as in $2.
    ChatMarkdownPattern compiled(String(pattern).toU16().c_str());
    return replaceAllMatches(text, compiled, String(templateText).toU16().c_str());
}

String KPChatMessageCell_Text::convertMarkdownToHTMLTags(const String& text, std::vector<CopyText>* copies)
{
    if (text.isNull())
        return {};
    static const ChatMarkdownPattern boldItalic(u"(\\*\\*\\*|___)(.*?)\\1");
    static const ChatMarkdownPattern bold(u"(\\*\\*|__)(.*?)\\1");
    static const ChatMarkdownPattern italic(u"(\\*|_)(.*?)\\1");
    // The private marks of the code are never the text's own.
    String plain = text.replaceAll(String(std::u16string_view(&codeOpen, 1)), String::empty())
                       .replaceAll(String(std::u16string_view(&codeClose, 1)), String::empty());
    std::vector<ExtractedCode> codes;
    // Fences go first. The inline pattern would otherwise read the first two backticks of a fence
    // as an empty code and the third as the start of another.
    plain = extract(plain, fencedCodePattern(), true, codes, copies);
    plain = extract(plain, inlineCodePattern(), false, codes, copies);
    // Escaping comes before the tags are added, so that angle brackets typed in the message show
    // as text while the tags written below still work as tags.
    String markup = escapeMarkup(plain);
    // The longest mark goes first. If bold ran first on a word between three stars, it would take
    // two at the front and leave one inside; italic would then pair that star with the one left at
    // the end and close its tag outside the bold one. The back reference makes a mark close with
    // its own kind, so two stars do not pair with two underscores.
    markup = replaceAllMatches(markup, boldItalic, u"<b><i>$2</i></b>");
    markup = replaceAllMatches(markup, bold, u"<b>$2</b>");
    markup = replaceAllMatches(markup, italic, u"<i>$2</i>");
    return putCodeBack(markup, codes);
}

KPChatMessageCell_Text::Rendering KPChatMessageCell_Text::render(const String& text, uint64_t dataDetectorTypes)
{
    // A null text gives a null styled string and no copies, which setText passes on so that the
    // label is emptied.
    Rendering rendering;
    if (text.isNull())
        return rendering;
    String markup = convertMarkdownToHTMLTags(text, &rendering.copies);
    RefPtr<AttributedString> styled = KPChatMarkup::render(markup, NSStringAttributed::attributedStringStyles());

    // Links of our scheme: only those this rendering made become a named "Copy"; the others stay as
    // written. The search goes on after each match, so a name holding a link cannot bring it back.
    std::vector<String> made;
    // These are the exact links of this message's own blocks. A link of the same scheme that the
    // sender typed differs from them and keeps its full text on screen.
    for (const auto& copy : rendering.copies)
        made.push_back(copyLink(copy.uid));
    size_t from = 0;
    TextAttributes copyStyle = linkStyle(String());
    copyStyle.font = Font::named("HelveticaNeue", 16);
    for (;;) {
        // The string is read again in each round because putting "Copy" in place of a link
        // shortens it and moves what follows. A 40-unit link at 10 becomes 4 units, so the search
        // goes on at 14, not at 50.
        icu::UnicodeString input = toICU(styled->string());
        auto matcher = linkPattern().matcher(input);
        UErrorCode status = U_ZERO_ERROR;
        if (!matcher || !matcher->find(int32_t(from), status) || U_FAILURE(status))
            break;
        size_t start = size_t(matcher->start(status));
        size_t end = size_t(matcher->end(status));
        String link = styled->string().substring(start, end - start);
        if (std::find(made.begin(), made.end(), link) != made.end()) {
            TextAttributes style = copyStyle;
            style.link = link;
            String name("Copy");
            styled = overlay(*styled, start, end - start, style, &name);
            from = start + name.length();
        } else {
            styled = overlay(*styled, start, end - start, linkStyle(link));
            from = end;
        }
    }
    if (dataDetectorTypes) {
        // The matches are found once, before the loop. Their offsets stay right while styled is
        // rebuilt, because overlay without a replacement leaves the characters as they are.
        for (const auto& match : DataDetector::matches(styled->string(), DataDetector::Link | DataDetector::PhoneNumber | DataDetector::Address)) {
            // A match that starts on text already linked above is passed over, so the earlier link
            // wins.
            if (!styled->attributesAt(match.location).link.isNull())
                continue;
            // A phone number "555 0100" becomes "tel:5550100", and an address turns into a geo
            // query with its text encoded. If none of the cases applies, as for a link match
            // without a URL, the string stays empty and the text keeps its style.
            String link;
            if (match.type == DataDetector::Link && match.url)
                link = match.url->absoluteString();
            else if (match.type == DataDetector::PhoneNumber)
                link = "tel:" + match.phoneNumber.replaceAll(" ", "");
            else if (match.type == DataDetector::Address)
                link = "geo:0,0?q=" + NSStringExtended::urlEncode(styled->string().substring(match.location, match.length));
            if (!link.isEmpty())
                styled = overlay(*styled, match.location, match.length, linkStyle(link));
        }
    }
    rendering.text = styled;
    return rendering;
}

// Shortens the finished styled text, not the Markdown, so the cut cannot split a tag or a code
// mark. A maxLength below 1 means no limit. The dots come on top of the limit: 10 units cut at 4
// give 7.
RefPtr<AttributedString> KPChatMessageCell_Text::limited(RefPtr<AttributedString> styled, int32_t maxLength)
{
    if (!styled || maxLength < 1 || styled->length() == 0 || styled->length() <= size_t(maxLength))
        return styled;
    // The limit counts UTF-16 units. With a limit of 5 and an emoji in units 4 and 5, the cut
    // moves back to 4 and the whole emoji is left out.
    size_t cut = size_t(maxLength);
    auto units = styled->string().view();
    // Never half a surrogate pair.
    if (cut > 0 && cut < units.size() && units[cut - 1] >= 0xD800 && units[cut - 1] < 0xDC00)
        --cut;
    AttributedString::Builder builder;
    for (const auto& run : styled->runs()) {
        if (run.location >= cut)
            break;
        // The run that crosses the cut is shortened: one at 2 of length 6 with the cut at 5 keeps
        // 3 units.
        builder.append(units.substr(run.location, std::min(run.length, cut - run.location)), run.attributes);
    }
    // The dots get empty attributes, so a link that ends at the cut does not reach onto them.
    builder.append(u"...", {});
    return builder.build();
}

// A null result means "not a Copy link", which openLink relies on to choose between copying and
// opening. The scheme is compared without regard to case.
String KPChatMessageCell_Text::copyUIDForLink(const String& link)
{
    RefPtr<URL> url = URL::create(link);
    if (!url || !url->scheme().equalsIgnoringCase("orvex") || url->host() != copyLinkHost)
        return {};
    RefPtr<Dictionary> query = NSURLExtended::queryDictionary(*url);
    Value uid = query ? query->get(Value(copyUIDKey)) : Value();
    return uid.isString() ? uid.string() : String();
}

void KPChatMessageCell_Text::setText(const String& text, int32_t maxLength)
{
    m_text = text;
    Rendering rendering = render(text, m_dataDetectorTypes);
    // The host is held weakly, so a strong reference keeps the table alive during the call. The
    // table is told even when there are no copies, and it gets the full code although the shown
    // text may be cut below.
    if (RefPtr<KPChatMessagesViewController> table = RefPtr<KPChatMessagesViewController>(host())) {
        table->setTextsToCopy(m_copyOwner, rendering.copies);
    }
    RefPtr<AttributedString> shown = limited(rendering.text, maxLength);
    m_textView->setAttributedText(shown);
    setNeedsLayout();
}

void KPChatMessageCell_Text::clear()
{
    m_text = String();
    m_textView->setAttributedText(nullptr);
    setNeedsLayout();
}

RefPtr<AttributedString> KPChatMessageCell_Text::attributedText() const
{
    return m_textView->attributedText();
}

RefPtr<Color> KPChatMessageCell_Text::textColor() const
{
    return m_textView->textColor();
}

void KPChatMessageCell_Text::setTextColor(RefPtr<Color> color)
{
    m_textColor = color;
    m_textView->setTextColor(color);
    setTintColor(color);
}

// The pointer does not own the table, and it is null once the table is gone or when the host is of
// another class. Check it at each use and do not store it.
KPChatMessagesViewController* KPChatMessageCell_Text::host() const
{
    RefPtr<Object> host = m_host.strongRef();
    return host ? dynamic_cast<KPChatMessagesViewController*>(host.get()) : nullptr;
}

void KPChatMessageCell_Text::setHost(KPChatMessagesViewController* host)
{
    m_host = host;
}

double KPChatMessageCell_Text::heightForWidth(double width) const
{
    RefPtr<AttributedString> shown = m_textView->attributedText();
    // Without text the height is 0 and not the sum of the margins, so an empty text takes no room
    // in the bubble.
    if (!shown || shown->length() == 0)
        return 0;
    Size size = m_textView->sizeThatFits({ std::max(0.0, width - textMargins.left - textMargins.right), 0 });
    // Rounded up so that a fraction of a point does not clip the last line: a height of 40.3
    // counts as 41 before the margins are added.
    return std::ceil(size.height) + textMargins.top + textMargins.bottom;
}

Size KPChatMessageCell_Text::sizeThatFits(Size size) const
{
    RefPtr<AttributedString> shown = m_textView->attributedText();
    if (!shown || shown->length() == 0)
        return {};
    // A width of 0 or less stands for the current width of the view. The proposed height is not
    // used, since the text decides it.
    double width = size.width > 0 ? size.width : bounds().size.width;
    Size text = m_textView->sizeThatFits({ std::max(0.0, width - textMargins.left - textMargins.right), 0 });
    return { std::ceil(text.width) + textMargins.left + textMargins.right, std::ceil(text.height) + textMargins.top + textMargins.bottom };
}

Size KPChatMessageCell_Text::intrinsicContentSize() const
{
    return sizeThatFits({ bounds().size.width, 0 });
}

void KPChatMessageCell_Text::layoutSubviews()
{
    Rect area = bounds();
    RefPtr<AttributedString> shown = m_textView->attributedText();
    if (!shown || shown->length() == 0) {
        m_textView->setFrame({});
        return;
    }
    // Takes off the same margins that heightForWidth and sizeThatFits add, so the label gets the
    // width it was measured with. The three must change together.
    m_textView->setFrame({ { textMargins.left, textMargins.top },
        { std::max(0.0, area.size.width - textMargins.left - textMargins.right), std::max(0.0, area.size.height - textMargins.top - textMargins.bottom) } });
}

String KPChatMessageCell_Text::linkAtPoint(Point point) const
{
    RefPtr<AttributedString> shown = m_textView->attributedText();
    if (!shown || shown->length() == 0)
        return {};
    Rect frame = m_textView->frame();
    // Repeats the label's layout with its font, width and word wrap, so that the characters fall
    // where they are drawn. A change to how the label wraps has to be made here too, or taps will
    // hit the wrong characters.
    TextLayout layout(*shown, m_textView->font(), m_textView->textColor());
    layout.setWidth(frame.size.width);
    layout.setLineBreakMode(LineBreakMode::WordWrap);
    Size size = layout.size();
    // Text lower than the label's frame is taken as centred in it: in a frame of 60, a text 40
    // high starts 10 below the top. Higher text starts at the top.
    double top = frame.origin.y + std::max(0.0, (frame.size.height - size.height) / 2);
    Point inside { point.x - frame.origin.x, point.y - top };
    if (inside.x < 0 || inside.y < 0 || inside.y >= size.height)
        return {};
    // The nearest character counts only when the point is on it: a tap beside a line's end is no tap on a link.
    size_t index = layout.indexAtPoint(inside);
    if (index >= shown->length())
        return {};
    Rect character = layout.rectForIndex(index);
    if (inside.x < character.origin.x || inside.x > character.origin.x + character.size.width || inside.y < character.origin.y
        || inside.y > character.origin.y + character.size.height)
        return {};
    return shown->attributesAt(index).link;
}

void KPChatMessageCell_Text::openLink(const String& link)
{
    if (link.isEmpty())
        return;
    // The Copy of a code block is served here, never handed to the desktop's opener.
    if (!copyUIDForLink(link).isNull()) {
        // Without a host nothing is copied, and the link still ends here.
        if (KPChatMessagesViewController* table = host())
            table->copyTextForLink(link);
        return;
    }
    // A string that does not parse as a URL opens nothing.
    if (RefPtr<URL> url = URL::create(link))
        KPOrvexSupport::orvexSupport()->openURL(url.get());
}

void KPChatMessageCell_Text::touchesEnded(const Touch& touch)
{
    // The point is taken in this view's coordinates, since linkAtPoint subtracts the label's
    // origin itself.
    String link = linkAtPoint(touch.locationInView(this));
    if (link.isEmpty()) {
        // A tap beside any link goes on to the base class, while a tap on a link stops here, so
        // one tap does not do both.
        View::touchesEnded(touch);
        return;
    }
    openLink(link);
}
