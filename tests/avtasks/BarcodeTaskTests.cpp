// Draws barcodes with ZXing's writer and checks that they come back with the right text and type,
// first straight through BarcodeReader, then through the scanning task. The task tests put
// pictures in front of a still-frame camera, wait for the task's card, let it finish or answer it,
// and look at the result code and the output variable. The rest covers the switch kept after the
// task and the scanner view's layout. Frames can change during a run, so such tests serve the main
// loop until the expected state appears. ZX_USE_UTF8 has to be defined ahead of the ZXing headers
// to take effect.
#define ZX_USE_UTF8 1
#include "VisionTestSupport.h"
#include "engine/KPTasks.h"
#include "image/Bitmap.h"
#include "interaction/InteractionTestSupport.h"
#include "recognition/BarcodeReader.h"
#include "recognition/BarcodeTypes.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "tasks/flow/KPTask_Case.h"
#include "tasks/flow/KPTask_Switch.h"
#include "tasks/media/KPScannerGuidesView.h"
#include "tasks/media/KPScannerView.h"
#include "tasks/media/KPTask_ScanBarcode.h"
#include "ui/AlertController.h"
#include "ui/Label.h"
#include "utilities/KPBarCode.h"
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// The code as zxing's writer draws it, black on white with a quiet zone, placed at `origin` on a
// white canvas of `canvas` (the code's own size when empty).
RefPtr<Image> writtenCode(ZXing::BarcodeFormat format, const std::string& text, int width, int height)
{
    ZXing::MultiFormatWriter writer(format);
    writer.setMargin(10);
    ZXing::BitMatrix matrix = writer.encode(text, width, height);
    // The bitmap is sized from the matrix, not from the size asked for, so the loops below cover
    // whatever size the writer settled on.
    auto bitmap = Bitmap::create(matrix.width(), matrix.height());
    for (int y = 0; y < matrix.height(); ++y) {
        for (int x = 0; x < matrix.width(); ++x) {
            uint8_t level = matrix.get(x, y) ? 0 : 255;
            bitmap->setPixel(x, y, { level, level, level, 255 });
        }
    }
    // At scale 1 the size in points equals the size in pixels, so codesSideBySide can lay codes
    // out by size() without resampling their bars.
    return Image::create(std::move(bitmap), 1);
}

// Codes side by side on one white canvas.
RefPtr<Image> codesSideBySide(const std::vector<RefPtr<Image>>& codes)
{
    // A margin of 20 on the left, then each code followed by a gap of 40. Codes 200 and 300 wide
    // give 20 + 240 + 340 = 600, with the second one starting at 260.
    double width = 20;
    double height = 0;
    for (const auto& code : codes) {
        width += code->size().width + 40;
        height = std::max(height, code->size().height);
    }
    GraphicsContext context({ width, height + 40 }, 1, true);
    context.setFillColor(*Color::create(1, 1, 1));
    // The whole canvas is painted first because the gaps and margins are not drawn by anything
    // else, and a code needs white around it to be found.
    context.fillRect({ { 0, 0 }, { width, height + 40 } });
    double x = 20;
    for (const auto& code : codes) {
        context.drawImage(*code, { { x, 20 }, code->size() });
        x += code->size().width + 40;
    }
    return context.makeImage();
}

// Appends the Code 39 check character: the positions of the characters in the 43-character set are
// summed, and the sum modulo 43 picks the character to add. For "ORVEX" that is 24 + 27 + 31 + 14
// + 33 = 129, and 129 % 43 = 0, so the result is "ORVEX0". The text may hold only characters of
// the set (no lower case), since find() gives npos for others and the sum would mean nothing.
std::string withCode39Mod43Check(const std::string& text)
{
    static const std::string characters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
    size_t sum = 0;
    for (char c : text)
        sum += characters.find(c);
    return text + characters[sum % 43];
}

