/*
 * Runs the photo classification task and the face finding task inside small flows and reads back
 * the variables they write. The photos are drawn in memory. Classification answers come from a
 * scripted classifier that is installed for a scope and counts its calls, so an answer belongs to
 * a call and not to a picture. Face finding uses the real detector, whose own rectangles serve as
 * the reference for the crops the task returns. Detector rectangles count from the bottom edge and
 * images from the top, so the flip between the two is checked by itself and again on pixels.
 */
#include "VisionTestSupport.h"
#include "flowtasks/FlowTaskProbes.h"
#include "interaction/InteractionTestSupport.h"
#include "recognition/FaceDetector.h"
#include "runtime/Array.h"
#include "tasks/media/KPTask_ClassifyPhotos.h"
#include "tasks/media/KPTask_FindFacesInPhoto.h"
#include "ui/AlertController.h"
#include "utilities/KPPhotoClassificationResult.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

// Width and height are in points, and the bitmap has `scale` times as many pixels each way: 200 ×
// 150 at scale 2 gives 400 × 300 pixels. The single flat colour leaves nothing for the face
// detector to find.
RefPtr<Image> plainPhoto(double width, double height, double scale = 1)
{
    GraphicsContext context({ width, height }, scale, true);
    context.setFillColor(*Color::create(0.3, 0.5, 0.7));
    context.fillRect({ { 0, 0 }, { width, height } });
    return context.makeImage();
}

// A drawn face the face detector takes for one: hair, skin, eye sockets, brows, nose and mouth where
// faces have them, `s` wide.
void drawFace(GraphicsContext& c, double x, double y, double s)
{
    // hair
    c.setFillColor(*Color::create(0.15, 0.1, 0.05));
    // Painted first so that the skin covers all but a rim of it. With x 80, y 100 and s 200 the
    // hair spans 70 to 290 across and 70 to 230 down, and the skin 80 to 280 and 100 to 350.
    c.addEllipse({ { x - s * 0.05, y - s * 0.15 }, { s * 1.1, s * 0.8 } });
    c.fillPath();
    c.setFillColor(*Color::create(0.85, 0.7, 0.58));
    c.addEllipse({ { x, y }, { s, s * 1.25 } });
    c.fillPath();
    // eye sockets
    c.setFillColor(*Color::create(0.55, 0.42, 0.35));
    // Paired features mirror about the middle of the face: the left socket covers 0.14 to 0.44 of
    // the width, the right one 0.56 to 0.86.
    c.addEllipse({ { x + s * 0.14, y + s * 0.36 }, { s * 0.3, s * 0.18 } });
    c.fillPath();
    c.addEllipse({ { x + s * 0.56, y + s * 0.36 }, { s * 0.3, s * 0.18 } });
    c.fillPath();
    c.setFillColor(*Color::create(0.2, 0.14, 0.1));
    c.fillRect({ { x + s * 0.14, y + s * 0.3 }, { s * 0.3, s * 0.05 } });
    c.fillRect({ { x + s * 0.56, y + s * 0.3 }, { s * 0.3, s * 0.05 } });
    c.setFillColor(*Color::create(0.1, 0.08, 0.08));
    // The pupils share the sockets' centres, 0.22 + 0.07 = 0.14 + 0.15 across and 0.41 + 0.04 =
    // 0.36 + 0.09 down, and must be painted after them to show.
    c.addEllipse({ { x + s * 0.22, y + s * 0.41 }, { s * 0.14, s * 0.08 } });
    c.fillPath();
    c.addEllipse({ { x + s * 0.64, y + s * 0.41 }, { s * 0.14, s * 0.08 } });
    c.fillPath();
    // nose shadow and nostrils
    c.setFillColor(*Color::create(0.7, 0.55, 0.45));
    c.fillRect({ { x + s * 0.52, y + s * 0.5 }, { s * 0.05, s * 0.25 } });
    c.setFillColor(*Color::create(0.45, 0.3, 0.25));
    c.addEllipse({ { x + s * 0.4, y + s * 0.75 }, { s * 0.2, s * 0.07 } });
    c.fillPath();
    // mouth
    c.setFillColor(*Color::create(0.55, 0.25, 0.25));
    c.addEllipse({ { x + s * 0.3, y + s * 0.9 }, { s * 0.4, s * 0.1 } });
    c.fillPath();
}

