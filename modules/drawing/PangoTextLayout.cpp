// The drawing module's text layout: the one place that speaks to pango.
#include "PangoTextLayout.h"

#include <algorithm>
#include <cmath>

namespace Orvex {

namespace {

// Lays out styled text with pango, measures it, maps between text positions and points, and paints
// it through cairo. Setters only record a value and drop the cached layout; the next query or draw
// goes through prepared(), which rebuilds it on a context kept per thread. Text positions are
// UTF-16 units while pango counts UTF-8 bytes, so byteOffsets translates in both directions. The
// pango layout may hold more lines than are allowed, so shownLines, size and draw apply the line
// limit on top of it.
PangoContext* sharedContext()
{
    // Pango's font maps are not shared between threads.
    thread_local PangoContext* context = [] {
        // The context made from the font map keeps its own reference, so the local one can be
        // dropped at once.
        PangoFontMap* fontMap = pango_cairo_font_map_new();
        PangoContext* made = pango_font_map_create_context(fontMap);
        g_object_unref(fontMap);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        // With metric hinting off and glyph positions unrounded, advances stay fractional, so text
        // measured at one scale keeps its proportions at another.
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(made, options);
        cairo_font_options_destroy(options);
        pango_cairo_context_set_resolution(made, 72);
        pango_context_set_round_glyph_positions(made, FALSE);
        return made;
    }();
    return context;
}

// The caller owns the returned description. A missing or negative point size becomes 17 before
// scaling, and the result is never below 1. The size is absolute, so the context's resolution does
// not change it: 12 points at scale 1.5 gives 18 * 1024 = 18432 pango units.
PangoFontDescription* describe(const Font& font, double scale)
{
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, font.isFixedPitch() ? "DejaVu Sans Mono" : "DejaVu Sans");
    pango_font_description_set_weight(description, font.weight >= 600 ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description, font.isItalic() ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
    double size = (font.pointSize > 0 ? font.pointSize : 17) * scale;
    pango_font_description_set_absolute_size(description, std::max(1.0, size) * PANGO_SCALE);
    return description;
}

// Maps 0..1 to pango's 16-bit colour range, clamping first so the cast cannot wrap: 0.5 gives
// 32768, and 1.2 gives 65535.
guint16 channel(double value)
{
    return static_cast<guint16>(std::lround(std::clamp(value, 0.0, 1.0) * 65535));
}

// Sets the byte range, end excluded, and hands the attribute over to the list, which then owns it.
void insert(PangoAttrList* list, PangoAttribute* attribute, size_t start, size_t end)
{
    attribute->start_index = static_cast<guint>(start);
    attribute->end_index = static_cast<guint>(end);
    pango_attr_list_insert(list, attribute);
}

// Pango's colour attributes carry no alpha, so opacity goes in as a second attribute over the same
// range.
void addColor(PangoAttrList* list, const Color& color, bool background, size_t start, size_t end)
{
    if (background) {
        insert(list, pango_attr_background_new(channel(color.red()), channel(color.green()), channel(color.blue())),
            start, end);
        insert(list, pango_attr_background_alpha_new(channel(color.alpha())), start, end);
    } else {
        insert(list, pango_attr_foreground_new(channel(color.red()), channel(color.green()), channel(color.blue())),
            start, end);
        insert(list, pango_attr_foreground_alpha_new(channel(color.alpha())), start, end);
    }
}

// UTF-8 byte offsets of each UTF-16 position of the text, one past the end included.
std::vector<size_t> byteOffsets(std::u16string_view text)
{
    // For "aé😀" the offsets are 0, 1, 3, 3, 7: both halves of the surrogate pair share the start
    // of its four bytes, and the last entry is the total length. The values never decrease, which
    // the binary search in indexAtPoint needs.
    std::vector<size_t> offsets(text.size() + 1);
    size_t bytes = 0;
    for (size_t index = 0; index < text.size(); ++index) {
        offsets[index] = bytes;
        char32_t unit = text[index];
        if (unit < 0x80)
            bytes += 1;
        else if (unit < 0x800)
            bytes += 2;
        else if (unit >= 0xD800 && unit < 0xDC00 && index + 1 < text.size()) {
            bytes += 4;
            offsets[++index] = bytes - 4;
        } else
            bytes += 3;
    }
    offsets[text.size()] = bytes;
    return offsets;
}

} // namespace

// Returns the cached layout or builds it from the current settings. The layout stays owned by
// m_layout, so the pointer is good only until the next setter call.
PangoLayout* PangoTextLayout::prepared() const
{
    if (m_layout)
        return m_layout.get();
    m_layout.reset(pango_layout_new(sharedContext()));
    PangoLayout* made = m_layout.get();
    std::string utf8 = m_text.utf8();
    pango_layout_set_text(made, utf8.data(), static_cast<int>(utf8.size()));

    PangoFontDescription* base = describe(m_baseFont, m_fontScale);
    pango_layout_set_font_description(made, base);
    pango_font_description_free(base);
    PangoAttrList* attributes = pango_attr_list_new();
    // The base colour goes in first and spans the whole text. Pango lets attributes inserted later
    // at the same start win, so a run's own colour overrides it.
    if (m_baseColor)
        addColor(attributes, *m_baseColor, false, 0, utf8.size());
    auto offsets = byteOffsets(m_text.view());
    for (auto& run : m_runs) {
        // Runs reaching past the text are cut to it: with 5 units, a run at 3 of length 10 covers
        // 3 to 5, and one starting at 8 becomes empty and is skipped.
        size_t start = offsets[std::min(run.location, m_text.length())];
        size_t end = offsets[std::min(run.location + run.length, m_text.length())];
        if (start >= end)
            continue;
        const TextAttributes& style = run.attributes;
        if (style.font)
            insert(attributes, pango_attr_font_desc_new(describe(*style.font, m_fontScale)), start, end);
        if (style.foregroundColor)
            addColor(attributes, *style.foregroundColor, false, start, end);
        if (style.backgroundColor)
            addColor(attributes, *style.backgroundColor, true, start, end);
        if (style.strikethrough == TextAttributes::Strikethrough::Single)
            insert(attributes, pango_attr_strikethrough_new(TRUE), start, end);
        if (style.underline == TextAttributes::Underline::Single)
            insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, end);
    }
    // The layout takes its own reference to the list, so the local one is released right after.
    pango_layout_set_attributes(made, attributes);
    pango_attr_list_unref(attributes);

