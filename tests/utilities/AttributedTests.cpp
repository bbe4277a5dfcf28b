/*
 * Covers the path from values to styled text: the tagging helpers wrap values in named elements, a
 * style book maps element names to attributes, and MarkupRenderer turns the markup into a string
 * with attribute runs. Text outside any element takes the body style, and nested elements are laid
 * over it from the outside in. The tests go through these stages in that order, then through
 * malformed and very large markup. The current appearance is shared state that decides which book
 * is used, so the test that changes it does so within a scope.
 */
#include "support/TestSupport.h"
#include "text/MarkupRenderer.h"
#include "ui/Appearance.h"
#include "utilities/NSStringAttributed.h"
#include <gtest/gtest.h>
#include <optional>

using namespace Orvex;
namespace Tags = NSStringAttributed;

namespace {

struct StyleRGBA {
    double red, green, blue, alpha;
};

// A null font name or an empty colour means the style must leave that attribute unset; it does not
// mean the attribute goes unchecked. This matters because unset attributes are what let an outer
// style show through.
struct ExpectedStyle {
    const char* tag;
    const char* fontName;
    std::optional<StyleRGBA> foreground;
    std::optional<StyleRGBA> background;
    bool struckThrough;
};

// A failed ASSERT returns from this helper alone, so the caller carries on with its next check.
// The tag passed as the last argument tells which entry failed.
void expectColor(const RefPtr<Color>& color, const std::optional<StyleRGBA>& expected, const char* what)
{
    if (!expected) {
        EXPECT_FALSE(color) << what;
        return;
    }
    ASSERT_TRUE(color) << what;
    EXPECT_DOUBLE_EQ(color->red(), expected->red) << what;
    EXPECT_DOUBLE_EQ(color->green(), expected->green) << what;
    EXPECT_DOUBLE_EQ(color->blue(), expected->blue) << what;
    EXPECT_DOUBLE_EQ(color->alpha(), expected->alpha) << what;
}

void expectBook(const StyleBook& book, std::initializer_list<ExpectedStyle> expected)
{
    // The loop looks up the expected tags and would not notice an extra one in the book; the count
    // catches that.
    EXPECT_EQ(book.count(), expected.size());
    for (const auto& entry : expected) {
        const TextAttributes* style = book.styleFor(String(entry.tag).view());
        ASSERT_TRUE(style) << entry.tag;
        if (entry.fontName) {
            ASSERT_TRUE(style->font) << entry.tag;
            EXPECT_EQ(style->font->name, String(entry.fontName)) << entry.tag;
            EXPECT_EQ(style->font->pointSize, 16) << entry.tag;
        } else {
            EXPECT_FALSE(style->font) << entry.tag;
        }
        expectColor(style->foregroundColor, entry.foreground, entry.tag);
        expectColor(style->backgroundColor, entry.background, entry.tag);
        EXPECT_EQ(style->strikethrough.has_value(), entry.struckThrough) << entry.tag;
        if (entry.struckThrough) {
            EXPECT_EQ(*style->strikethrough, TextAttributes::Strikethrough::Single);
        }
    }
}

constexpr double third = 1.0 / 3;
// Channels are written as fractions of 255 because EXPECT_DOUBLE_EQ allows a difference of a few
// units in the last place: a rounded 0.235 would not match 60 / 255.0.
constexpr StyleRGBA tertiaryLight { 60 / 255.0, 60 / 255.0, 67 / 255.0, 0.3 };
constexpr StyleRGBA tertiaryDark { 235 / 255.0, 235 / 255.0, 245 / 255.0, 0.3 };

// Restores the light appearance however a test ends.
struct AppearanceScope {
    explicit AppearanceScope(InterfaceStyle style) { Appearance::setCurrentInterfaceStyle(style); }
    // Sets Light whatever style was in force before, so a scope nested inside a dark one would end
    // the dark style early.
    ~AppearanceScope() { Appearance::setCurrentInterfaceStyle(InterfaceStyle::Light); }
};

std::u16string repeated(std::u16string_view piece, size_t times)
{
    std::u16string result;
    for (size_t i = 0; i < times; ++i)
        result.append(piece);
    return result;
}

} // namespace

