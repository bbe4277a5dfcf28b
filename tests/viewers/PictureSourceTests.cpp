/*
 * Runs the image presenter and the photo icon editor against a still-frame camera, a photo library
 * filled by the test and the photo editor. The fixture presents a host screen; a test starts an
 * action on it, waits for the expected screen class to come up, operates that screen and then
 * waits for the result at the delegate or in the editor. Results arrive through the main run loop,
 * so the tests poll for a condition instead of reading straight after the call. The pictures
 * differ in size, and that size tells which source a result came from.
 */
#include "ViewersTestSupport.h"
#include "avtasks/VisionTestSupport.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPPhotoActionIcon.h"
#include "photos/PhotoLibrary.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "tasks/media/KPCameraPickerController.h"
#include "tasks/media/KPPhotoEditorViewController.h"
#include "tasks/media/KPPhotoPickerController.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/NavigationController.h"
#include "ui/ScreenDriver.h"
#include "ui/ScriptedPresenter.h"
#include "ui/Window.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/UIImageExtended.h"
#include "viewers/KPActionIconEditor_Photo.h"
#include "viewers/KPDataDescriptor.h"
#include "viewers/KPDataDescriptorProxy.h"
#include "viewers/KPDataDescriptor_Image.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace ViewersTest;

// Ignores both callbacks: the test that uses it reads the picture from the editor itself and never
// saves.
class ViewersPictureRecorder final : public Object, public KPActionIconEditor_PhotoDelegate {
    ORVEX_OBJECT(ViewersPictureRecorder, Object)
public:
    ViewersPictureRecorder() = default;
    void photoIconEntryEditorIconChosen(KPActionIconEditor_Photo&, RefPtr<KPActionIcon>) override { }
    void photoIconEntryEditorCancelled(KPActionIconEditor_Photo&) override { }
};
ORVEX_DEFINE_CLASS(ViewersPictureRecorder)

namespace {

// A plain picture of that many pixels, at scale 1.
RefPtr<Image> picture(double red, int width, int height)
{
    GraphicsContext context({ double(width), double(height) }, 1, true);
    context.setFillColor(*Color::create(red, 0.5, 0.8));
    context.fillRect({ { 0, 0 }, { double(width), double(height) } });
    return context.makeImage();
}

// The camera, the photo library and the photo editor as the image presenter and the photo icon editor
// reach them. The camera's frames are pumped on a thread of their own, so the clock here is the real one
// and every wait is bounded.
class PictureSources : public ViewerTest {
protected:
    // The base set-up runs first because root() is needed here. The host sits in a navigation
    // controller, and the tests present their pickers and editors from it.
    void SetUp() override
    {
        ViewerTest::SetUp();
        m_host->setTitle("Pictures");
        ASSERT_TRUE(root().presentViewController(NavigationController::create(m_host), false));
        drain();
    }

    // The screen of that class at the top of what the host shows, once it is there.
    template<typename Screen> RefPtr<Screen> shown()
    {
        RefPtr<Screen> found;
        // The cast gives null while a screen of another class is on top, so the loop goes on
        // through transitions. If the wait runs out, the result is null and the caller's assertion
        // stops the test.
        OrvexTest::runLoopUntil(RunLoop::main(), [&] {
            found = Value(ViewController::topmostPresented(RefPtr<ViewController>(&root()))).asRef<Screen>();
            return found != nullptr;
        });
        drain();
        return found;
    }
    // Serves the main loop until the camera shows a picture, then takes it.
    static bool takePicture(KPCameraPickerController& camera)
    {
        // A camera that never becomes ready gives false, and no picture is requested from it.
        if (!OrvexTest::runLoopUntil(RunLoop::main(), [&] { return camera.canTakePicture(); }))
            return false;
        camera.takePicture();
        return true;
    }
    static RefPtr<PhotoAsset> addLibraryPhoto(int width, int height)
    {
        // The photo is stored as JPEG bytes, a lossy format, so tests can rely on its dimensions
        // but not on exact colours.
        auto bytes = ImageCodec::encode(*picture(0.2, width, height), ImageFormat::JPEG, 0.9);
        PhotoLibrary::NewAsset photo;
        photo.bytes.assign(bytes->span().begin(), bytes->span().end());
        photo.creationDate = Date::now();
        return PhotoLibrary::sharedPhotoLibrary().addAsset(std::move(photo));
    }
    // The descriptor obtained for a type is a proxy. The delegate is set on the proxy, while the
    // inner image presenter is returned so that tests can call choosePhoto and decodeCount on it.
    RefPtr<KPDataDescriptor_Image> images()
    {
        auto proxy = KPDataDescriptor::obtainDataDescriptorForType(12);
        proxy->setDelegate(m_delegate.get());
        return Value(Value(proxy).as<KPDataDescriptorProxy>()->dataDescriptor()).asRef<KPDataDescriptor_Image>();
    }