// Fixture for runs of the scanning task against a camera whose picture, presence and permission
// each test sets for itself.
class ScanBarcodeTask : public FlowTest {
protected:
    // Makes a task that writes to "code", the variable the tests read back from the run's result.
    static RefPtr<KPTask_ScanBarcode> scanning(bool multiple, bool mandatory = false)
    {
        auto task = KPTask::newTask<KPTask_ScanBarcode>(1);
        task->setLocalOutVariable("code");
        task->setScanMultipleCodes(multiple);
        task->setMandatory(mandatory);
        return task;
    }

    // Has to be declared before `installed`, which is built from it: members are initialised in
    // the order of declaration and destroyed in reverse.
    RefPtr<StillFrameCamera> camera { make<StillFrameCamera>() };
    ScopedCamera installed { camera };
};

} // namespace

// Each row is drawn, read back and compared on its own. A failed ASSERT ends the test, so the rows
// after it are not tried.
TEST(BarcodeReading, EverySymbologyReadsAsItsTypeName)
{
    // `written` goes to the writer and `text` is expected back. They differ for UPC-A alone, where
    // the reader's text is one digit longer.
    struct Case {
        ZXing::BarcodeFormat format;
        std::string written;
        int width;
        int height;
        const char* text;
        const char* type;
    };
    // Kept in a named string because the table stores its c_str(), which must stay valid until the
    // loop is done.
    const std::string mod43 = withCode39Mod43Check("ORVEX");
    // Some rows share a format and differ only in their text. "ORVEX-39" sums to 168, and 168 % 43
    // = 39 stands for "$", not for the final "9", so it is plain Code 39, while "ORVEX0" carries a
    // matching check character. Of the two ITF rows, the one with 14 digits is ITF-14.
    const Case cases[] = {
        { ZXing::BarcodeFormat::UPCE, "01234565", 300, 120, "01234565", AVMetadataObjectTypeUPCECode },
        { ZXing::BarcodeFormat::Code39, "ORVEX-39", 500, 120, "ORVEX-39", AVMetadataObjectTypeCode39Code },
        { ZXing::BarcodeFormat::Code39, mod43, 500, 120, mod43.c_str(), AVMetadataObjectTypeCode39Mod43Code },
        { ZXing::BarcodeFormat::EAN13, "4006381333931", 400, 120, "4006381333931", AVMetadataObjectTypeEAN13Code },
        // UPC-A is EAN-13 with a leading zero.
        { ZXing::BarcodeFormat::UPCA, "036000291452", 400, 120, "0036000291452", AVMetadataObjectTypeEAN13Code },
        { ZXing::BarcodeFormat::EAN8, "96385074", 300, 120, "96385074", AVMetadataObjectTypeEAN8Code },
        { ZXing::BarcodeFormat::Code93, "ORVEX93", 400, 120, "ORVEX93", AVMetadataObjectTypeCode93Code },
        { ZXing::BarcodeFormat::Code128, "Orvex-128", 400, 120, "Orvex-128", AVMetadataObjectTypeCode128Code },
        { ZXing::BarcodeFormat::PDF417, "Orvex PDF417 text", 500, 200, "Orvex PDF417 text", AVMetadataObjectTypePDF417Code },
        { ZXing::BarcodeFormat::QRCode, "https://example.org/orvex", 300, 300, "https://example.org/orvex", AVMetadataObjectTypeQRCode },
        { ZXing::BarcodeFormat::Aztec, "Orvex Aztec", 300, 300, "Orvex Aztec", AVMetadataObjectTypeAztecCode },
        { ZXing::BarcodeFormat::ITF, "12345678", 400, 120, "12345678", AVMetadataObjectTypeInterleaved2of5Code },
        { ZXing::BarcodeFormat::ITF, "15400141288763", 500, 120, "15400141288763", AVMetadataObjectTypeITF14Code },
        { ZXing::BarcodeFormat::DataMatrix, "Orvex DataMatrix", 300, 300, "Orvex DataMatrix", AVMetadataObjectTypeDataMatrixCode },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        auto image = writtenCode(c.format, c.written, c.width, c.height);
        String reason;
        auto codes = BarcodeReader::read(*image, &reason);
        // Guards codes[0] below and prints the reader's reason when nothing was found.
        ASSERT_EQ(codes.size(), 1u) << reason.utf8();
        EXPECT_EQ(codes[0].text, String(c.text));
        EXPECT_EQ(codes[0].type, String(c.type));
        // The box lies inside the picture and covers most of the code.
        EXPECT_GE(codes[0].bounds.origin.x, 0);
        // One pixel of slack for rounding at the right edge: in a picture 300 wide the box may end
        // at 301, and it must be wider than 150.
        EXPECT_LE(codes[0].bounds.origin.x + codes[0].bounds.size.width, image->pixelWidth() + 1);
        EXPECT_GT(codes[0].bounds.size.width, image->pixelWidth() / 2.0);
    }
}