    switch (m_alignment) {
    case TextAlignment::Left:
        pango_layout_set_alignment(made, PANGO_ALIGN_LEFT);
        break;
    case TextAlignment::Center:
        pango_layout_set_alignment(made, PANGO_ALIGN_CENTER);
        break;
    case TextAlignment::Right:
        pango_layout_set_alignment(made, PANGO_ALIGN_RIGHT);
        break;
    case TextAlignment::Justified:
        pango_layout_set_justify(made, TRUE);
        break;
    }
    // Without a width pango breaks only at paragraph ends, so the line break mode has nothing to
    // act on; a line limit still applies through shownLines.
    if (!m_width)
        return made;
    // Negative widths become 0 because pango reads -1 as "do not wrap". A width of 120.5 becomes
    // 123392 units.
    pango_layout_set_width(made, static_cast<int>(std::max(0.0, *m_width) * PANGO_SCALE));
    switch (m_lineBreakMode) {
    // Breaks between words, and inside a word only when it does not fit on a line by itself. The
    // wrapping modes return before any height is set, so their line limit is applied by shownLines
    // and the clip in draw.
    case LineBreakMode::WordWrap:
        pango_layout_set_wrap(made, PANGO_WRAP_WORD_CHAR);
        return made;
    case LineBreakMode::CharWrap:
        pango_layout_set_wrap(made, PANGO_WRAP_CHAR);
        return made;
    default:
        break;
    }
    pango_layout_set_wrap(made, PANGO_WRAP_WORD_CHAR);
    // Without a line limit nothing is shortened: the m_text wraps.
    if (m_maximumLines <= 0)
        return made;
    switch (m_lineBreakMode) {
    case LineBreakMode::Clip:
        // One line per paragraph, cut at the m_width when drawn.
        pango_layout_set_width(made, -1);
        return made;
    case LineBreakMode::TruncateHead:
        pango_layout_set_ellipsize(made, PANGO_ELLIPSIZE_START);
        break;
    case LineBreakMode::TruncateMiddle:
        pango_layout_set_ellipsize(made, PANGO_ELLIPSIZE_MIDDLE);
        break;
    case LineBreakMode::TruncateTail:
        pango_layout_set_ellipsize(made, PANGO_ELLIPSIZE_END);
        break;
    default:
        break;
    }
    // A negative height limits each paragraph to that many lines, the last one ellipsized.
    pango_layout_set_height(made, -m_maximumLines);
    return made;
}

// With 5 lines laid out, a limit of 3 gives 3 and a limit of 0 gives 5.
int PangoTextLayout::shownLines() const
{
    int count = pango_layout_get_line_count(prepared());
    return m_maximumLines > 0 ? std::min(count, m_maximumLines) : count;
}

PangoTextLayout::PangoTextLayout(
    const String& text, const std::vector<AttributedString::Run>& runs, const Font& baseFont, RefPtr<Color> baseColor)
    : m_text(text)
    , m_runs(runs)
    , m_baseFont(baseFont)
    , m_baseColor(std::move(baseColor))
{
}

// No value means unbounded lines. Like each setter here, it must drop the cached layout, or later
// queries would answer for the old settings.
void PangoTextLayout::setWidth(std::optional<double> width)
{
    m_width = width;
    m_layout.reset();
}

void PangoTextLayout::setAlignment(TextAlignment alignment)
{
    m_alignment = alignment;
    m_layout.reset();
}

void PangoTextLayout::setLineBreakMode(LineBreakMode mode)
{
    m_lineBreakMode = mode;
    m_layout.reset();
}

void PangoTextLayout::setMaximumNumberOfLines(int lines)
{
    // Zero stands for no limit, and negative counts are folded into it.
    m_maximumLines = std::max(0, lines);
    m_layout.reset();
}