    RefPtr<ViewController> m_host { make<ViewController>() };
    RefPtr<RecordingDelegate> m_delegate { make<RecordingDelegate>() };
};

// In pixels, whatever scale a decoder gives.
Size pictureSize(const Value& value)
{
    RefPtr<Image> image = UIImageExtended::imageWithValue(value);
    return image ? Size { double(image->pixelWidth()), double(image->pixelHeight()) } : Size {};
}

} // namespace

TEST_F(PictureSources, ImagesAreTakenWithTheCameraOrChosenFromTheLibrary)
{
    auto camera = make<OrvexTest::StillFrameCamera>();
    camera->setFrame(picture(1, 64, 48));
    // Installed for the scope of the test; the camera variable stays at hand so that the test can
    // switch the camera off later.
    OrvexTest::ScopedCamera installed { camera };
    addLibraryPhoto(8, 6);
    auto presenterOfImages = images();

    presenterOfImages->createData(m_host.get());
    drain();
    ASSERT_TRUE(presenter->lastAlert());
    std::vector<String> choices;
    for (const auto& action : presenter->lastAlert()->actions())
        choices.push_back(action->title());
    // The whole list is compared, so the order of the choices counts as well as their presence.
    EXPECT_EQ(choices, (std::vector<String> { "Cancel", "Take Photo", "Choose from Photos", "Paste" }));
    presenter->tapActionWithTitle("Take Photo");
    auto picker = shown<KPCameraPickerController>();
    ASSERT_TRUE(picker);
    // The picture is delivered after this returns, which is why the next step waits for the
    // delegate's first value.
    ASSERT_TRUE(takePicture(*picker));
    ASSERT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(), [&] { return !m_delegate->values.empty(); }));
    ASSERT_TRUE(m_delegate->values[0].as<KPImageValueHolder>());
    EXPECT_EQ(pictureSize(m_delegate->values[0]), (Size { 64, 48 }));

    presenterOfImages->createData(m_host.get());
    drain();
    presenter->tapActionWithTitle("Choose from Photos");
    auto library = shown<KPPhotoPickerController>();
    ASSERT_TRUE(library);
    ASSERT_EQ(library->assets().size(), 1u);
    // Picking one photo is enough to finish: no separate confirmation follows before the second
    // value arrives.
    library->togglePick(0);
    ASSERT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(), [&] { return m_delegate->values.size() == 2; }));
    ASSERT_TRUE(m_delegate->values[1].as<KPImageValueHolder>());
    EXPECT_EQ(pictureSize(m_delegate->values[1]), (Size { 8, 6 }));

    // Without a camera "Take Photo" shows nothing; a cancelled library reports nothing.
    camera->present = false;
    presenterOfImages->createData(m_host.get());
    drain();
    presenter->tapActionWithTitle("Take Photo");
    drain();
    EXPECT_FALSE(m_host->presentedViewController());
    // Goes straight to the library, past the alert with the choices.
    presenterOfImages->choosePhoto(m_host.get());
    library = shown<KPPhotoPickerController>();
    ASSERT_TRUE(library);
    library->doCancel();
    drain();
    // Still the two values from the successful picks, so neither the missing camera nor the
    // cancelled library added one.
    EXPECT_EQ(m_delegate->values.size(), 2u);
}

