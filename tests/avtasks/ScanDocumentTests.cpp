/*
 * Checks document scanning from the page finder up to the finished task. Drawn photos of a light
 * sheet on a dark table have known corners, so the size of a straightened page can be worked out
 * beforehand. The task runs first against an installed document camera that answers at once with
 * fixed pictures or a fixed outcome, then through the on-screen viewfinder, where taps on shutter,
 * save and cancel drive it. The result is 0 for a finished scan, 1 for a failed one and 2 for a
 * cancelled one, and only a finished scan may change the output variable.
 */
#include "VisionTestSupport.h"
#include "interaction/InteractionTestSupport.h"
#include "loop/RunLoop.h"
#include "recognition/DocumentCamera.h"
#include "recognition/PageDetector.h"
#include "runtime/Array.h"
#include "runtime/Set.h"
#include "tasks/media/KPTask_ScanDocument.h"
#include "tasks/media/KPDocumentCameraController.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/ScreenDriver.h"
#include "ui/Window.h"
#include "utilities/KPImageValueHolder.h"
#include <cmath>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// A white sheet lying askew on a dark table: its corners, top left first, clockwise.
RefPtr<Image> photoOfSheet(Size photo, const std::array<Point, 4>& corners)
{
    GraphicsContext context(photo, 1, true);
    context.setFillColor(*Color::create(0.15, 0.12, 0.1));
    context.fillRect({ { 0, 0 }, photo });
    context.setFillColor(*Color::create(0.97, 0.97, 0.95));
    // The corners must go round the sheet in order, or the outline would cross itself and fill two
    // triangles instead of a sheet.
    context.moveTo(corners[0]);
    for (size_t index = 1; index < 4; ++index)
        context.lineTo(corners[index]);
    context.closePath();
    context.fillPath();
    return context.makeImage();
}

// A document camera that hands over the pictures the test gives, or the outcome it is told.
class PictureDocumentCamera final : public DocumentCamera {
public:
    void capturePictures(Completion completion) override
    {
        Outcome outcome;
        outcome.kind = kind;
        outcome.pages = pictures;
        // Posted to the main loop, so the completion runs only after this call has returned, and
        // it needs a running loop. Both values are captured by copy because the local outcome is
        // gone by then.
        RunLoop::main().post([completion, outcome] { completion(outcome); });
    }

    Outcome::Kind kind { Outcome::Kind::finished };
    std::vector<RefPtr<Image>> pictures;
};

// Ties the installed camera to a scope: the destructor takes it out again even when a failed
// ASSERT leaves the test early, so the next test does not inherit it.
struct ScopedDocumentCamera {
    explicit ScopedDocumentCamera(RefPtr<DocumentCamera> camera) { DocumentCamera::install(std::move(camera)); }
    ~ScopedDocumentCamera() { DocumentCamera::install(nullptr); }
};

class ScanDocumentTask : public FlowTest {
protected:
    // Must stay declared before installed, which is initialized from it. Destruction goes the
    // other way, so the camera is uninstalled before this reference is dropped.
    RefPtr<PictureDocumentCamera> camera { make<PictureDocumentCamera>() };
    ScopedDocumentCamera installed { camera };
};

} // namespace

