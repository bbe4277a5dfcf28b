// Glances on launcher tiles. One tile of 100 × 100 points at scale 2 with a glance of two groups, four
// texts, two icons and a photo, drawn as the render-glance task draws it (views made, laid out and
// drawn), must take within 2 times the same picture drawn by direct cairo and pango calls: the peer
// replays what the views drew (fills, texts laid out by pango, pictures resampled with cairo's best
// filter as the image views resample them), so the ratio is the cost of our view tree over the drawing
// itself. Both pictures are compared before they are timed. A page of 24 tiles with
// glances, laid out and drawn into the frame a window keeps, is reported against one 60 Hz frame.

#include "glance/KPGlance.h"
#include "glance/KPGlanceGroupView.h"
#include "glance/KPGlanceIcon.h"
#include "glance/KPGlanceImage.h"
#include "glance/KPGlanceText.h"
#include "glance/KPGlanceView.h"
#include "launcher/KPActionIconView.h"
#include "engine/KPLocalActionContext.h"
#include "image/GraphicsContext.h"
#include "image/Image.h"
#include "image/Screen.h"
#include "launcher/KPActionCellViewV2.h"
#include "model/KPAction.h"
#include "model/KPCustomActionIcon.h"
#include "support/BenchSupport.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "utilities/KPImageValueHolder.h"
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <cmath>
#include <pango/pangocairo.h>
#include <variant>
#include <vector>

using namespace Orvex;

namespace {

// Three timed routines draw from lazily built function-local statics: sample() holds the action
// and its glance, items() the flat list of fills, texts and pictures read from a laid-out tile,
// and direct() the Pango context of the peer. main sets the screen scale first, then samePicture()
// draws the tile both ways, which builds all three statics before timing starts. After that
// renderTile pays for a new view tree on each pass, while drawTileDirectly replays the finished
// list. drawPageOfTiles shares the sample but keeps its tiles and its frame across passes.
constexpr double tileSide = 100;
constexpr double scale = 2;

// The left half is orange and the right half blue, with a hard edge at x = 40, so a shifted or
// differently scaled copy shows up in the pixel comparison. At scale 1 the bitmap is 80 × 60
// pixels.
RefPtr<Image> photo()
{
    GraphicsContext context({ 80, 60 }, 1);
    context.setFillColor(*Color::create(0.9, 0.5, 0.1));
    context.fillRect({ {}, { 40, 60 } });
    context.setFillColor(*Color::create(0.1, 0.5, 0.9));
    context.fillRect({ { 40, 0 }, { 40, 60 } });
    return context.makeImage();
}

RefPtr<KPGlanceText> text(const char* words, int32_t style)
{
    auto made = KPGlanceText::textWithText(words);
    made->setStyle(style);
    return made;
}

// Two groups, four texts, two icons and a photo, drawn as a picture (no decorations or buttons).
struct Sample {
    RefPtr<KPAction> action;
    RefPtr<KPGlance> glance;

    Sample()
    {
        action = KPAction::actionWithUid("8D9EAFB0-C1D2-4E3F-9041-526374859607", "Weather", nullptr, 0);
        // This key must match the one passed to setVariable on the picture below: the variable is
        // the glance's only link to the photo.
        action->actionContext()->setValueForVariable("a:$PHOTO", Value(KPImageValueHolder::holderWithImage(photo(), 1)));
        glance = make<KPGlance>();
        glance->setAvailableForGlanceSizes(0xF);
        glance->setShowStandardDecorations(false);
        glance->setHideWorkflowButtons(true);
        glance->setAction(action.get());
        auto top = make<KPGlanceGroup>();
        top->setAvailableForGlanceSizes(0xF);
        top->addGlanceObject(text("Berlin", KPGlanceText::Title));
        top->addGlanceObject(text("Rain, 14°", KPGlanceText::Body));
        // The row is nested in the top group, so the glance itself holds just two groups.
        auto row = make<KPGlanceGroup>();
        row->setAvailableForGlanceSizes(0xF);
        row->setGlanceOrientation(KPGlanceGroup::Horizontal);
        for (const char* glyph : { "715-globe-selected", "715-globe" }) {
            auto icon = make<KPGlanceIcon>();
            icon->setIcon(KPCustomActionIcon::iconWithFileName(glyph, nullptr, nullptr));
            icon->setIconDimension(16);
            icon->setInset(1);
            row->addGlanceObject(icon);
        }
        auto picture = make<KPGlanceImage>();
        picture->setVariable("a:$PHOTO");
        picture->setImageDimension(20);
        picture->setInset(1);
        row->addGlanceObject(picture);
        top->addGlanceObject(row);
        glance->addGlanceObject(top);
        auto below = make<KPGlanceGroup>();
        below->setAvailableForGlanceSizes(0xF);
        below->setBackgroundColor(KPGlanceObject::Blue);
        below->setBackgroundRoundCorners(true);
        below->setInset(2);
        below->addGlanceObject(text("Wind 12", KPGlanceText::Body));
        below->addGlanceObject(text("Sunny later", KPGlanceText::Body));
        glance->addGlanceObject(below);
    }

