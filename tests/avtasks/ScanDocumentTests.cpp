#include "VisionTestSupport.h"
#include "interaction/InteractionTestSupport.h"
#include "loop/RunLoop.h"
#include "recognition/DocumentCamera.h"
#include "recognition/PageDetector.h"
#include "runtime/Array.h"
#include "runtime/Set.h"
#include "tasks/media/KPTask_ScanDocument.h"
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
        RunLoop::main().post([completion, outcome] { completion(outcome); });
    }

    Outcome::Kind kind { Outcome::Kind::finished };
    std::vector<RefPtr<Image>> pictures;
};

struct ScopedDocumentCamera {
    explicit ScopedDocumentCamera(RefPtr<DocumentCamera> camera) { DocumentCamera::install(std::move(camera)); }
    ~ScopedDocumentCamera() { DocumentCamera::install(nullptr); }
};

class ScanDocumentTask : public FlowTest {
protected:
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
        EXPECT_NEAR((*found)[index].x, corners[index].x, 6) << index;
        EXPECT_NEAR((*found)[index].y, corners[index].y, 6) << index;
    }
    auto page = PageDetector::straightenedPage(*photo);
    ASSERT_TRUE(page);
    // The longer of each pair of opposite sides: about 401 × 311.
    EXPECT_NEAR(page->pixelWidth(), 401, 8);
    EXPECT_NEAR(page->pixelHeight(), 311, 8);
    // Paper everywhere inside, the table gone.
    for (auto point : { Point { 10, 10 }, Point { 390, 10 }, Point { 200, 150 }, Point { 10, 290 }, Point { 390, 290 } }) {
        auto pixel = page->bitmap().pixel(int(point.x), int(point.y));
        EXPECT_GT(pixel.red, 200) << point.x << "," << point.y;
    }
    // No sheet: the photo stays whole.
    auto table = photoOfSheet({ 320, 240 }, { Point { 0, 0 }, Point { 1, 0 }, Point { 1, 1 }, Point { 0, 1 } });
    EXPECT_FALSE(PageDetector::pageCorners(*table));
    EXPECT_EQ(PageDetector::straightenedPage(*table)->pixelWidth(), 320);
}

TEST_F(ScanDocumentTask, ScannedPagesBecomeImagesInPageOrder)
{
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
        auto run = runWithVariables(action, { { "pages", Value("before") } });
        EXPECT_EQ(int64_t(run->outcome.result), c.result);
        EXPECT_EQ(run->variable("pages"), Value("before"));
    }
}