TEST(TaggedMarkup, TaggingOperations)
{
    // The cases fix several rules. An empty or null name drops both the var element and the equals
    // sign. Strings become quoted text, while numbers and a missing value become prop. Line breaks
    // are escaped in literal text but kept in expressions, and angle brackets are not escaped. For
    // formats, an empty or null string is an error, but one of spaces gives an empty prop; spaces
    // and tabs are trimmed at the ends, whereas a line break stays.
    struct Case {
        String actual;
        const char* expected;
    } cases[] = {
        { Tags::taggedValue(int32_t(5), "num"), "<num>5</num>" },
        { Tags::taggedVariable("name"), "<var>name</var>" },
        { Tags::taggedVariable("", int32_t(5)), "<prop>5</prop>" },
        { Tags::taggedVariable(String(), 2.5), "<prop>2.5</prop>" },
        { Tags::taggedVariable("x", "a"), "<var>x</var>=<text>\"a\"</text>" },
        { Tags::taggedVariable("x", Value()), "<var>x</var>=<prop>(null)</prop>" },
        { Tags::taggedText("a\nb\nc"), "<text>\"a\\nb\\nc\"</text>" },
        { Tags::taggedText(""), "<text>\"\"</text>" },
        { Tags::taggedText("  spaced  "), "<text>\"  spaced  \"</text>" },
        { Tags::taggedExpression("a\nb"), "<text>a\nb</text>" },
        { Tags::taggedNumber(int64_t(-3)), "<num>-3</num>" },
        { Tags::taggedProp("<b>"), "<prop><b></prop>" },
        { Tags::taggedType("Dictionary"), "<type>Dictionary</type>" },
        { Tags::taggedError("missing"), "<error>missing</error>" },
        { Tags::taggedNote("optional"), "<i>optional</i>" },
        { Tags::taggedFormatExpression(""), "<error>UNSPECIFIED</error>" },
        { Tags::taggedFormatExpression(String()), "<error>UNSPECIFIED</error>" },
        { Tags::taggedFormatExpression("  %d "), "<prop>%d</prop>" },
        { Tags::taggedFormatExpression("   "), "<prop></prop>" },
        { Tags::taggedFormatExpression("\t%d\n"), "<prop>%d\n</prop>" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, String(c.expected)) << c.expected;
}

TEST(TaggedMarkup, LiteralTextsAreClippedOnOneLine)
{
    std::u16string twoHundred(200, u'a');
    // The limit is 128 units between the quotes, and the three dots come on top of it. A text of
    // exactly 128 is left as it is.
    EXPECT_EQ(Tags::taggedText(String(twoHundred)), String(u"<text>\"" + std::u16string(128, u'a') + u"...\"</text>"));
    std::u16string exactly(128, u'b');
    EXPECT_EQ(Tags::taggedText(String(exactly)), String(u"<text>\"" + exactly + u"\"</text>"));
    // Line breaks count as the two characters that show them.
    std::u16string breaks = std::u16string(127, u'c') + u"\n";
    // Escaping comes before clipping: 127 letters plus the two characters of the escape make 129,
    // so the cut keeps the backslash and loses the n.
    EXPECT_EQ(Tags::taggedText(String(breaks)), String(u"<text>\"" + std::u16string(127, u'c') + u"\\...\"</text>"));
    // A character made of two units is kept whole or left out whole.
    std::u16string emoji = std::u16string(127, u'd') + u"\U0001F600" + u"tail";
    // The emoji would take units 128 and 129. Cutting at 128 would leave half a surrogate pair, so
    // the text ends after 127.
    EXPECT_EQ(Tags::taggedText(String(emoji)), String(u"<text>\"" + std::u16string(127, u'd') + u"...\"</text>"));
}

TEST(TaggedMarkup, DateDefaultsAreWrittenShort)
{
    String tagged = Tags::taggedDateVariable("when", Date(0));
    EXPECT_TRUE(tagged.startsWith("<var>when</var>=<prop>")) << tagged.utf8();
    EXPECT_TRUE(tagged.endsWith("</prop>")) << tagged.utf8();
    // The date's wording is left open; this checks just that something stands between the prop
    // tags.
    EXPECT_GT(tagged.length(), String("<var>when</var>=<prop></prop>").length());
    EXPECT_TRUE(Tags::taggedDateVariable("", Date(0)).startsWith("<prop>"));
}

TEST(TaggedMarkup, StyleBooks)
{
    // Entries are looked up by tag, so their order here doesn't matter. Empty braces stand for a
    // colour that must be unset.
    expectBook(Tags::lightAttributedStringStyles(),
        {
            { "body", "HelveticaNeue", {}, {}, false },
            { "b", "HelveticaNeue-Bold", {}, {}, false },
            { "i", "HelveticaNeue-Italic", {}, {}, false },
            { "text", nullptr, StyleRGBA { 0, 0.5, 0, 1 }, {}, false },
            { "var", nullptr, StyleRGBA { 0, 0, 0.5, 1 }, StyleRGBA { 0.97, 0.97, 0.97, 1 }, false },
            { "error", nullptr, StyleRGBA { 1, 0, 0, 1 }, {}, false },
            { "prop", nullptr, StyleRGBA { 0, 0, 0.5, 1 }, {}, false },
            { "num", nullptr, StyleRGBA { 0, 0, 0.75, 1 }, {}, false },
            { "type", nullptr, StyleRGBA { 0.35, 0.46, 0.5, 1 }, {}, false },
            { "-", nullptr, {}, {}, true },
            { "tag", nullptr, StyleRGBA { 1, 1, 1, 1 }, tertiaryLight, false },
            { "code", "Courier", {}, {}, false },
            { "dark-gray", nullptr, StyleRGBA { third, third, third, 1 }, {}, false },
            { "gray", nullptr, StyleRGBA { 0.5, 0.5, 0.5, 1 }, {}, false },
            { "light-gray", nullptr, StyleRGBA { 2 * third, 2 * third, 2 * third, 1 }, {}, false },
        });
    // The dark book has the same 15 tags. The colours of text, var, prop, num and tag differ, and
    // var has no background here; the fonts, the greys, error and type match the light book.
    expectBook(Tags::darkAttributedStringStyles(),
        {
            { "body", "HelveticaNeue", {}, {}, false },
            { "b", "HelveticaNeue-Bold", {}, {}, false },
            { "i", "HelveticaNeue-Italic", {}, {}, false },
            { "text", nullptr, StyleRGBA { 106 / 255.0, 135 / 255.0, 89 / 255.0, 1 }, {}, false },
            { "var", nullptr, StyleRGBA { 202 / 255.0, 119 / 255.0, 50 / 255.0, 1 }, {}, false },
            { "error", nullptr, StyleRGBA { 1, 0, 0, 1 }, {}, false },
            { "prop", nullptr, StyleRGBA { 166 / 255.0, 179 / 255.0, 194 / 255.0, 1 }, {}, false },
            { "num", nullptr, StyleRGBA { 98 / 255.0, 132 / 255.0, 162 / 255.0, 1 }, {}, false },
            { "type", nullptr, StyleRGBA { 0.35, 0.46, 0.5, 1 }, {}, false },
            { "-", nullptr, {}, {}, true },
            { "tag", nullptr, StyleRGBA { 0, 0, 0, 1 }, tertiaryDark, false },
            { "code", "Courier", {}, {}, false },
            { "dark-gray", nullptr, StyleRGBA { third, third, third, 1 }, {}, false },
            { "gray", nullptr, StyleRGBA { 0.5, 0.5, 0.5, 1 }, {}, false },
            { "light-gray", nullptr, StyleRGBA { 2 * third, 2 * third, 2 * third, 1 }, {}, false },
        });
    // Both calls must return the same object, not an equal copy. Other tests compare books by
    // address and keep references to styles inside them.
    EXPECT_EQ(&Tags::lightAttributedStringStyles(), &Tags::lightAttributedStringStyles());

    const Font& bold = *Tags::lightAttributedStringStyles().styleFor(u"b")->font;
    EXPECT_TRUE(bold.isBold());
    EXPECT_EQ(bold.weight, 700);
    EXPECT_TRUE(Tags::lightAttributedStringStyles().styleFor(u"i")->font->isItalic());
    EXPECT_TRUE(Tags::lightAttributedStringStyles().styleFor(u"code")->font->isFixedPitch());
}

TEST(TaggedMarkup, RenderingAppliesBodyAndNestedStyles)
{
    const StyleBook& light = Tags::lightAttributedStringStyles();
    const TextAttributes& body = *light.styleFor(u"body");
    // The markup gives five runs: x, the equals sign, 5, the space and note. They start at 0, 1,
    // 2, 3 and 4.
    auto styled = MarkupRenderer::render(Tags::taggedVariable("x", int32_t(5)) + " " + Tags::taggedNote("note"), light);
    EXPECT_EQ(styled->string(), "x=5 note");
    ASSERT_EQ(styled->runs().size(), 5u);
    EXPECT_EQ(styled->attributesAt(0), body.overlaidWith(*light.styleFor(u"var")));
    EXPECT_EQ(styled->attributesAt(1), body);
    EXPECT_EQ(styled->attributesAt(2), body.overlaidWith(*light.styleFor(u"prop")));
    EXPECT_EQ(styled->attributesAt(3), body);
    EXPECT_TRUE(styled->attributesAt(4).font->isItalic());
    // The string has 8 characters, so index 8 is just past the end and yields empty attributes,
    // without even the body style.
    EXPECT_TRUE(styled->attributesAt(8).isEmpty());

    // Inner elements over outer ones; what the inner style leaves unset stays from the outer.
    auto nested = MarkupRenderer::render("<b><i>$2</i></b>", light);
    // The dollar sign and digit must come through as written, not be read as a reference to a
    // captured group.
    EXPECT_EQ(nested->string(), "$2");
    // Both elements set a font and the inner one replaces it whole: the result is italic, not bold
    // italic.
    EXPECT_EQ(nested->attributesAt(0).font->name, "HelveticaNeue-Italic");
    // Here b sets a font but no colour, so its letter is bold and keeps the colour of prop. After
    // the closing tag the attributes are the same as before the opening one.
    auto boldProperty = MarkupRenderer::render(Tags::taggedProp("a<b>b</b>c"), light);
    EXPECT_EQ(boldProperty->string(), "abc");
    const TextAttributes& inner = boldProperty->attributesAt(1);
    EXPECT_EQ(inner.font->name, "HelveticaNeue-Bold");
    EXPECT_TRUE(inner.foregroundColor->isEqual(*light.styleFor(u"prop")->foregroundColor));
    EXPECT_EQ(boldProperty->attributesAt(2), body.overlaidWith(*light.styleFor(u"prop")));

    // The spaces inside the badge are kept, so it covers 0 to 2 and the struck-through word starts
    // at 3; index 4 is its second letter.
    auto badge = MarkupRenderer::render("<tag> P </tag><->gone</->", light);
    EXPECT_EQ(badge->string(), " P gone");
    EXPECT_TRUE(badge->attributesAt(0).backgroundColor);
    EXPECT_EQ(badge->attributesAt(4).strikethrough, TextAttributes::Strikethrough::Single);
}

TEST(TaggedMarkup, UnknownTagsAndMalformedMarkupHaveDefinedResults)
{
    const StyleBook& light = Tags::lightAttributedStringStyles();
    // An unknown element that is properly closed loses its tags and adds no style, so its text
    // joins the neighbouring body run. A tag without a partner stays as text, and names must match
    // exactly, including case and spaces. Neighbours with equal attributes form one run, which is
    // why b nested in b counts as 1, and empty text has no runs.
    struct Case {
        const char* markup;
        const char* text;
        size_t runs;
    } cases[] = {
        { "<red>x</red> y", "x y", 1 },
        { "<dark-gray>Listening (<i>en</i>)...</dark-gray>", "Listening (en)...", 3 },
        { "a < b and c > d", "a < b and c > d", 1 },
        { "<b>open", "<b>open", 1 },
        { "close</b>", "close</b>", 1 },
        { "<b><i>x</b></i>", "<i>x</i>", 2 },
        { "<b>x</B>", "<b>x</B>", 1 },
        { "<>x</>", "<>x</>", 1 },
        { "<b >x</b>", "<b >x</b>", 1 },
        { "<prop><b></prop>", "<b>", 1 },
        { "List<T> and <T>", "List<T> and <T>", 1 },
        { "<b></b>", "", 0 },
        { "", "", 0 },
        { "<", "<", 1 },
        { "x</", "x</", 1 },
        { "<b>a<b>b</b>c</b>", "abc", 1 },
    };
    for (const auto& c : cases) {
        auto styled = MarkupRenderer::render(c.markup, light);
        EXPECT_EQ(styled->string(), String(c.text)) << c.markup;
        EXPECT_EQ(styled->runs().size(), c.runs) << c.markup;
        size_t covered = 0;
        // Runs must tile the string: each starts where the one before ended, and together they
        // reach its full length. That rules out gaps and overlaps.
        for (const auto& run : styled->runs()) {
            EXPECT_EQ(run.location, covered) << c.markup;
            covered += run.length;
        }
        EXPECT_EQ(covered, styled->length()) << c.markup;
    }

    // Crossed elements: the outer pair holds, the inner opening stays as text inside it.
    auto crossed = MarkupRenderer::render("<b><i>x</b></i>", light);
    // The text is 8 characters long. The first four, the leftover opening tag and the x, are bold;
    // index 5 falls in the leftover closing tag, which is outside the b element and has the body
    // font.
    EXPECT_EQ(crossed->attributesAt(0).font->name, "HelveticaNeue-Bold");
    EXPECT_EQ(crossed->attributesAt(5).font->name, "HelveticaNeue");
}

TEST(TaggedMarkup, HugeAndDeepMarkup)
{
    const StyleBook& light = Tags::lightAttributedStringStyles();
    // At this depth one recursive call per element could exhaust the stack, and a full rescan for
    // each tag would take on the order of ten billion steps.
    const size_t depth = 100000;
    auto deep = MarkupRenderer::render(String(repeated(u"<b>", depth) + u"x" + repeated(u"</b>", depth)), light);
    EXPECT_EQ(deep->string(), "x");
    EXPECT_TRUE(deep->attributesAt(0).font->isBold());

    String closings(repeated(u"</b>", depth));
    EXPECT_EQ(MarkupRenderer::render(closings, light)->string(), closings);
    // No opening tag has a partner here, because the single closing tag has another name. The
    // whole text must come back unchanged.
    String openings(repeated(u"<i>", depth) + u"</b>");
    EXPECT_EQ(MarkupRenderer::render(openings, light)->string(), openings);
    // Each closing tag follows one more unmatched opening, so a search back through the open
    // elements would get longer with every pair.
    String alternating(repeated(u"<a></b>", depth));
    EXPECT_EQ(MarkupRenderer::render(alternating, light)->string(), String(repeated(u"<a></b>", depth)));
}

TEST(TaggedMarkup, TheAppearanceChoosesTheBookAtEachCall)
{
    // Tags and renders anew on each call, so the appearance at that moment decides the colour. The
    // colour is returned by value, since the string it comes from is a temporary.
    auto colorOfText
        = [] { return Tags::attributedStringForString(Tags::taggedText("v"))->attributesAt(0).foregroundColor; };
    // Relies on the light appearance being in force at the start, which AppearanceScope leaves
    // behind when it ends.
    EXPECT_EQ(&Tags::attributedStringStyles(), &Tags::lightAttributedStringStyles());
    EXPECT_DOUBLE_EQ(colorOfText()->green(), 0.5);
    {
        AppearanceScope dark(InterfaceStyle::Dark);
        EXPECT_EQ(&Tags::attributedStringStyles(), &Tags::darkAttributedStringStyles());
        // The green channel tells the books apart: the text style has 0.5 in the light one and 135
        // / 255 in the dark one.
        EXPECT_DOUBLE_EQ(colorOfText()->green(), 135 / 255.0);
    }
    EXPECT_DOUBLE_EQ(colorOfText()->green(), 0.5);

    // Rendering without naming a book must equal rendering with the light one. The two results are
    // separate objects, so they are compared by content through Value.
    auto rendered = Tags::attributedStringForString("<b>x</b>");
    EXPECT_TRUE(
        Value(rendered).isEqual(Value(MarkupRenderer::render("<b>x</b>", Tags::lightAttributedStringStyles()))));
    EXPECT_EQ(rendered->className(), "NSAttributedString");
    // The description lists a run's text followed by its attributes. No colour appears because
    // neither body nor b sets one.
    EXPECT_EQ(rendered->description(), "x{font: HelveticaNeue-Bold 16}");
}