TEST_F(PictureSources, ImagesAreEditedInThePhotoEditor)
{
    auto presenterOfImages = images();
    auto wide = picture(0, 100, 50);
    EXPECT_TRUE(presenterOfImages->canEditData(Value(wide), nullptr));
    EXPECT_EQ(presenterOfImages->subTitleForData(Value(wide)), String("100x50"));
    // Read after the subtitle call, so a decode made for the subtitle is already in the count.
    size_t decoded = presenterOfImages->decodeCount();

    presenterOfImages->editData(Value(wide), 3, m_host.get());
    auto editor = shown<KPPhotoEditorViewController>();
    ASSERT_TRUE(editor);
    editor->doCancel();
    // Waits until the editor has gone before checking for silence and before presenting it again
    // from the same host.
    ASSERT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(), [&] { return !m_host->presentedViewController(); }));
    EXPECT_TRUE(m_delegate->reports.empty());

    presenterOfImages->editData(Value(wide), 3, m_host.get());
    editor = shown<KPPhotoEditorViewController>();
    ASSERT_TRUE(editor);
    // A quarter turn swaps the sides, so 100x50 comes back as 50x100.
    editor->rotateRight();
    editor->doDone();
    ASSERT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(), [&] { return !m_delegate->reports.empty(); }));
    EXPECT_FALSE(m_host->presentedViewController());
    ASSERT_EQ(m_delegate->reports.size(), 1u);
    // The 3 is the index given to editData; it comes back with the report so that the receiver
    // knows which value to replace.
    EXPECT_TRUE(m_delegate->reports[0].starts_with("edited 3 YES"));
    EXPECT_EQ(pictureSize(m_delegate->values[0]), (Size { 50, 100 }));
    // The edited value's thumbnail is made again.
    presenterOfImages->thumbnailForData(Value(wide));
    // One decode more than before the edit: the thumbnail kept for this value was dropped, not
    // served again.
    EXPECT_EQ(presenterOfImages->decodeCount(), decoded + 1);
}

TEST_F(PictureSources, PhotoIconsTakeTheCamerasOrTheLibrarysPictureReduced)
{
    auto camera = make<OrvexTest::StillFrameCamera>();
    camera->setFrame(picture(1, 800, 600));
    OrvexTest::ScopedCamera installed { camera };
    addLibraryPhoto(200, 100);
    auto action = KPAction::actionWithUid("picture-action", "Icons", nullptr, 0, nullptr, nullptr, nullptr);
    auto recorder = make<ViewersPictureRecorder>();
    // Builds a fresh editor each time, since the test compares one opened without a camera with
    // one opened after the camera is back.
    auto open = [&] {
        auto editor = KPActionIconEditor_Photo::newInstance();
        editor->setAction(action);
        editor->setIconEntry(make<KPPhotoActionIcon>());
        editor->setDelegate(recorder.get());
        EXPECT_TRUE(m_host->presentViewController(NavigationController::create(editor), false));
        drain();
        return editor;
    };

    // Finds a control by its identifier and taps it on screen, so a disabled button is exercised
    // as a user would meet it. The window is updated first, so the driver works on the current
    // screen.
    auto tap = [&](const char* identifier) {
        presenter->window()->update();
        ScreenDriver driver { presenter->window() };
        return driver.tapIdentifier(identifier);
    };

    // A machine without a camera: the camera button is disabled and shows nothing.
    camera->present = false;
    auto editor = open();
    EXPECT_FALSE(editor->btnTakePhoto()->isEnabled());
    EXPECT_TRUE(editor->btnChoosePhoto()->isEnabled());
    tap("btnTakePhoto");
    // Calls the action itself as well, because a disabled button alone would not show that the
    // action copes with a missing camera.
    editor->doTakePhoto();
    drain();
    EXPECT_FALSE(editor->presentedViewController());
    // The host has to be free before the next editor is presented on it.
    m_host->dismissViewController(false);
    drain();

    camera->present = true;
    editor = open();
    EXPECT_TRUE(editor->btnTakePhoto()->isEnabled());
    ASSERT_TRUE(tap("btnTakePhoto"));
    auto picker = shown<KPCameraPickerController>();
    ASSERT_TRUE(picker);
    // Waits for the shutter button too, not just the camera: the picture is taken with a tap on
    // that button.
    ASSERT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(), [&] { return picker->canTakePicture() && picker->shutterButton()->isEnabled(); }));
    ASSERT_TRUE(tap("shutter"));
    ASSERT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(), [&] { return editor->picture() != nullptr; }));
    // 800x600 is scaled by 360 / 800 = 0.45, which gives 360x270.
    EXPECT_EQ(editor->picture()->size(), (Size { 360, 270 }));
    EXPECT_TRUE(editor->btnSave()->isEnabled());

    ASSERT_TRUE(tap("btnChoosePhoto"));
    auto library = shown<KPPhotoPickerController>();
    ASSERT_TRUE(library);
    // The editor still holds the camera's picture, so waiting for a non-null picture would end at
    // once. The wait looks for the library picture's width of 200 instead.
    library->togglePick(0);
    // Smaller than the box: kept as it is.
    ASSERT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(), [&] { return editor->picture() && editor->picture()->pixelWidth() == 200; }));
    EXPECT_EQ(editor->picture()->pixelHeight(), 100);
}