// At scale 1 a point is a pixel, so drawn positions compare directly with detected ones. The faces
// differ in size and top edge, but both chins end at 350 (100 + 250 and 150 + 200), so the tops
// are what tells them apart.
RefPtr<Image> photoWithTwoFaces()
{
    GraphicsContext context({ 800, 500 }, 1, true);
    context.setFillColor(*Color::create(0.6, 0.7, 0.8));
    context.fillRect({ { 0, 0 }, { 800, 500 } });
    drawFace(context, 80, 100, 200);
    drawFace(context, 480, 150, 160);
    return context.makeImage();
}

class ClassifyPhotosTask : public FlowTest {
protected:
    // The output name is a parameter so that two of these tasks in one flow can keep their results
    // apart.
    static RefPtr<KPTask_ClassifyPhotos> classifying(const char* output = "results")
    {
        auto task = KPTask::newTask<KPTask_ClassifyPhotos>(1);
        task->setLocalInVariable("photos");
        task->setLocalOutVariable(output);
        return task;
    }
    // Keeps the order given. The lists in these tests run from the highest confidence down, so
    // they say nothing about how unsorted answers are treated.
    static std::vector<ImageClassifier::Observation> observed(std::initializer_list<std::pair<const char*, float>> pairs)
    {
        std::vector<ImageClassifier::Observation> list;
        for (const auto& [label, confidence] : pairs)
            list.push_back({ String(label), confidence });
        return list;
    }
    // A value of another type also gives an empty list, so a test that expects no labels has to
    // check the type separately.
    static std::vector<String> labelsOf(const Value& result)
    {
        std::vector<String> labels;
        if (auto* classified = result.as<KPPhotoClassificationResult>()) {
            for (const Value& label : classified->labels()->items())
                labels.push_back(label.string());
        }
        return labels;
    }

    // Held by the fixture as well as by the installation, so `calls` can still be read once the
    // installation has ended.
    RefPtr<ScriptedClassifier> classifier { make<ScriptedClassifier>() };
};

using FindFacesTask = FlowTest;

} // namespace

TEST(FaceRectangles, DetectorBoxesAreFlippedIntoTheImagesPoints)
{
    struct Case {
        // In the second case the flip gives 300 - 50 - 100 = 150 pixels from the top, and halving
        // everything turns (20, 150) into (10, 75) and the side of 100 into 50. The third case
        // covers the whole bitmap and must map onto itself.
        double scale;
        Rect detected;
        Rect expected;
    };
    // A 400 × 300 pixel bitmap: a box 50 px above the bottom edge lies 150 px below the top.
    const Case cases[] = {
        { 1, { { 20, 50 }, { 100, 100 } }, { { 20, 150 }, { 100, 100 } } },
        { 2, { { 20, 50 }, { 100, 100 } }, { { 10, 75 }, { 50, 50 } } },
        { 1, { { 0, 0 }, { 400, 300 } }, { { 0, 0 }, { 400, 300 } } },
    };
    for (const Case& c : cases) {
        // Dividing by the scale keeps the bitmap at 400 × 300 pixels in each case, so only the
        // conversion to points differs.
        auto photo = plainPhoto(400 / c.scale, 300 / c.scale, c.scale);
        EXPECT_EQ(KPTask_FindFacesInPhoto::faceRectInImage(c.detected, *photo), c.expected) << c.scale;
    }
}