// The task is optional here and the picture holds a code from the start, so the run needs no
// answer from the test.
TEST_F(ScanBarcodeTask, SingleModeGivesTheFirstCodeAndClosesTheCard)
{
    scripted();
    camera->setFrame(writtenCode(ZXing::BarcodeFormat::QRCode, "first", 240, 240));
    auto task = scanning(false);
    auto run = startWithVariables(FlowTest::makeAction({ task }), {});
    RefPtr<KPTaskPrompt> card = readyCard(scripted());
    ASSERT_TRUE(card);
    // Nobody answers: the card finishes by itself after the code is read.
    ASSERT_TRUE(run->finish());
    // Throughout these tests 0 goes with a finished scan, 1 with a camera that cannot be used and
    // 2 with a cancelled card.
    EXPECT_EQ(int64_t(run->result().outcome.result), 0);
    auto* code = run->result().variable("code").as<KPBarCode>();
    ASSERT_TRUE(code);
    EXPECT_EQ(code->code(), String("first"));
    EXPECT_EQ(code->type(), String(AVMetadataObjectTypeQRCode));
    EXPECT_EQ(camera->opened.load(), 1);
}

// The camera shows one code, then two, then none. The count must only grow, while the outlines
// follow the current picture.
TEST_F(ScanBarcodeTask, MultipleModeCountsDistinctCodesAndOutlinesThoseInView)
{
    scripted();
    auto first = writtenCode(ZXing::BarcodeFormat::QRCode, "alpha", 200, 200);
    auto second = writtenCode(ZXing::BarcodeFormat::EAN13, "4006381333931", 300, 120);
    camera->setFrame(first);
    auto task = scanning(true, true);
    auto run = startWithVariables(FlowTest::makeAction({ task }), {});
    RefPtr<KPTaskPrompt> card = readyCard(scripted());
    ASSERT_TRUE(card);
    // Mandatory in multiple mode: OK shows, disabled until a code is read.
    ASSERT_TRUE(card->btnOK());
    EXPECT_FALSE(card->btnOK()->isHidden());
    EXPECT_FALSE(card->btnOK()->isEnabled());

    // The scanner view may not exist yet while the loop is being served, so a missing view counts
    // as no codes and the wait goes on.
    auto count = [&] { return task->scannerView() ? task->scannerView()->codesCount() : 0u; };
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return count() == 1; }));
    EXPECT_TRUE(card->btnOK()->isEnabled());
    EXPECT_EQ(task->scannerView()->lblCounter()->text(), String("1 code(s)"));
    EXPECT_FALSE(task->scannerView()->lblCounter()->isHidden());
    // The torch button shows for a device with a torch.
    EXPECT_FALSE(task->scannerView()->btnFlashLight()->isHidden());

    // The same code held in view is counted once; a second one joins.
    camera->setFrame(codesSideBySide({ first, second }));
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return count() == 2; }));
    // Waited for separately, so that the test does not depend on the count and the outlines
    // changing in the same turn of the loop.
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return task->codeOverlays() && task->codeOverlays()->count() == 2; }));
    EXPECT_EQ(task->scannerView()->lblCounter()->text(), String("2 code(s)"));

    // Codes that leave the picture lose their outlines; the codes found stay.
    camera->setFrame(renderedTextImage({}, { 300, 200 }));
    // The null check keeps a collection that does not exist from passing for one that has been
    // emptied.
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return task->codeOverlays() && task->codeOverlays()->count() == 0; }));
    EXPECT_EQ(task->uniqueCodes()->count(), 2u);

    // Multiple mode does not close the card by itself; accepting it is what ends the run and
    // delivers the codes.
    answerCard(*card, {});
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(int64_t(run->result().outcome.result), 0);
    auto* codes = run->result().variable("code").as<Array>();
    ASSERT_TRUE(codes);
    // The output is an array in the order of discovery: "alpha" was alone in the first picture, so
    // it comes before the EAN-13 code.
    ASSERT_EQ(codes->count(), 2u);
    EXPECT_EQ(codes->items()[0].as<KPBarCode>()->code(), String("alpha"));
    EXPECT_EQ(codes->items()[1].as<KPBarCode>()->type(), String(AVMetadataObjectTypeEAN13Code));
}

