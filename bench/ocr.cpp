// Recognise the text of a rendered A4 page (200 dpi, a title and paragraphs of 11-point text) as
// Recognize Text does, side by side with tesseract's own API reading the same grey picture with the same
// language data, line by line. Both engines are made before the timing (ours keeps its engines between
// calls). Target: within 1.2 times tesseract's time.

#include "image/GraphicsContext.h"
#include "image/Image.h"
#include "image/TextLayout.h"
#include "recognition/TextRecognizer.h"
#include "support/BenchSupport.h"
#include "tasks/media/KPTask_RecognizeText.h"
#include "text/TextAttributes.h"
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <vector>

using namespace Orvex;

namespace {

// Renders one page of seeded random words, reads it with both engines and checks that the texts
// agree before comparing the times. page draws the picture once; orvexText hands it to
// TextRecognizer, while tesseractText passes the grey bytes from greyPage to peerEngine. Both join
// their lines with KPTask_RecognizeText::separatorBetween, so the texts can be compared directly.
// ocrBenchmark times either function, and the calls main makes beforehand build the shared page,
// bytes and engine, which keeps that cost out of the timing.
constexpr double pageWidth = 1654;
constexpr double pageHeight = 2339;
// Turns font sizes into pixels: 11 points at 200 dpi are 11 * 200 / 72, about 30.6 pixels.
constexpr double pointsPerInch = 200.0 / 72;

// Advances the caller's seed, so paragraphs differ from each other while each run draws the same
// page. The word is picked from the upper 16 bits of the state, since the low bits of this kind of
// sequence repeat quickly.
std::string paragraphText(uint32_t& seed, int words)
{
    static const char* vocabulary[] = { "the", "engine", "reads", "every", "task", "of", "a", "workflow", "and", "runs",
        "it", "on", "thread", "its", "own", "while", "screens", "wait", "for", "answers", "from", "people", "who",
        "use", "phone", "text", "images", "with", "values", "lists", "files", "links", "dates", "numbers", "notes" };
    std::string text;
    for (int index = 0; index < words; ++index) {
        seed = seed * 1664525 + 1013904223;
        if (index)
            text += ' ';
        text += vocabulary[(seed >> 16) % (sizeof(vocabulary) / sizeof(*vocabulary))];
    }
    return text + ".";
}

const RefPtr<Image>& page()
{
    static const RefPtr<Image> rendered = [] {
        GraphicsContext context({ pageWidth, pageHeight }, 1, true);
        context.setFillColor(*Color::create(1, 1, 1));
        context.fillRect({ { 0, 0 }, { pageWidth, pageHeight } });
        double margin = 200;
        double y = 180;
        TextLayout title("Notes on running workflows", Font::named("DejaVu Sans", 20 * pointsPerInch), Color::create(0, 0, 0));
        context.drawText(title, { margin, y });
        y += title.size().height + 60;
        uint32_t seed = 2026;
        // The limit applies to where a paragraph starts: while y is below 1939 one more is drawn,
        // and it may run on into the lowest 400 pixels.
        while (y < pageHeight - 400) {
            TextLayout paragraph(String(paragraphText(seed, 70)), Font::named("DejaVu Serif", 11 * pointsPerInch), Color::create(0, 0, 0));
            // Set before the size is read, because the wrapped height decides where the next
            // paragraph goes.
            paragraph.setWidth(pageWidth - 2 * margin);
            context.drawText(paragraph, { margin, y });
            y += paragraph.size().height + 40;
        }
        return context.makeImage();
    }();
    return rendered;
}

// The page's pixels as one grey byte each, as ours gives them to the engine.
const std::vector<uint8_t>& greyPage()
{
    static const std::vector<uint8_t> grey = [] {
        const Bitmap& bitmap = page()->bitmap();
        std::vector<uint8_t> bytes(size_t(bitmap.width()) * bitmap.height());
        for (int y = 0; y < bitmap.height(); ++y) {
            const uint32_t* row = bitmap.row(y);
            for (int x = 0; x < bitmap.width(); ++x) {
                uint32_t pixel = row[x];
                // Adds what the alpha leaves open as white, which is a blend over white paper for
                // channels already multiplied by alpha: a pixel of 0 gives 255 in each channel.
                // The weights below add up to 256, so the shift by 8 keeps white at 255.
                unsigned paper = 255 - (pixel >> 24);
                unsigned red = ((pixel >> 16) & 0xff) + paper, green = ((pixel >> 8) & 0xff) + paper, blue = (pixel & 0xff) + paper;
                bytes[size_t(y) * bitmap.width() + x] = uint8_t((red * 77 + green * 150 + blue * 29) >> 8);
            }
        }
        return bytes;
    }();
    return grey;
}

// Recognize Text's path: the recogniser's lines joined by the task's separators.
std::string orvexText()
{
    std::vector<TextRecognizer::Piece> pieces;
    String error;
    // Failure comes back as an empty text, which ocrBenchmark reports as an error.
    if (!TextRecognizer::recognize(*page(), { "eng" }, pieces, &error))
        return {};
    std::string text;
    for (size_t index = 0; index < pieces.size(); ++index) {
        if (index)
            text += KPTask_RecognizeText::separatorBetween(pieces[index - 1].box, pieces[index].box);
        text += pieces[index].text.utf8();
    }
    return text;
}

tesseract::TessBaseAPI& peerEngine()
{
    static std::unique_ptr<tesseract::TessBaseAPI> engine = [] {
        auto made = std::make_unique<tesseract::TessBaseAPI>();
        if (made->Init("/usr/share/tesseract-ocr/5/tessdata", "eng", tesseract::OEM_DEFAULT) != 0)
            return std::unique_ptr<tesseract::TessBaseAPI>();
        made->SetPageSegMode(tesseract::PSM_AUTO);
        return made;
    }();
    return *engine;
}

// Tesseract alone: the same picture, its lines joined by line feeds and blanks as ours are.
std::string tesseractText()
{
    tesseract::TessBaseAPI& engine = peerEngine();
    int width = page()->pixelWidth();
    int height = page()->pixelHeight();
    // One byte per pixel and width bytes per row, matching greyPage, whose rows have no padding.
    engine.SetImage(greyPage().data(), width, height, 1, width);
    // Applies to the current picture, so it has to follow SetImage.
    engine.SetSourceResolution(300);
    if (engine.Recognize(nullptr) != 0)
        return {};
    std::string text;
    std::unique_ptr<tesseract::ResultIterator> iterator(engine.GetIterator());
    Rect previous;
    bool first = true;
    if (iterator) {
        do {
            // continue in a do-while jumps to the condition, so Next still moves on to the
            // following line.
            if (iterator->Empty(tesseract::RIL_TEXTLINE))
                continue;
            std::unique_ptr<char[]> line(iterator->GetUTF8Text(tesseract::RIL_TEXTLINE));
            std::string piece(line ? line.get() : "");
            while (!piece.empty() && (piece.back() == '\n' || piece.back() == ' '))
                piece.pop_back();
            piece.erase(0, piece.find_first_not_of(' '));
            if (piece.empty())
                continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            iterator->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
            // Turns pixels counted from the top into fractions of the page counted from the
            // bottom: on 2339 rows, top 234 and bottom 280 give y = 1 - 280 / 2339, about 0.88,
            // and a height of 46 / 2339, about 0.02.
            Rect box { { double(left) / width, 1 - double(bottom) / height }, { double(right - left) / width, double(bottom - top) / height } };
            if (!first)
                text += KPTask_RecognizeText::separatorBetween(previous, box);
            text += piece;
            // Skipped blank lines do not get here, so the next separator is measured from the last
            // line that gave text.
            previous = box;
            first = false;
        } while (iterator->Next(tesseract::RIL_TEXTLINE));
    }
    // Drops the results only after the loop, because the iterator reads from them.
    engine.Clear();
    return text;
}

void ocrBenchmark(benchmark::State& state, std::string (*recognize)())
{
    double started = OrvexBench::cpuSeconds();
    for (auto _ : state) {
        std::string text = recognize();
        if (text.empty()) {
            state.SkipWithError("no text");
            return;
        }
        benchmark::DoNotOptimize(text.size());
    }
    OrvexBench::reportCPUTime(state, started);
}

// The captured name becomes part of the registered one, ocrBenchmark/page/orvex, which main has to
// spell the same way.
BENCHMARK_CAPTURE(ocrBenchmark, page/orvex, orvexText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ocrBenchmark, page/tesseract, tesseractText)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    OrvexBench::keepOpenMPToOneThread(argv);
    std::string ours = orvexText();
    std::string peer = tesseractText();
    std::printf("A4 page: %zu characters read\n", ours.size());
    OrvexBench::expectSame("text recognised", !ours.empty());
    OrvexBench::expectSameText("text recognised", ours, peer);

    OrvexBench::RatioTable table;
    table.comparePeer("OCR of a rendered A4 page", "ocrBenchmark/page/orvex", "ocrBenchmark/page/tesseract", 1.2);
    return table.run(argc, argv);
}