TEST(PageDetection, FindsTheSheetsCornersAndStraightensIt)
{
    std::array<Point, 4> corners { Point { 120, 80 }, Point { 520, 110 }, Point { 490, 420 }, Point { 90, 380 } };
    auto photo = photoOfSheet({ 640, 480 }, corners);
    String reason;
    auto found = PageDetector::pageCorners(*photo, &reason);
    ASSERT_TRUE(found) << reason.utf8();
    for (size_t index = 0; index < 4; ++index) {
        // Compared index by index, so the finder must also return the corners in the same order,
        // top left first and clockwise.
        EXPECT_NEAR((*found)[index].x, corners[index].x, 6) << index;
        EXPECT_NEAR((*found)[index].y, corners[index].y, 6) << index;
    }
    auto page = PageDetector::straightenedPage(*photo);
    ASSERT_TRUE(page);
    // The longer of each pair of opposite sides: about 401 × 311.
    EXPECT_NEAR(page->pixelWidth(), 401, 8);
    // The right side is about 311.4 long and the left 301.5; the margin of 8 is narrow enough to
    // reject the shorter one.
    EXPECT_NEAR(page->pixelHeight(), 311, 8);
    // Paper everywhere inside, the table gone.
    for (auto point : { Point { 10, 10 }, Point { 390, 10 }, Point { 200, 150 }, Point { 10, 290 }, Point { 390, 290 } }) {
        // Paper has a red value near 0.97 × 255 = 247 and the table near 38, so 200 tells them
        // apart.
        auto pixel = page->bitmap().pixel(int(point.x), int(point.y));
        EXPECT_GT(pixel.red, 200) << point.x << "," << point.y;
    }
    // No sheet: the photo stays whole.
    auto table = photoOfSheet({ 320, 240 }, { Point { 0, 0 }, Point { 1, 0 }, Point { 1, 1 }, Point { 0, 1 } });
    // The sheet drawn here covers a single pixel, which must not pass for a page.
    EXPECT_FALSE(PageDetector::pageCorners(*table));
    EXPECT_EQ(PageDetector::straightenedPage(*table)->pixelWidth(), 320);
}

TEST_F(ScanDocumentTask, ScannedPagesBecomeImagesInPageOrder)
{
    // Neither rising nor falling, so pages in reversed or sorted order would fail the width
    // checks.
    const double widths[] = { 300, 200, 250 };
    for (double width : widths) {
        camera->pictures.push_back(photoOfSheet({ 480, 400 },
            { Point { 60, 50 }, Point { 60 + width, 50 }, Point { 60 + width, 330 }, Point { 60, 330 } }));
    }
    auto task = KPTask::newTask<KPTask_ScanDocument>(1);
    task->setLocalOutVariable("pages");
    EXPECT_TRUE(task->accessRequired()->contains(Value(13)));
    EXPECT_FALSE(task->takesInput());
    auto action = FlowTest::makeAction({ task });
    // Grants the same access value that the task has just been shown to require.
    action->setAccessGranted(Array::create({ Value(13) }));
    auto run = runWithVariables(action, {});
    EXPECT_EQ(int64_t(run->outcome.result), 0);
    auto* pages = run->variable("pages").as<Array>();
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->count(), 3u);
    for (size_t index = 0; index < 3; ++index) {
        auto* holder = pages->items()[index].as<KPImageValueHolder>();
        ASSERT_TRUE(holder);
        auto image = holder->image();
        ASSERT_TRUE(image);
        // Columns 60 to 360, both ends counted, make 301 for the first page, and rows 50 to 330
        // make 281. The margin of 6 is far below the steps of 50 between widths, so each page is
        // told from the others.
        EXPECT_NEAR(image->pixelWidth(), widths[index] + 1, 6) << index;
        EXPECT_NEAR(image->pixelHeight(), 281, 6) << index;
    }
}

TEST_F(ScanDocumentTask, CancelAndFailureLeaveTheOutputAsItWas)
{
    struct Case {
        DocumentCamera::Outcome::Kind kind;
        int64_t result;
    };
    for (const Case& c : { Case { DocumentCamera::Outcome::Kind::cancelled, 2 }, Case { DocumentCamera::Outcome::Kind::failed, 1 } }) {
        camera->kind = c.kind;
        auto task = KPTask::newTask<KPTask_ScanDocument>(1);
        task->setLocalOutVariable("pages");
        auto action = FlowTest::makeAction({ task });
        action->setAccessGranted(Array::create({ Value(13) }));
        // The output variable starts with a value of its own, so leaving it alone can be told from
        // emptying it.
        auto run = runWithVariables(action, { { "pages", Value("before") } });
        EXPECT_EQ(int64_t(run->outcome.result), c.result);
        EXPECT_EQ(run->variable("pages"), Value("before"));
    }
}

using ViewfinderScan = FlowTest;