TEST_F(ScanBarcodeTask, MandatorySingleModeHidesOKAndCancelLeavesNoOutput)
{
    scripted();
    // A blank picture, so that no code can finish the card before it is cancelled.
    camera->setFrame(renderedTextImage({}, { 300, 200 }));
    auto task = scanning(false, true);
    auto run = startWithVariables(FlowTest::makeAction({ task }), {});
    RefPtr<KPTaskPrompt> card = readyCard(scripted());
    ASSERT_TRUE(card);
    // Unlike in multiple mode, OK is hidden and not merely disabled: reading a code closes the
    // card, which leaves OK nothing to confirm.
    EXPECT_TRUE(card->btnOK()->isHidden());
    EXPECT_FALSE(card->btnOK()->isEnabled());
    // The last argument, false, cancels the card instead of accepting it.
    answerCard(*card, {}, false);
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(int64_t(run->result().outcome.result), 2);
    EXPECT_TRUE(run->result().variable("code").isNil());
}

TEST_F(ScanBarcodeTask, WithoutACameraTheAlertSaysWhyAndTheTaskFails)
{
    scripted();
    struct Case {
        bool present;
        Camera::Authorization status;
        const char* message;
    };
    // The first row grants permission but has no camera, so it shows that absence is reported in
    // its own words. The two refusals share one message.
    const Case cases[] = {
        { false, Camera::Authorization::authorized, "This device does not have a camera." },
        { true, Camera::Authorization::denied, "This app does not have permission to use the camera." },
        { true, Camera::Authorization::restricted, "This app does not have permission to use the camera." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The camera is shared by all rows, so both fields are set each time and nothing carries
        // over from the row before.
        camera->present = c.present;
        camera->status = c.status;
        auto run = startWithVariables(FlowTest::makeAction({ scanning(false) }), {});
        ASSERT_TRUE(readyCard(scripted()));
        // The alert comes over the card; closing it cancels the card.
        scripted().tapActionWithTitle("OK");
        ASSERT_TRUE(run->finish());
        // A failure (1), not a cancellation (2), although closing the alert is what brings the
        // card down.
        EXPECT_EQ(int64_t(run->result().outcome.result), 1);
        auto alert = scripted().lastAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), String("Scan Barcode"));
        EXPECT_EQ(alert->message(), String(c.message));
        EXPECT_TRUE(run->result().variable("code").isNil());
    }
}