TEST_F(FindFacesTask, CutsEveryFaceAtItsPlaceFromTheTop)
{
    auto photo = photoWithTwoFaces();
    String reason;
    // Asked directly first: the task's list is compared with these rectangles index by index, so
    // both have to come in the same order.
    auto detected = FaceDetector::faceRects(*photo, &reason);
    ASSERT_EQ(detected.size(), 2u) << reason.utf8();
    auto task = KPTask::newTask<KPTask_FindFacesInPhoto>(1);
    task->setLocalInVariable("photos");
    task->setLocalOutVariable("faces");
    // The photo goes in as a bare value, not in a list; the output is a list all the same.
    auto run = runWithVariables(FlowTest::makeAction({ task }), { { "photos", Value(photo) } });
    EXPECT_EQ(int64_t(run->outcome.result), 0);
    auto* faces = run->variable("faces").as<Array>();
    ASSERT_TRUE(faces);
    ASSERT_EQ(faces->count(), 2u);
    for (size_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        RefPtr<Image> face = UIImageExtended::imageWithValue(faces->items()[index]);
        ASSERT_TRUE(face);
        Rect box = detected[index];
        // The crop must match the box to the pixel, since the samples below use the same offsets
        // in both bitmaps.
        ASSERT_EQ(face->pixelWidth(), int(box.size.width));
        ASSERT_EQ(face->pixelHeight(), int(box.size.height));
        // Each crop holds the photo's pixels at the box flipped from the bottom: the top of the box
        // lies at the height less the box's bottom edge.
        int top = photo->pixelHeight() - int(box.origin.y + box.size.height);
        // Samples a coarse grid instead of each pixel: a side of 200 gives steps of 28 and seven
        // positions, 4 to 172. The step needs a side of at least seven pixels to move on.
        for (int y = 4; y < face->pixelHeight(); y += face->pixelHeight() / 7) {
            for (int x = 4; x < face->pixelWidth(); x += face->pixelWidth() / 7)
                ASSERT_EQ(face->bitmap().pixel(x, y), photo->bitmap().pixel(int(box.origin.x) + x, top + y)) << x << "," << y;
        }
    }
    // The two faces are found where they were drawn: the first 100 points from the top, the second 150.
    std::vector<double> tops;
    // Sorted below, so the check doesn't depend on which face the detector reports first.
    for (const Rect& box : detected)
        tops.push_back(photo->pixelHeight() - (box.origin.y + box.size.height));
    std::sort(tops.begin(), tops.end());
    // The detector's box need not start exactly at the drawn skin. A tolerance of 20 gives 80 to
    // 120 and 130 to 170, which don't overlap, so one face can't pass for the other.
    EXPECT_NEAR(tops[0], 100, 20);
    EXPECT_NEAR(tops[1], 150, 20);
}

TEST_F(FindFacesTask, PhotosWithoutFacesAndOtherValuesAddNothing)
{
    auto task = KPTask::newTask<KPTask_FindFacesInPhoto>(1);
    task->setLocalInVariable("photos");
    task->setLocalOutVariable("faces");
    // `faces` starts with a value, so finding nil afterwards shows that the task replaced it and
    // didn't just leave the variable alone.
    auto run = runWithVariables(FlowTest::makeAction({ task }),
        { { "photos", Value(Array::create({ Value(plainPhoto(320, 240)), Value("a text") })) }, { "faces", Value("before") } });
    EXPECT_EQ(int64_t(run->outcome.result), 0);
    EXPECT_TRUE(run->variable("faces").isNil());
    // The detector itself answers, with its data installed.
    String reason;
    // A detector that failed to load would also yield no faces; the empty reason tells a real
    // "none" from a failure.
    EXPECT_TRUE(FaceDetector::faceRects(*plainPhoto(320, 240), &reason).empty());
    EXPECT_TRUE(reason.isEmpty()) << reason.utf8();
}

TEST_F(ClassifyPhotosTask, KeepsLabelsAboveTheMinimumUpToTheLimitOneResultAPhoto)
{
    // Against a minimum of 0.4 and a limit of 2, the first list loses "fox" to the minimum, the
    // second loses both labels, and the third loses "grass" to the limit although 0.41 is enough.
    classifier->answers = {
        observed({ { "cat", 0.7f }, { "dog", 0.5f }, { "fox", 0.3f } }),
        observed({ { "car", 0.3f }, { "bus", 0.2f } }),
        observed({ { "tree", 0.9f }, { "bush", 0.45f }, { "grass", 0.41f } }),
    };
    ScopedClassifier installed(classifier);
    auto task = classifying();
    // The scripted confidences are chosen around these defaults; if a default changes, the
    // expected labels below change with it.
    EXPECT_FLOAT_EQ(task->minConfidence(), 0.4f);
    EXPECT_EQ(task->maxResultsCount(), 2);
    auto photos = Array::create({ Value(plainPhoto(50, 50)), Value(plainPhoto(60, 40)), Value(plainPhoto(40, 60)) });
    auto run = runWithVariables(FlowTest::makeAction({ task }), { { "photos", Value(photos) } });
    EXPECT_EQ(int64_t(run->outcome.result), 0);
    auto* results = run->variable("results").as<Array>();
    ASSERT_TRUE(results);
    ASSERT_EQ(results->count(), 3u);
    EXPECT_EQ(labelsOf(results->items()[0]), (std::vector<String> { "cat", "dog" }));
    // Nothing reaches the minimum: an empty result, still in its place.
    EXPECT_TRUE(labelsOf(results->items()[1]).empty());
    EXPECT_TRUE(results->items()[1].as<KPPhotoClassificationResult>()->topLabel().isNil());
    EXPECT_EQ(labelsOf(results->items()[2]), (std::vector<String> { "tree", "bush" }));
    EXPECT_EQ(results->items()[2].as<KPPhotoClassificationResult>()->topLabel(), Value("tree"));
}