TEST_F(ViewfinderScan, TheViewfinderTakesAPageAtEachShutterUntilSaved)
{
    auto sheet = [](double width) {
        return photoOfSheet({ 480, 400 }, { Point { 60, 50 }, Point { 60 + width, 50 }, Point { 60 + width, 330 }, Point { 60, 330 } });
    };
    auto camera = make<StillFrameCamera>();
    camera->setFrame(sheet(300));
    ScopedCamera installed { camera };
    // Holds because this test installs a plain camera and no document camera, which is what brings
    // up the viewfinder.
    ASSERT_TRUE(DocumentCamera::usesSystemCamera());
    auto& presenter = scripted();
    auto task = KPTask::newTask<KPTask_ScanDocument>(1);
    task->setLocalOutVariable("pages");
    auto action = FlowTest::makeAction({ task });
    action->setAccessGranted(Array::create({ Value(13) }));
    // Runs the main loop until a viewfinder that can still take pictures is on screen, looking
    // inside a navigation controller if there is one. It returns null if none turns up, so callers
    // assert on it.
    auto shownViewfinder = [&]() -> RefPtr<KPDocumentCameraController> {
        RefPtr<KPDocumentCameraController> found;
        runLoopUntil(RunLoop::main(), [&] {
            for (const auto& screen : presenter.presentedControllers()) {
                auto* navigation = dynamic_cast<NavigationController*>(screen.get());
                auto* top = navigation ? navigation->topViewController().get() : screen.get();
                // A finished viewfinder takes no more pictures.
                if (auto* viewfinder = dynamic_cast<KPDocumentCameraController*>(top); viewfinder && viewfinder->canTakePicture())
                    found = RefPtr<KPDocumentCameraController>(viewfinder);
            }
            return bool(found);
        });
        return found;
    };
    auto tap = [&](const char* identifier) {
        presenter.window()->update();
        return ScreenDriver(presenter.window()).tapIdentifier(identifier);
    };

    // Returns while the scan is still open, so the test can tap its way through before finish
    // collects the result.
    auto run = startWithVariables(action, { { "pages", Value("before") } });
    auto viewfinder = shownViewfinder();
    ASSERT_TRUE(viewfinder);
    presenter.window()->update();
    // Looks the label up anew at each call, so it reads the text shown at that moment.
    auto count = [&] { return dynamic_cast<Label*>(ScreenDriver(presenter.window()).findByIdentifier("pageCount").get())->text(); };
    EXPECT_EQ(count(), "Place the page in view");
    const double widths[] = { 300, 200, 250 };
    for (size_t page = 0; page < 3; ++page) {
        camera->setFrame(sheet(widths[page]));
        // The shutter takes the picture on screen: wait until the new sheet is shown.
        ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return viewfinder->shownPicture() == camera->frame(); }));
        ASSERT_TRUE(tap("shutter"));
        EXPECT_EQ(viewfinder->pages().size(), page + 1);
    }
    EXPECT_EQ(count(), "3 pages");
    ASSERT_TRUE(tap("save"));
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(int64_t(run->result().outcome.result), 0);
    auto* pages = run->result().variable("pages").as<Array>();
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->count(), 3u);
    // Each picture's sheet found and straightened, in the order taken.
    for (size_t index = 0; index < 3; ++index) {
        auto image = pages->items()[index].as<KPImageValueHolder>()->image();
        ASSERT_TRUE(image);
        EXPECT_NEAR(image->pixelWidth(), widths[index] + 1, 6) << index;
        EXPECT_NEAR(image->pixelHeight(), 281, 6) << index;
    }

    // Cancel ends the scan with 2 and leaves the output as it was.
    auto cancelled = startWithVariables(action, { { "pages", Value("before") } });
    // The first viewfinder is finished and skipped by the lookup, so this is the second scan's
    // own.
    viewfinder = shownViewfinder();
    ASSERT_TRUE(viewfinder);
    // A picture is taken first, so the cancel has a page to discard and must still leave the
    // output alone.
    ASSERT_TRUE(tap("shutter"));
    ASSERT_TRUE(tap("cancel"));
    ASSERT_TRUE(cancelled->finish());
    EXPECT_EQ(int64_t(cancelled->result().outcome.result), 2);
    EXPECT_EQ(cancelled->result().variable("pages"), Value("before"));
    EXPECT_TRUE(presenter.failures().empty());
}