    // White text on black: displayList() repeats both colours and the tile side, so a change here
    // must be made there as well or the two pictures stop matching.
    RefPtr<Image> render() const
    {
        return KPActionCellViewV2::renderActionAsImage(action, glance, KPActionCellViewV2::Small, tileSide,
            Color::create(1, 1, 1, 1), Color::create(0, 0, 0, 1));
    }
};

// What the views drew, in the tile's coordinates, for the peer to draw again.
struct Fill {
    Rect rect;
    // Zero draws a plain rectangle.
    double radius;
    RefPtr<Color> color;
};
struct Text {
    Rect rect;
    String text;
    // The point size already includes the label's shrink factor, so the peer uses it as it stands.
    Font font;
    RefPtr<Color> color;
};
struct Picture {
    // The clip is the frame of the image view, while rect is where the whole image is placed,
    // which depends on the content mode and need not equal the frame.
    Rect clip;
    Rect rect;
    RefPtr<Image> image;
};
using Item = std::variant<Fill, Text, Picture>;

// Walks the tree parent first and appends to the list, so list order is paint order and children
// land on top of their parent's background. The origin is the parent's top left corner in tile
// coordinates: a view at (4, 6) in a parent at (10, 20) is recorded at (14, 26).
void record(const View& view, Point origin, std::vector<Item>& items)
{
    // Returning here drops the whole subtree, since the children of a hidden view are not drawn
    // either.
    if (view.isHidden())
        return;
    Rect frame = view.frame();
    Rect rect { { origin.x + frame.origin.x, origin.y + frame.origin.y }, frame.size };
    // The three checks are independent, not alternatives. The radius of 3 is written out here, so
    // it has to follow the corner radius the group view draws with.
    if (auto* group = dynamic_cast<const KPGlanceGroupView*>(&view); group && group->background())
        items.push_back(Fill { rect, group->backgroundRoundCorners() ? 3.0 : 0.0, group->background() });
    if (auto* label = dynamic_cast<const Label*>(&view); label && !label->text().isEmpty()) {
        Font font = label->font();
        // The peer does no fitting of its own, so the scale is applied now: 20 points at a factor
        // of 0.8 is recorded as 16.
        font.pointSize *= label->fittingFontScale();
        items.push_back(Text { rect, label->text(), font, label->textColor() });
    }
    if (auto* picture = dynamic_cast<const ImageView*>(&view); picture && picture->image()) {
        // The placement is worked out in the view's own coordinates, from a zero origin, and moved
        // into the tile's on the next line.
        Rect placed = ImageView::placement(picture->image()->size(), { {}, frame.size }, picture->contentMode());
        items.push_back(Picture { rect, { { rect.origin.x + placed.origin.x, rect.origin.y + placed.origin.y }, placed.size }, picture->image() });
    }
    for (const auto& subview : view.subviews())
        record(*subview, rect.origin, items);
}

// Lays out one tile and flattens it. The items hold references to their colours and images, so the
// list stays usable after the tile is released on return.
std::vector<Item> displayList(const Sample& sample)
{
    auto tile = make<KPActionCellViewV2>(Rect { {}, { tileSide, tileSide } });
    KPActionCellViewV2::Preparation preparation;
    preparation.action = sample.action;
    preparation.glance = sample.glance;
    preparation.textColor = Color::create(1, 1, 1, 1);
    preparation.cellBackgroundColor = Color::create(0, 0, 0, 1);
    preparation.actionDecorationStyle = 5;
    tile->prepareForAction(preparation);
    // Frames are read right after this, so layout has to be finished first.
    tile->layoutIfNeeded();
    // The black ground is added by hand because record() is called on the tile's subviews and not
    // on the tile itself. It comes first so that everything else is painted over it.
    std::vector<Item> items { Fill { { {}, { tileSide, tileSide } }, 0, Color::create(0, 0, 0, 1) } };
    for (const auto& subview : tile->subviews()) {
        // The tile's own icon and caption are left out together with whatever they contain. The
        // casts bring both sides to the same pointer type for the comparison.
        if (subview.get() != static_cast<View*>(&tile->icon()) && subview.get() != static_cast<View*>(&tile->caption()))
            record(*subview, {}, items);
    }
    return items;
}

// Adds a path without filling it. The radius is not clamped, so it must be at most half the
// shorter side for the corners not to overlap.
void roundedPath(cairo_t* cr, Rect rect, double radius)
{
    if (radius <= 0) {
        cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
        return;
    }
    double x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    // Without a new sub-path, cairo would join any current point to the start of the first arc
    // with a line.
    cairo_new_sub_path(cr);
    // The arcs run clockwise from the top right corner. cairo links each arc to the end of the
    // previous one with a straight line, which gives the right, bottom and left edges; closing the
    // path gives the top one.
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// The peer: the same picture by cairo and pango calls alone.
struct DirectDrawing {
    // Owned by this object and released once in the destructor, so an instance must not be copied;
    // direct() hands out a reference.
    PangoContext* context { nullptr };

    DirectDrawing()
    {
        PangoFontMap* map = pango_cairo_font_map_new();
        context = pango_font_map_create_context(map);
        // The context keeps its own reference to the font map, so the map lives as long as the
        // context does.
        g_object_unref(map);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        // With hinting off, glyph shapes and advances scale evenly with size, so line widths do
        // not depend on the drawing scale.
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        pango_cairo_context_set_resolution(context, 72);
        // Keeps fractional glyph positions. Rounded ones would add up along a line and push later
        // letters away from their true place.
        pango_context_set_round_glyph_positions(context, FALSE);
    }
    ~DirectDrawing() { g_object_unref(context); }

    // Paints the items in list order onto a new surface, which the caller must destroy. Creating
    // the surface is part of the measured time.
    cairo_surface_t* draw(const std::vector<Item>& items) const
    {
        // 100 points at scale 2 give 200 pixels a side. The cairo_scale call below lets all later
        // coordinates stay in points.
        int side = static_cast<int>(tileSide * scale);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, scale, scale);
        for (const Item& item : items) {
            if (auto* fill = std::get_if<Fill>(&item)) {
                cairo_set_source_rgba(cr, fill->color->red(), fill->color->green(), fill->color->blue(), fill->color->alpha());
                roundedPath(cr, fill->rect, fill->radius);
                cairo_fill(cr);
            } else if (auto* text = std::get_if<Text>(&item)) {
                // Layouts are not kept between calls, so each pass pays for shaping and breaking
                // the text again.
                PangoLayout* layout = pango_layout_new(context);
                std::string utf8 = text->text.utf8();
                pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
                PangoFontDescription* description = pango_font_description_new();
                pango_font_description_set_family(description, "DejaVu Sans");
                // Weights are reduced to two faces: 600 and above is bold, anything lighter is
                // normal.
                pango_font_description_set_weight(description, text->font.weight >= 600 ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
                // Pango counts in 1/1024 of a unit, so 12 points become 12288. An absolute size is
                // not converted through the context's resolution.
                pango_font_description_set_absolute_size(description, text->font.pointSize * PANGO_SCALE);
                pango_layout_set_font_description(layout, description);
                pango_font_description_free(description);
                pango_layout_set_width(layout, static_cast<int>(text->rect.size.width * PANGO_SCALE));
                pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
                pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
                // With ellipsizing on, a negative height is a number of lines per paragraph, so -1
                // allows one line and cuts the rest with an ellipsis.
                pango_layout_set_height(layout, -1);
                PangoRectangle logical;
                pango_layout_get_extents(layout, nullptr, &logical);
                double height = static_cast<double>(logical.height) / PANGO_SCALE;
                double y = text->rect.origin.y + std::max(0.0, (text->rect.size.height - height) / 2);
                // The clip can only shrink within a saved state, so without this pair the next
                // item would still be cut to this label's box.
                cairo_save(cr);
                cairo_rectangle(cr, text->rect.origin.x, text->rect.origin.y, text->rect.size.width, text->rect.size.height);
                cairo_clip(cr);
                cairo_set_source_rgba(cr, text->color->red(), text->color->green(), text->color->blue(), text->color->alpha());
                cairo_move_to(cr, text->rect.origin.x, y);
                pango_cairo_show_layout(cr, layout);
                cairo_restore(cr);
                g_object_unref(layout);
            } else if (auto* picture = std::get_if<Picture>(&item)) {
                const Bitmap& bitmap = picture->image->bitmap();
                // Wraps the image's pixels without copying them. The cast is there because cairo
                // takes a mutable pointer, though a source surface is only read. The bitmap must
                // outlive the surface, which the item's reference ensures.
                cairo_surface_t* source = cairo_image_surface_create_for_data(const_cast<uint8_t*>(bitmap.data()), CAIRO_FORMAT_ARGB32,
                    bitmap.width(), bitmap.height(), static_cast<int>(bitmap.bytesPerRow()));
                cairo_save(cr);
                cairo_rectangle(cr, picture->clip.origin.x, picture->clip.origin.y, picture->clip.size.width, picture->clip.size.height);
                cairo_clip(cr);
                // The move comes before the scaling, so the offset counts in points and not in
                // bitmap pixels. An 80 × 60 bitmap placed at 20 × 15 is then scaled by 0.25 both
                // ways.
                cairo_translate(cr, picture->rect.origin.x, picture->rect.origin.y);
                cairo_scale(cr, picture->rect.size.width / bitmap.width(), picture->rect.size.height / bitmap.height());
                cairo_set_source_surface(cr, source, 0, 0);
                // Filter and extend belong to the current source pattern, and setting a source
                // surface makes a new one, so both must be set after it. Padding keeps the filter
                // from blending border pixels with transparency.
                cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
                cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
                cairo_paint(cr);
                cairo_restore(cr);
                cairo_surface_destroy(source);
            }
        }
        cairo_destroy(cr);
        // Pending drawing must reach memory before a caller reads the pixels directly.
        cairo_surface_flush(surface);
        return surface;
    }
};

// Built on the first call, which must come after main has set the screen scale.
const Sample& sample()
{
    static const Sample made;
    return made;
}

// Kept for the whole run, so the peer's time includes neither view layout nor the making of this
// list.
const std::vector<Item>& items()
{
    static const std::vector<Item> list = displayList(sample());
    return list;
}

const DirectDrawing& direct()
{
    static const DirectDrawing peer;
    return peer;
}

void renderTile(benchmark::State& state)
{
    for (auto _ : state) {
        // The image is released at the end of each pass, inside the timed loop, just as the peer's
        // surface is.
        RefPtr<Image> image = sample().render();
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(renderTile)->Unit(benchmark::kMicrosecond);

void drawTileDirectly(benchmark::State& state)
{
    for (auto _ : state) {
        cairo_surface_t* surface = direct().draw(items());
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        cairo_surface_destroy(surface);
    }
}
BENCHMARK(drawTileDirectly)->Unit(benchmark::kMicrosecond);

// 24 tiles with glances on a phone's screen, each laid out and drawn again into the window's frame.
void drawPageOfTiles(benchmark::State& state)
{
    auto page = make<View>(Rect { {}, { 375, 667 } });
    page->setBackgroundColor(Color::create(1, 1, 1, 1));
    std::vector<RefPtr<KPActionCellViewV2>> tiles;
    for (int index = 0; index < 24; ++index) {
        // Four columns of 375 / 4 = 93.75 points: index 5 lands in column 1, row 1, at (93.75,
        // 93.75). The six rows take 562.5 of the 667 points in height.
        auto tile = make<KPActionCellViewV2>(Rect { { (index % 4) * 93.75, (index / 4) * 93.75 }, { 93.75, 93.75 } });
        KPActionCellViewV2::Preparation preparation;
        preparation.action = sample().action;
        preparation.glance = sample().glance;
        preparation.textColor = Color::create(0, 0, 0, 1);
        // Preparing is done once, outside the loop, so the page's time covers layout and drawing
        // but not the filling of tiles.
        tile->prepareForAction(preparation);
        page->addSubview(tile);
        tiles.push_back(tile);
    }
    // One frame serves all passes; the page's opaque white background covers what the previous
    // pass left.
    GraphicsContext frame(page->bounds().size, scale);
    for (auto _ : state) {
        for (auto& tile : tiles) {
            // Both the tile and its glance view are marked, as later passes would otherwise find
            // layout already done. Nothing in the loop asks for layout itself, so it runs within
            // drawHierarchy.
            tile->setNeedsLayout();
            tile->glanceView().setNeedsLayout();
        }
        page->drawHierarchy(frame);
        benchmark::DoNotOptimize(frame.pixels());
    }
}
BENCHMARK(drawPageOfTiles)->Unit(benchmark::kMillisecond);

// The two pictures differ only where anti-aliasing differs.
bool samePicture()
{
    RefPtr<Image> ours = sample().render();
    cairo_surface_t* peer = direct().draw(items());
    // A missing image or a size mismatch ends the check here, before the loops index both pictures
    // with the same coordinates.
    if (!ours || ours->pixelWidth() != cairo_image_surface_get_width(peer) || ours->pixelHeight() != cairo_image_surface_get_height(peer)) {
        cairo_surface_destroy(peer);
        return false;
    }
    const uint8_t* data = cairo_image_surface_get_data(peer);
    int stride = cairo_image_surface_get_stride(peer);
    // At 200 × 200 pixels up to 40000 / 100 = 400 may differ. The minimum of eight items in the
    // result keeps a nearly empty list from passing, since two blank pictures would agree
    // perfectly.
    size_t differing = 0;
    for (int y = 0; y < ours->pixelHeight(); ++y) {
        // The stride is in bytes and may include padding, so the row is found on the byte pointer
        // before the cast to pixels.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(stride) * y);
        for (int x = 0; x < ours->pixelWidth(); ++x) {
            PixelRGBA a = ours->bitmap().pixel(x, y);
            // cairo stores colours multiplied by alpha; they are divided out so that the channels
            // compare with those of our bitmap.
            PixelRGBA b = Bitmap::unpremultiply(row[x]);
            int worst = std::max({ std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue), std::abs(a.alpha - b.alpha) });
            // Adds 0 or 1 per pixel, judged by its worst channel: a gap of 64 still counts as
            // equal, 65 does not.
            differing += worst > 64;
        }
    }
    cairo_surface_destroy(peer);
    // Text in both, photos and icons resampled by both: all but a sliver of edge pixels agree.
    return items().size() >= 8 && differing <= size_t(ours->pixelWidth() * ours->pixelHeight()) / 100;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come first, because the next line renders the tile and builds the shared statics.
    Screen::setMainScale(scale);
    OrvexBench::expectSame("the tile drawn through the views and by direct cairo and pango calls", samePicture());
    OrvexBench::RatioTable table;
    // The two names must stay equal to the functions registered with BENCHMARK, as they select the
    // results to compare.
    table.comparePeer("one 100 x 100 tile with a glance at scale 2, against direct cairo and pango", "renderTile", "drawTileDirectly", 2);
    // The limit is in seconds, about 16.7 ms, although the benchmark itself prints milliseconds.
    table.compareLimit("a page of 24 tiles with glances laid out and drawn at scale 2", "drawPageOfTiles", 1.0 / 60);
    return table.run(argc, argv);
}