TEST_F(ClassifyPhotosTask, TheRunLoadsItsModelOnceForEveryTask)
{
    classifier->answers = { observed({ { "cat", 0.9f } }) };
    // Held by pointer so that the installation can end in the middle of the run instead of at the
    // end of the test.
    auto installed = std::make_unique<ScopedClassifier>(classifier);
    FlowTrace trace;
    // Between the two tasks the installed classifier goes: the second task finds the run's own.
    auto forget = trace.record("forget", [&](KPRuntimeActionContext&) {
        installed.reset();
        return String("forgotten");
    });
    auto run = runWithVariables(FlowTest::makeAction({ classifying("first"), forget, classifying("second") }),
        { { "photos", Value(plainPhoto(40, 40)) } });
    EXPECT_EQ(int64_t(run->outcome.result), 0);
    // Both calls reached the scripted classifier, though it was no longer installed when the
    // second task ran.
    EXPECT_EQ(classifier->calls, 2u);
    ASSERT_TRUE(run->variable("second").as<Array>());
    EXPECT_EQ(labelsOf(run->variable("second").as<Array>()->items()[0]), (std::vector<String> { "cat" }));
    // The loaded model lives in a variable of the run, which is how a later task gets at it.
    EXPECT_FALSE(run->variable(KPTask_ClassifyPhotos::modelVariable).isNil());
}

TEST_F(ClassifyPhotosTask, FailuresAreShownAndEndTheTaskWithOne)
{
    struct Case {
        const char* name;
        bool withClassifier;
        const char* message;
        size_t resultsKept;
    };
    const Case cases[] = {
        // No model is packaged and none is set.
        { "no model", false, "Unable to create model: no model", 0 },
        // The second photo fails: the first one's result stays.
        { "a photo that cannot be classified", true, "Unable to classify photo: broken tensor", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built in both cases but installed only in the second, so its call count shows in the
        // first that it was never reached.
        auto failing = make<ScriptedClassifier>();
        failing->answers = { observed({ { "cat", 0.9f } }) };
        failing->failure = "broken tensor";
        // Calls count from 0, so 1 lets the first photo through and fails the second.
        failing->failFromCall = 1;
        std::unique_ptr<ScopedClassifier> installed;
        if (c.withClassifier)
            installed = std::make_unique<ScopedClassifier>(failing);
        // The answer has to be scripted before the run, because the alert comes up while the run
        // is going on.
        scripted().tapActionWithTitle("OK");
        auto photos = Array::create({ Value(plainPhoto(40, 40)), Value(plainPhoto(40, 40)), Value(plainPhoto(40, 40)) });
        auto run = runWithVariables(FlowTest::makeAction({ classifying() }), { { "photos", Value(photos) } });
        EXPECT_EQ(int64_t(run->outcome.result), 1);
        auto alert = scripted().lastAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), String("Error"));
        EXPECT_EQ(alert->message(), String(c.message));
        EXPECT_EQ(run->context->failMessage(), String(c.message));
        auto* results = run->variable("results").as<Array>();
        // With no photo classified the variable may hold no list at all, which counts as zero
        // results.
        EXPECT_EQ(results ? results->count() : 0u, c.resultsKept);
        // The iteration stops at the failure.
        EXPECT_EQ(failing->calls, c.withClassifier ? 2u : 0u);
    }
}