// updateOrCreateRelatedTasks() puts a switch behind the scanning task, on the `type` of the
// scanned code.
TEST_F(ScanBarcodeTask, KeepsASwitchOverTheCodeType)
{
    struct Case {
        const char* output;
        bool allCases;
        const char* variable;
        size_t caseCount;
    };
    // Without an output variable the switch looks at "input.type", otherwise at the variable's own
    // type. The three cases are QR, EAN-13 and the default; with all cases asked for, only the
    // number of them is checked.
    for (const Case& c : { Case { "", false, "input.type", 3 }, Case { "scanned", false, "scanned.type", 3 },
             Case { "scanned", true, "scanned.type", 13 } }) {
        SCOPED_TRACE(c.variable);
        auto task = KPTask::newTask<KPTask_ScanBarcode>(1);
        EXPECT_TRUE(task->needAddSwitchToHandleResult());
        task->setLocalOutVariable(c.output);
        task->setAddAllCases(c.allCases);
        // The task has to belong to an action first, because the switch is added to that action's
        // list, right after the task at index 1.
        auto action = FlowTest::makeAction({ task });
        EXPECT_TRUE(task->updateOrCreateRelatedTasks());
        auto tasks = action->runtimeTasks()->tasks();
        ASSERT_EQ(tasks->count(), 2u);
        auto* made = tasks->items()[1].as<KPTask_Switch>();
        ASSERT_TRUE(made);
        EXPECT_EQ(made->localInVariable(), String(c.variable));
        // An ASSERT, since the checks below index into the cases.
        ASSERT_EQ(made->cases().size(), c.caseCount);
        if (!c.allCases) {
            EXPECT_EQ(made->cases()[0]->expression(), String(AVMetadataObjectTypeQRCode));
            EXPECT_EQ(made->cases()[1]->expression(), String(AVMetadataObjectTypeEAN13Code));
            EXPECT_TRUE(made->cases()[2]->isDefault());
        }
    }
    auto task = KPTask::newTask<KPTask_ScanBarcode>(1);
    // With the option off there is nothing to create, and the call reports that by returning
    // false.
    task->setNeedAddSwitchToHandleResult(false);
    FlowTest::makeAction({ task });
    EXPECT_FALSE(task->updateOrCreateRelatedTasks());
    // Background runs cannot show the card; Siri and location runs can.
    EXPECT_FALSE(task->isAvailable(8));
    EXPECT_TRUE(task->isAvailable(1024));
    EXPECT_TRUE(task->isAvailable(2048));
}

TEST(ScannerView, LaysOutThePreviewTheCornersAndTheTorch)
{
    auto camera = make<StillFrameCamera>();
    auto view = make<KPScannerView>();
    // These sizes make the corners 300 - 2 * 25 = 250 wide and 300 - 100 = 200 high, under the
    // limit of 300, with their top at (460 - 200) / 2 = 130.
    view->setFrame({ { 0, 0 }, { 300, 460 } });
    view->setDevice(camera->openDevice(nullptr));
    view->setCodesCount(3);
    // Called directly so that the frames are worked out before they are read; device and count are
    // set by then.
    view->layoutSubviews();
    EXPECT_EQ(view->scannerView()->frame(), (Rect { { 0, 0 }, { 300, 460 } }));
    // The corners: 25 in from the sides, as high as the width less 100 (at most 300), centred.
    EXPECT_EQ(view->scannerGuidesView()->frame(), (Rect { { 25, 130 }, { 250, 200 } }));
    EXPECT_EQ(view->btnFlashLight()->frame(), (Rect { { 8, 8 }, { 44, 44 } }));
    EXPECT_FALSE(view->btnFlashLight()->isHidden());
    Rect counter = view->lblCounter()->frame();
    EXPECT_EQ(counter.origin.y, 8);
    // Only the label's centre is fixed, at 300 / 2 = 150; its width is left open.
    EXPECT_DOUBLE_EQ(counter.origin.x + counter.size.width / 2, 150);
    EXPECT_EQ(view->lblCounter()->text(), String("3 code(s)"));
    // The torch follows the button, once per change; the sun turns yellow while it is on.
    auto sunColour = [&] {
        // Samples the middle of the icon, which lies in the body of the sun. A button without an
        // image gives a default pixel instead of a null dereference.
        RefPtr<Image> sun = view->btnFlashLight()->imageForState(ControlState::Normal);
        return sun ? sun->bitmap().pixel(sun->pixelWidth() / 2, sun->pixelHeight() / 2) : PixelRGBA {};
    };
    EXPECT_EQ(sunColour(), (PixelRGBA { 0, 0, 0, 255 }));
    view->toggleFlashLight();
    EXPECT_TRUE(camera->torch.load());
    EXPECT_EQ(sunColour(), (PixelRGBA { 255, 255, 0, 255 }));
    // The light is already on, so this must change nothing; the toggle after it then turns the
    // torch off.
    view->setFlashLightOn(true);
    EXPECT_TRUE(view->flashLightOn());
    view->toggleFlashLight();
    EXPECT_FALSE(camera->torch.load());
}