void PangoTextLayout::setFontScale(double scale)
{
    // Font sizes are multiplied by this, so zero and negative scales fall back to 1.
    m_fontScale = scale > 0 ? scale : 1;
    m_layout.reset();
}

Size PangoTextLayout::size() const
{
    PangoLayout* layout = prepared();
    // Pango gives an empty text one line with a height; here it measures as nothing, matching
    // lineCount.
    if (m_text.isEmpty())
        return {};
    int shown = shownLines();
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    double width = static_cast<double>(logical.width) / PANGO_SCALE;
    double height = static_cast<double>(logical.height) / PANGO_SCALE;
    // Pango's extents cover all its lines, so the height is taken from the bottom edge of the last
    // line shown. With 2 of 5 lines shown, each 20 high, the iterator moves once and the height is
    // 40.
    if (shown < pango_layout_get_line_count(layout)) {
        PangoLayoutIter* iterator = pango_layout_get_iter(layout);
        for (int line = 1; line < shown; ++line)
            pango_layout_iter_next_line(iterator);
        int top = 0;
        int bottom = 0;
        pango_layout_iter_get_line_yrange(iterator, &top, &bottom);
        pango_layout_iter_free(iterator);
        height = static_cast<double>(bottom) / PANGO_SCALE;
    }
    if (m_width && m_lineBreakMode == LineBreakMode::Clip)
        width = std::min(width, *m_width);
    // Rounds up so that a fractional extent is not cut off: 41.2 becomes 42.
    return { std::ceil(width), std::ceil(height) };
}

int PangoTextLayout::lineCount() const
{
    return m_text.isEmpty() ? 0 : shownLines();
}

// True when pango put in an ellipsis, when lines beyond the limit are left out, or when the
// laid-out text is wider than the width, as an unwrapped clipped line can be.
bool PangoTextLayout::isTruncated() const
{
    PangoLayout* layout = prepared();
    if (pango_layout_is_ellipsized(layout) || shownLines() < pango_layout_get_line_count(layout))
        return true;
    if (!m_width)
        return false;
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    // The 0.01 tolerance absorbs rounding from the conversion to pango units: 100.005 in a width
    // of 100 is not truncated, 130 is.
    return static_cast<double>(logical.width) / PANGO_SCALE > *m_width + 0.01;
}

Rect PangoTextLayout::rectForIndex(size_t index) const
{
    PangoLayout* layout = prepared();
    auto offsets = byteOffsets(m_text.view());
    PangoRectangle position;
    // An index past the end is clamped to the text's length, giving the position after the last
    // character. Either half of a surrogate pair gives the same rectangle.
    pango_layout_index_to_pos(layout, static_cast<int>(offsets[std::min(index, m_text.length())]), &position);
    double scale = PANGO_SCALE;
    return { { position.x / scale, position.y / scale }, { std::fabs(position.width / scale), position.height / scale } };
}

// Takes a point relative to the layout's top left corner and returns the UTF-16 index of the
// character there. The trailing value is not used, so a hit on the far half of a character still
// gives that character and not the next.
size_t PangoTextLayout::indexAtPoint(Point point) const
{
    PangoLayout* layout = prepared();
    int byte = 0;
    int trailing = 0;
    pango_layout_xy_to_index(layout, static_cast<int>(point.x * PANGO_SCALE), static_cast<int>(point.y * PANGO_SCALE), &byte, &trailing);
    auto offsets = byteOffsets(m_text.view());
    auto target = static_cast<size_t>(std::max(byte, 0));
    // The first position of that byte: a surrogate pair's high half.
    auto found = std::lower_bound(offsets.begin(), offsets.end(), target);
    size_t index = static_cast<size_t>(found - offsets.begin());
    // A byte inside a character belongs to the one that starts before it: with offsets 0, 1, 3,
    // byte 2 finds index 2 and steps back to 1.
    if ((found == offsets.end() || *found > target) && index > 0)
        --index;
    return std::min(index, m_text.length());
}

void PangoTextLayout::draw(cairo_t* cr, Point origin) const
{
    PangoLayout* layout = prepared();
    if (m_text.isEmpty())
        return;
    // The clip built from this height hides lines beyond the limit, which the pango layout still
    // contains and would paint.
    Size extent = size();
    cairo_save(cr);
    double clipWidth = m_width ? *m_width : extent.width;
    cairo_rectangle(cr, origin.x, origin.y, std::max(clipWidth, extent.width), extent.height);
    // Replaces the path with one of the exact width, since size() rounds up: a width of 100.4
    // could otherwise show text up to 101.
    if (m_width && m_lineBreakMode == LineBreakMode::Clip) {
        cairo_new_path(cr);
        cairo_rectangle(cr, origin.x, origin.y, *m_width, extent.height);
    }
    cairo_clip(cr);
    // Text without a colour attribute is painted with the context's current source, so black is
    // set when the layout carries no base colour.
    if (!m_baseColor)
        cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, origin.x, origin.y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
}

} // namespace Orvex
