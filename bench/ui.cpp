// Screens of the UI toolkit. A 375 × 667 screen of 200 views (labels with wrapped text, images, a
// table of 30 rows) laid out and rendered at scale 2 must take under 10 ms, as a window draws it at
// every round: into the frame it kept from the round before, every view laid out again and the table
// moved by a row, so that cells are reused and filled anew. A new screen's first snapshot (a fresh
// bitmap, every text laid out for the first time) is reported beside it. Scrolling through a
// table of 10,000 rows must cost no more per row than through one of 1,000 rows (within 1.2 times),
// and make no more cells: cells are reused and only visible rows are laid out.

#include "image/GraphicsContext.h"
#include "image/Image.h"
#include "support/BenchSupport.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"
#include <benchmark/benchmark.h>
#include <string>

using namespace Orvex;

namespace {

class Rows final : public TableViewDataSource {
public:
    explicit Rows(size_t count) : m_count(count) { }
    size_t numberOfRowsInSection(TableView&, size_t) override { return m_count; }
    RefPtr<TableViewCell> cellForRowAtIndexPath(TableView& table, IndexPath path) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        cell->textLabel().setText(String::fromUTF8("Row " + std::to_string(path.row)));
        return cell;
    }

private:
    size_t m_count;
};

RefPtr<Image> swatch()
{
    auto bitmap = Bitmap::create(40, 40);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x)
            bitmap->setPixel(x, y, { static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 6), 128, 255 });
    }
    return Image::create(bitmap, 2);
}

// 85 labels, 84 image views, a table of 30 rows (about 12 visible cells of 2 views each) and the
// containers: about 200 views.
RefPtr<Window> makeScreen(Rows& rows)
{
    auto window = make<Window>(Rect { {}, { 375, 667 } });
    window->setBackgroundColor(Color::create(1, 1, 1));
    auto image = swatch();
    for (int index = 0; index < 84; ++index) {
        auto card = make<View>(Rect { { 4.0 + (index % 4) * 92, 4.0 + (index / 4) * 16 }, { 88, 14 } });
        auto label = make<Label>(Rect { { 16, 0 }, { 72, 14 } });
        label->setText("A label whose text wraps onto more lines");
        label->setNumberOfLines(0);
        label->setFont(Font::named("System", 5));
        auto icon = make<ImageView>(image);
        icon->setFrame({ { 0, 0 }, { 14, 14 } });
        icon->setContentMode(ContentMode::ScaleAspectFill);
        card->addSubview(icon);
        card->addSubview(label);
        window->addSubview(card);
    }
    auto table = make<TableView>(Rect { { 0, 347 }, { 375, 320 } });
    table->setRowHeight(28);
    table->registerCell("row", [] { return make<TableViewCell>(TableViewCell::Style::Default, "row"); });
    table->setDataSource(&rows);
    window->addSubview(table);
    return window;
}

void needLayout(View& view)
{
    view.setNeedsLayout();
    for (auto& subview : view.subviews())
        needLayout(*subview);
}

void layoutAndRenderScreen(benchmark::State& state)
{
    Rows rows(30);
    RefPtr<Window> window = makeScreen(rows);
    auto& table = static_cast<TableView&>(*window->subviews().back());
    GraphicsContext frame(window->bounds().size, 2);
    bool down = false;
    for (auto _ : state) {
        needLayout(*window);
        table.setContentOffset({ 0, down ? 28.0 : 0.0 });
        down = !down;
        window->drawHierarchy(frame);
        benchmark::DoNotOptimize(frame.pixels());
    }
    table.setDataSource(nullptr);
}
BENCHMARK(layoutAndRenderScreen)->Unit(benchmark::kMillisecond);

void snapshotNewScreen(benchmark::State& state)
{
    Rows rows(30);
    for (auto _ : state) {
        RefPtr<Window> window = makeScreen(rows);
        RefPtr<Image> image = window->snapshot(2);
        benchmark::DoNotOptimize(image);
        static_cast<TableView&>(*window->subviews().back()).setDataSource(nullptr);
    }
}
BENCHMARK(snapshotNewScreen)->Unit(benchmark::kMillisecond);

size_t s_cellsMade[2];

// Scrolls a fresh table through all its rows, 300 points at a time.
bool scrollThrough(Rows& rows, size_t& cellsMade)
{
    auto table = make<TableView>(Rect { {}, { 375, 667 } });
    table->registerCell("row", [] { return make<TableViewCell>(TableViewCell::Style::Default, "row"); });
    table->setDataSource(&rows);
    table->layoutIfNeeded();
    double end = table->contentSize().height;
    for (double offset = 0; offset < end; offset += 300) {
        table->setContentOffset({ 0, offset });
        table->layoutIfNeeded();
    }
    cellsMade = table->numberOfCellsMade();
    table->setDataSource(nullptr);
    return true;
}

void scrollThroughTables(benchmark::State& state)
{
    Rows small(1000), large(10000);
    OrvexBench::measureInTurn(state, [&] { return scrollThrough(large, s_cellsMade[1]); }, [&] { return scrollThrough(small, s_cellsMade[0]); });
}
BENCHMARK(scrollThroughTables)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    OrvexBench::RatioTable table;
    table.compareLimit(
        "a 375 x 667 screen of 200 views laid out and rendered at scale 2", "layoutAndRenderScreen", 10e-3);
    table.reportPeer("the first snapshot of a new screen against a frame", "snapshotNewScreen", "layoutAndRenderScreen");
    // Ten times the rows may take ten times as long, and a fifth more, but no longer.
    table.compareInTurn("scrolling 10,000 rows against ten times 1,000 rows", "scrollThroughTables", 10 * 1.2);
    int status = table.run(argc, argv);
    if (s_cellsMade[0] && s_cellsMade[1])
        OrvexBench::expectSame("cells made for 10,000 rows as for 1,000", s_cellsMade[0] == s_cellsMade[1]);
    return status;
}
