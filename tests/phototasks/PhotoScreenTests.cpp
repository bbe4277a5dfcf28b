/*
 * Drives the screens that choose, take, edit and collect photos and videos, and checks what comes
 * back from them. In the task tests start() runs the task on a thread of its own while the test
 * serves the main loop, waits through a shown...() helper until the screen is presented, acts on
 * it, and calls finish() before it reads the output variable. In these runs a completed choice
 * ends with 0, a cancelled screen with 2 and a missing screen with 1. Tests that need a presented
 * screen call scripted() before opening it. Several gallery tests use the controller directly,
 * without a task.
 */
#include "PhotoTaskTestSupport.h"
#include "avtasks/VisionTestSupport.h"
#include "flowtasks/FlowTaskProbes.h"
#include "location/LocationManager.h"
#include "location/LocationSource.h"
#include "runtime/Clock.h"
#include "services/KPLocationManager.h"
#include "tasks/media/KPCameraPickerController.h"
#include "ui/Button.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "loop/RunLoop.h"
#include "loop/ConditionWait.h"
#include "tasks/media/KPImageGalleryCell.h"
#include "tasks/media/KPImageGalleryController.h"
#include "ui/ImageView.h"
#include "image/Screen.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/ScreenDriver.h"
#include "ui/TableView.h"
#include "ui/Window.h"
#include "tasks/media/KPPhotoPickerController.h"
#include "tasks/media/KPTask_ChooseMedia.h"
#include "tasks/media/KPTask_EditPhoto.h"
#include "tasks/media/KPTask_ChooseVideo.h"
#include "tasks/media/KPTask_ChoosePhoto.h"
#include "tasks/media/KPTask_CountPhotos.h"
#include "tasks/media/KPTask_SavePhoto.h"
#include "services/KPBundleImage.h"
#include "net/URL.h"
#include "ui/NavigationController.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationItem.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor.h"
#include "viewers/KPChooserView.h"
#include "ui/Pasteboard.h"
#include "ui/ScriptedPresenter.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;
using namespace OrvexTest;
using namespace PhotoTest;

namespace {

// The helpers wait by serving the main loop and not by blocking it. The screens are presented from
// that loop, so a test that merely slept would wait for a screen that cannot appear.
class PhotoScreens : public PhotoTaskTest {
public:
    // Runs the task alone on a thread of its own, with its input in "source" and its output in
    // "result", while the test serves the main loop and answers its screen.
    static std::unique_ptr<ThreadedRun> start(const RefPtr<KPTask>& task, const Value& input = Value())
    {
        task->setLocalInVariable("source");
        task->setLocalOutVariable("result");
        // The probe stands before the task in the action, so "source" is filled by the time the
        // task reads it. Without an input the variable stays unset, which is how a test opens a
        // gallery with nothing in it.
        auto setter = FlowProbe::create("set", [input](KPRuntimeActionContext& context, FlowProbe&) {
            if (input)
                context.setValueForVariable("source", input);
            return 0;
        });
        auto action = makeAction({ setter, task });
        action->setAccessGranted(Array::create({ Value(int64_t(1)), Value(int64_t(13)) }));
        // The lambda copies action, so the thread does not depend on this function's locals after
        // start() has returned.
        return std::make_unique<ThreadedRun>([action] { return FlowTest::run(action); });
    }

    template<typename Screen> static RefPtr<Screen> shown(const std::function<RefPtr<Screen>()>& screen)
    {
        RefPtr<Screen> found;
        // A controller that merely exists is not enough. It must sit in a navigation controller
        // that has been presented, or taps and dismissals would come before the screen is up. The
        // getter is asked again at each check, since the controller is made while the loop runs.
        runLoopUntil(RunLoop::main(), [&] {
            found = screen();
            return found && found->navigationController() && found->navigationController()->presentingViewController();
        });
        return found;
    }
    static RefPtr<KPPhotoPickerController> shownPicker(KPTask_ChooseMedia& task)
    {
        return shown<KPPhotoPickerController>([&] { return task.photoPicker(); });
    }
    static RefPtr<KPImageGalleryController> shownGallery(KPTask_ChooseMedia& task)
    {
        return shown<KPImageGalleryController>([&] { return task.gallery(); });
    }
    static RefPtr<KPPhotoEditorViewController> shownEditor(KPImageGalleryController& gallery)
    {
        return shown<KPPhotoEditorViewController>([&] { return gallery.photoEditor(); });
    }
    // Asks every entry for its thumbnail and serves the main loop while any is missing.
    static bool thumbnailsMade(KPImageGalleryController& gallery)
    {
        // thumbnail() is the call that asks for the picture to be made; currentThumbnail() in the
        // wait below just looks at what is there. Without this loop, entries whose rows are not on
        // screen could stay without one.
        for (const auto& entry : gallery.entries())
            entry->thumbnail();
        return runLoopUntil(RunLoop::main(), [&] {
            return std::ranges::all_of(gallery.entries(), [](const auto& entry) { return entry->currentThumbnail() != nullptr; });
        });
    }

    // Gives an empty list when the value is no array, and "?" for an element that is no image
    // holder, so a wrong element shows up at its own position in the comparison.
    static std::vector<String> assetIdentifiers(const Value& list)
    {
        std::vector<String> identifiers;
        if (auto* values = list.as<Array>()) {
            for (const Value& value : values->items()) {
                auto* holder = value.as<KPImageValueHolder>();
                identifiers.push_back(holder ? holder->assetUID() : String("?"));
            }
        }
        return identifiers;
    }

    // The one file link of the run's output; null for anything else.
    static RefPtr<URL> onlyLink(ThreadedRun& run)
    {
        // The array belongs to the run's result. The link is returned as a counted reference, so
        // the caller may keep it apart from that array.
        auto* links = run.result().variable("result").as<Array>();
        if (!links || links->count() != 1)
            return nullptr;
        return RefPtr<URL>(links->items()[0].as<URL>());
    }

    // The probe that sets the input ends before the task does, so the last entry is the task's.
    // The -1 for a run in which nothing ended cannot be mistaken for the results 0, 1 and 2 that
    // the tests expect.
    static int64_t resultOf(ThreadedRun& run)
    {
        return run.result().recorder.ended.empty() ? -1 : run.result().recorder.ended.back().second;
    }

    static bool samePixels(const Image& one, const Image& other)
    {
        const Bitmap& first = one.bitmap();
        const Bitmap& second = other.bitmap();
        // The sizes must be compared first: std::equal gets no end for the second buffer, and the
        // number of bytes comes from the first bitmap's row length and height.
        return first.width() == second.width() && first.height() == second.height()
            && std::equal(first.data(), first.data() + first.bytesPerRow() * size_t(first.height()), second.data());
    }
    static RefPtr<KPCameraPickerController> shownCamera(const std::function<RefPtr<KPCameraPickerController>()>& camera)
    {
        return shown<KPCameraPickerController>(camera);
    }
    // Serves the main loop until the camera shows a picture, then presses its shutter as a person would.
    bool pressShutter(KPCameraPickerController& camera)
    {
        // Both conditions are needed. Until a picture has arrived there is nothing to take, and a
        // tap on a button that is still disabled would have no effect.
        if (!runLoopUntil(RunLoop::main(), [&] { return camera.canTakePicture() && camera.shutterButton()->isEnabled(); }))
            return false;
        // Brings the window up to date first, so that the driver finds the shutter in its present
        // place and state.
        m_presenter->window()->update();
        ScreenDriver driver { m_presenter->window() };
        return driver.tapIdentifier("shutter");
    }
};

// A location source that delivers the fixes the test hands it.
class HandedLocationSource final : public LocationSource {
public:
    String unavailableReason() override { return {}; }
    void start(Handler handler) override { m_handler = std::move(handler); }
    // Dropping the handler makes a later deliver() do nothing, so no position reaches a manager
    // that has stopped listening.
    void stop() override { m_handler = nullptr; }
    void deliver(double latitude, double longitude)
    {
        if (m_handler)
            m_handler({ { latitude, longitude }, 10, 0, Clock::now() });
    }

private:
    Handler m_handler;
};

// The location manager running over a source that has just given this position.
struct ScopedPosition {
    // The order matters. The source is installed before resume(), so that the manager starts this
    // one, and the position is delivered after it, because deliver() does nothing until start()
    // has stored a handler.
    ScopedPosition(double latitude, double longitude)
    {
        LocationManager::setSource(source);
        KPLocationManager::locationManager()->resume();
        source->deliver(latitude, longitude);
        // The position may reach the manager through the main loop, so the constructor serves it
        // and records in known whether it arrived. Tests assert known, or a missing position would
        // look like a fault of the camera.
        known = runLoopUntil(RunLoop::main(), [] { return KPLocationManager::locationManager()->recentLocation() != nullptr; });
    }
    // Suspends the manager while its source is still installed, then takes the source out and lets
    // the main loop finish queued work, so that nothing of this test runs in the next one.
    ~ScopedPosition()
    {
        KPLocationManager::locationManager()->suspend();
        LocationManager::setSource(nullptr);
        ScreenDriver::drainMainLoop();
    }
    // Member initialisers run before the constructor's body, so the source exists by the time it
    // is installed.
    RefPtr<HandedLocationSource> source { make<HandedLocationSource>() };
    bool known { false };
};

} // namespace

TEST_F(PhotoScreens, PhotosPhotoAndSelfieOpenThePickerOnTheAlbumAndGiveThePicksInOrder)
{
    // The dates are distances from a single moment, which fixes their order: 100, 200 and 300
    // seconds ago for the photos. The video at 150 lies between two of them, so a picker that did
    // not filter would show 4 assets instead of 3.
    Date now = Date::now();
    auto oldest = addPhoto(Date(now.timeIntervalSinceReferenceDate() - 300), {}, 1);
    auto middle = addPhoto(Date(now.timeIntervalSinceReferenceDate() - 200), {}, 2);
    addVideo(Date(now.timeIntervalSinceReferenceDate() - 150));
    auto newest = addPhoto(Date(now.timeIntervalSinceReferenceDate() - 100), {}, 3);
    auto camera = make<StillFrameCamera>();
    // Without a camera the sources 1 and 2 fall back to the picker. The ASSERT on
    // isCameraAvailable() guards this, since with a camera they would open the camera screen and
    // the wait for a picker would be in vain.
    camera->present = false;
    ScopedCamera installed { camera };
    ASSERT_FALSE(KPTask_ChooseMedia::isCameraAvailable());
    scripted();
    // 42 has no meaning of its own in these tests and must behave like 0, so an unknown stored
    // number still opens the picker.
    for (int64_t source : { 0, 1, 2, 42 }) {
        SCOPED_TRACE(source);
        auto task = KPTask::newTask<KPTask_ChooseMedia>(1);
        task->setChoosePhotoSource(source);
        task->setPhotosLimit(2);
        auto run = start(task);
        auto picker = shownPicker(*task);
        ASSERT_TRUE(picker);
        EXPECT_TRUE(picker->allowsMultipleSelection());
        ASSERT_EQ(picker->assets().size(), 3u);
        EXPECT_EQ(picker->assets()[0]->localIdentifier(), newest->localIdentifier());
        EXPECT_EQ(picker->assets()[2]->localIdentifier(), oldest->localIdentifier());
        // The list runs from newest to oldest, so index 2 is the oldest photo and index 1 the
        // middle one. The result must follow the order of the taps, oldest then middle, and not
        // the order of the list.
        picker->togglePick(2);
        picker->togglePick(1);
        picker->togglePick(0); // beyond the limit
        EXPECT_EQ(picker->picked().size(), 2u);
        picker->doDone();
        ASSERT_TRUE(run->finish());
        EXPECT_EQ(resultOf(*run), 0);
        EXPECT_EQ(assetIdentifiers(run->result().variable("result")),
            (std::vector<String> { oldest->localIdentifier(), middle->localIdentifier() }));
    }
}

TEST_F(PhotoScreens, PhotoAndSelfieTakeThePictureOfTheirCamera)
{
    auto camera = make<StillFrameCamera>();
    ScopedCamera installed { camera };
    // The two devices get frames of different size, 6 by 4 and 5 by 3, so the picture in the
    // result shows which device took it.
    camera->setFrame(patternImage(6, 4, 1), 0);
    camera->setFrame(patternImage(5, 3, 2), 1);
    scripted();
    struct Case {
        int64_t source;
        size_t devices;
        int expectedDevice;
    };
    // A desktop's second camera is its front one; with one camera both sources use it.
    for (Case row : { Case { 1, 2, 0 }, Case { 2, 2, 1 }, Case { 2, 1, 0 } }) {
        SCOPED_TRACE(testing::Message() << row.source << " with " << row.devices);
        camera->devices = row.devices;
        auto task = KPTask::newTask<KPTask_ChoosePhoto>(1);
        task->setChoosePhotoSource(row.source);
        task->setImageStoreType(1);
        auto run = start(task);
        auto screen = shownCamera([&] { return task->cameraPicker(); });
        ASSERT_TRUE(screen);
        // The camera takes the place of the picker; the task must not open both.
        EXPECT_FALSE(task->photoPicker());
        ASSERT_TRUE(pressShutter(*screen));
        ASSERT_TRUE(run->finish());
        EXPECT_EQ(resultOf(*run), 0);
        EXPECT_EQ(camera->lastOpened, row.expectedDevice);
        auto* list = run->result().variable("result").as<Array>();
        ASSERT_TRUE(list);
        ASSERT_EQ(list->count(), 1u);
        auto* holder = list->items()[0].as<KPImageValueHolder>();
        ASSERT_TRUE(holder);
        EXPECT_EQ(holder->imageStoreType(), 1);
        auto picture = holder->image();
        ASSERT_TRUE(picture);
        // Compared byte for byte with the frame of the expected device, which would fail if the
        // chosen format lost detail.
        EXPECT_TRUE(samePixels(*picture, *camera->frame(size_t(row.expectedDevice))));
        // The frames are bare pictures, so the "{Exif}" entry with the time of taking must have
        // been added on the way to the holder.
        auto* exif = holder->metadata() ? holder->metadata()->get("{Exif}").as<Dictionary>() : nullptr;
        ASSERT_TRUE(exif);
        EXPECT_TRUE(exif->get("DateTimeOriginal").isString());
    }
}

TEST_F(PhotoScreens, APictureTakenWhereThePositionIsKnownCarriesIt)
{
    auto camera = make<StillFrameCamera>();
    ScopedCamera installed { camera };
    camera->setFrame(patternImage(6, 4, 1));
    // Must be in place before the run starts, since the position belongs to the moment the picture
    // is taken. As a local it also outlives the run's finish.
    ScopedPosition position { -33.86, 151.21 };
    ASSERT_TRUE(position.known);
    scripted();
    auto task = KPTask::newTask<KPTask_ChooseMedia>(1);
    task->setChoosePhotoSource(1);
    auto run = start(task);
    auto screen = shownCamera([&] { return task->cameraPicker(); });
    ASSERT_TRUE(screen);
    ASSERT_TRUE(pressShutter(*screen));
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(resultOf(*run), 0);
    auto* list = run->result().variable("result").as<Array>();
    ASSERT_TRUE(list && list->count() == 1);
    auto* holder = list->items()[0].as<KPImageValueHolder>();
    ASSERT_TRUE(holder);
    // No store type was set on this task, and the holder then reports -1; the test before this one
    // sets 1 and gets 1.
    EXPECT_EQ(holder->imageStoreType(), -1);
    auto* gps = holder->metadata() ? holder->metadata()->get("{GPS}").as<Dictionary>() : nullptr;
    ASSERT_TRUE(gps);
    // The latitude -33.86 is split into the number 33.86 and the reference "S". A reader that
    // ignored the reference would land in the wrong hemisphere.
    EXPECT_NEAR(gps->get("Latitude").doubleValue(), 33.86, 1e-9);
    EXPECT_EQ(gps->get("LatitudeRef"), Value("S"));
    EXPECT_NEAR(gps->get("Longitude").doubleValue(), 151.21, 1e-9);
    EXPECT_EQ(gps->get("LongitudeRef"), Value("E"));
    EXPECT_TRUE(holder->metadata()->get("{Exif}").as<Dictionary>());
}

TEST_F(PhotoScreens, CancellingTheCameraStoresNothingEvenWhenItCannotBeOpened)
{
    auto camera = make<StillFrameCamera>();
    ScopedCamera installed { camera };
    camera->setFrame(patternImage(6, 4, 1));
    scripted();
    struct Case {
        const char* openError;
        Camera::Authorization status;
        const char* shown;
    };
    // One camera that opens, one that reports an error on opening and one without permission. The
    // screen must appear in the failing cases too, because it is where the person reads the reason
    // and cancels.
    for (Case row : { Case { "", Camera::Authorization::authorized, "" },
             Case { "The camera is busy.", Camera::Authorization::authorized, "The camera is busy." },
             Case { "", Camera::Authorization::denied, "This app does not have permission to use the camera." } }) {
        SCOPED_TRACE(row.shown);
        // The camera object is shared by the rows, so both fields are set each time. Otherwise the
        // busy error of the second row would still be there in the third and hide the permission
        // message.
        camera->openError = row.openError;
        camera->status = row.status;
        auto task = KPTask::newTask<KPTask_ChooseMedia>(1);
        task->setChoosePhotoSource(2);
        auto run = start(task);
        auto screen = shownCamera([&] { return task->cameraPicker(); });
        ASSERT_TRUE(screen);
        // An empty text marks the row in which the camera opens, where there is no error to check
        // and the shutter may become enabled.
        if (*row.shown) {
            EXPECT_EQ(screen->cameraError(), String(row.shown));
            // Nothing to take: the shutter stays off and says nothing to the run.
            EXPECT_FALSE(screen->shutterButton()->isEnabled());
            // Calls the method directly, past the disabled button, so the method itself has to
            // refuse. The main loop is drained before finished() is read, to give a wrongly queued
            // result time to arrive.
            screen->takePicture();
            ScreenDriver::drainMainLoop();
            EXPECT_FALSE(run->finished());
        }
        m_presenter->window()->update();
        ScreenDriver driver { m_presenter->window() };
        EXPECT_TRUE(driver.tapIdentifier("cancel"));
        ASSERT_TRUE(run->finish());
        // Cancelling ends with 2 whether or not the camera could be opened, so the steps after the
        // task see the person's choice and not a camera failure.
        EXPECT_EQ(resultOf(*run), 2);
        EXPECT_FALSE(run->result().variable("result"));
    }
}

TEST_F(PhotoScreens, ChooseVideoKeepsThePickerForItsCameraSources)
{
    auto camera = make<StillFrameCamera>();
    // A working camera is installed on purpose: the picker below is then the choice of the video
    // task itself and not the fallback for a missing camera.
    ScopedCamera installed { camera };
    camera->setFrame(patternImage(6, 4, 1));
    addVideo(Date::now());
    scripted();
    for (int64_t source : { 1, 2 }) {
        SCOPED_TRACE(source);
        auto task = KPTask::newTask<KPTask_ChooseVideo>(1);
        task->setChoosePhotoSource(source);
        auto run = start(task);
        auto picker = shownPicker(*task);
        ASSERT_TRUE(picker);
        EXPECT_FALSE(task->cameraPicker());
        EXPECT_EQ(picker->assets().size(), 1u);
        picker->doCancel();
        ASSERT_TRUE(run->finish());
        EXPECT_EQ(resultOf(*run), 2);
        EXPECT_FALSE(run->result().variable("result"));
    }
    // Looked at after both sources have run, so neither of them opened the camera even for a
    // moment behind the picker.
    EXPECT_EQ(camera->opened, 0);
}

TEST_F(PhotoScreens, TheGalleryTakesAPhotoOnlyWithACamera)
{
    auto camera = make<StillFrameCamera>();
    ScopedCamera installed { camera };
    camera->setFrame(patternImage(6, 4, 3));
    scripted();
    camera->present = false;
    auto without = KPImageGalleryController::imageGalleryController();
    ASSERT_TRUE(without->presentForParent(nullptr, false));
    m_presenter->window()->update();
    EXPECT_FALSE(without->isTakePhotoEnabled());
    // The disabled button is not the sole guard: called directly, takePhoto() must also do nothing
    // without a camera.
    without->takePhoto();
    EXPECT_FALSE(without->cameraPicker());
    // The first gallery is closed and the main loop drained before the second one is presented, so
    // the taps below reach the right screen.
    without->doCancel();
    ScreenDriver::drainMainLoop();

    camera->present = true;
    auto gallery = KPImageGalleryController::imageGalleryController();
    // Starts with one image, so the test can tell that the new picture is added at the end, at
    // index 1.
    gallery->setImages(*Array::create({ Value(jpegHolder(nullptr, 1)) }));
    ASSERT_TRUE(gallery->presentForParent(nullptr, false));
    m_presenter->window()->update();
    EXPECT_TRUE(gallery->isTakePhotoEnabled());
    ScreenDriver driver { m_presenter->window() };
    EXPECT_TRUE(driver.tapIdentifier("takePhoto"));
    auto screen = shownCamera([&] { return gallery->cameraPicker(); });
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->facing(), Camera::Facing::rear);
    ASSERT_TRUE(pressShutter(*screen));
    // The gallery lets go of its camera screen when the picture has been handed over, so this is
    // the signal that entries() can be read.
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return !gallery->cameraPicker(); }));
    ASSERT_EQ(gallery->entries().size(), 2u);
    const auto& taken = gallery->entries()[1];
    EXPECT_EQ(taken->currentThumbnail(), taken->value().asRef<Image>());
    // The entry keeps the camera's own image and uses it as its thumbnail, so nothing has to be
    // made or decoded. A holder appears when images() is asked for its values.
    EXPECT_EQ(taken->value().asRef<Image>(), camera->frame());
    auto images = gallery->images();
    auto* holder = images->items()[1].as<KPImageValueHolder>();
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->imageStoreType(), 0);
    ASSERT_TRUE(holder->metadata());
    EXPECT_TRUE(holder->metadata()->get("{Exif}").as<Dictionary>());
    gallery->doCancel();
}

TEST_F(PhotoScreens, APickerWithALimitOfOneClosesOnTheTapAndCancelStoresNothing)
{
    auto only = addPhoto(Date::now());
    scripted();
    auto task = KPTask::newTask<KPTask_ChooseMedia>(1);
    task->setPhotosLimit(1);
    auto run = start(task);
    auto picker = shownPicker(*task);
    ASSERT_TRUE(picker);
    // With a limit of 1 there is nothing to collect, so the tap itself completes the run and no
    // doDone() follows.
    EXPECT_FALSE(picker->allowsMultipleSelection());
    picker->togglePick(0);
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(resultOf(*run), 0);
    EXPECT_EQ(assetIdentifiers(run->result().variable("result")), std::vector<String> { only->localIdentifier() });

    // The same task runs a second time after a successful pick, and nothing of that pick may show
    // up in the cancelled run.
    auto cancelled = start(task);
    picker = shownPicker(*task);
    ASSERT_TRUE(picker);
    picker->doCancel();
    ASSERT_TRUE(cancelled->finish());
    EXPECT_EQ(resultOf(*cancelled), 2);
    EXPECT_FALSE(cancelled->result().variable("result"));
}

TEST_F(PhotoScreens, ThePickerListsItsAlbumsWithTheirPicturesAndKeepsPicksAcrossThem)
{
    Date now = Date::now();
    auto older = addPhoto(Date(now.timeIntervalSinceReferenceDate() - 300), {}, 1);
    auto newer = addPhoto(Date(now.timeIntervalSinceReferenceDate() - 200), {}, 2);
    // This photo is the newest of the library and the one in "Trips", so it is listed in both
    // albums. That lets the test follow a single pick from one album to the other.
    auto trip = addPhoto(Date(now.timeIntervalSinceReferenceDate() - 100), {}, 3);
    addVideo(Date(now.timeIntervalSinceReferenceDate() - 50));
    auto trips = library().createAlbum("Trips");
    ASSERT_TRUE(trips);
    library().addAssetsToAlbum(trips->localIdentifier, { trip->localIdentifier() });
    auto& presenter = scripted();
    auto task = KPTask::newTask<KPTask_ChooseMedia>(1);
    task->setAlbum("Trips");
    task->setPhotosLimit(3);
    auto run = start(task);
    auto picker = shownPicker(*task);
    ASSERT_TRUE(picker);
    // Straight into the named album, its photos each with its picture.
    EXPECT_FALSE(picker->isShowingAlbums());
    EXPECT_EQ(picker->title(), String("Trips"));
    ASSERT_EQ(picker->assets().size(), 1u);
    auto picture = picker->thumbnail(*picker->assets()[0]);
    ASSERT_TRUE(picture);
    // The limit holds for the longer side of the picture, so neither side is larger than the space
    // in the row.
    EXPECT_LE(std::max(picture->size().width, picture->size().height), KPPhotoPickerController::thumbnailSide);
    // A photo smaller than the row keeps its pixels.
    EXPECT_EQ(picture->pixelWidth(), 8);
    picker->togglePick(0);

    // "Albums" lists the camera roll first, then the other smart albums, each with its count and newest picture.
    presenter.window()->update();
    ASSERT_TRUE(ScreenDriver(presenter.window()).tapIdentifier("albums"));
    EXPECT_TRUE(picker->isShowingAlbums());
    ASSERT_FALSE(picker->albums().empty());
    // Copied out of the list, so the checks below do not depend on what the picker does with
    // albums() when it leaves the list of albums.
    auto cameraRoll = picker->albums().front();
    EXPECT_EQ(cameraRoll.subtype, PhotoCollection::SmartAlbumUserLibrary);
    // The library holds 4 assets, but the video does not count: the number must match what the
    // person finds after opening the album.
    EXPECT_EQ(picker->itemCount(cameraRoll), 3u);
    EXPECT_EQ(picker->albumThumbnail(cameraRoll), picker->thumbnail(*trip));
    auto cell = picker->cellForRowAtIndexPath(picker->tableView(), { 0, 0 });
    EXPECT_EQ(cell->textLabel().text(), cameraRoll.title);
    EXPECT_EQ(cell->detailTextLabel().text(), "3");
    EXPECT_TRUE(cell->imageView().image());
    picker->tableView().tapRowAtIndexPath({ 0, 0 });
    EXPECT_FALSE(picker->isShowingAlbums());
    ASSERT_EQ(picker->assets().size(), 3u);
    // The photo picked in the other album stays picked here.
    EXPECT_EQ(picker->cellForRowAtIndexPath(picker->tableView(), { 0, 0 })->detailTextLabel().text(), "1");
    // The camera roll lists trip, newer and older at 0, 1 and 2. Tapping 2 and then 1 adds older
    // and then newer behind the trip photo picked earlier, which gives the order trip, older,
    // newer and just reaches the limit of 3.
    picker->togglePick(2);
    picker->togglePick(1);
    ASSERT_EQ(picker->picked().size(), 3u);
    picker->doDone();
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(resultOf(*run), 0);
    EXPECT_EQ(assetIdentifiers(run->result().variable("result")),
        (std::vector<String> { trip->localIdentifier(), older->localIdentifier(), newer->localIdentifier() }));
}

TEST_F(PhotoScreens, WithoutAScreenThePickerSourcesFailInsteadOfWaiting)
{
    // scripted() is not called, so there is nothing to present on. The task has to notice this
    // itself and end with 1 and a message; waiting for an answer would block its thread.
    auto task = KPTask::newTask<KPTask_ChooseMedia>(1);
    // 0 asks for the picker and 7 for the gallery, so both ways of presenting are covered.
    for (int64_t source : { 0, 7 }) {
        SCOPED_TRACE(source);
        task->setChoosePhotoSource(source);
        auto run = start(task);
        ASSERT_TRUE(run->finish());
        EXPECT_EQ(resultOf(*run), 1);
        EXPECT_FALSE(run->result().context->failMessage().isEmpty());
    }
}

TEST_F(PhotoScreens, TheGalleryStartsWithTheInputAndHandsBackWhatThePersonLeft)
{
    scripted();
    auto first = jpegHolder(nullptr, 1);
    auto second = jpegHolder(nullptr, 2);
    auto task = KPTask::newTask<KPTask_ChooseMedia>(1);
    task->setChoosePhotoSource(7);
    auto run = start(task, Value(Array::create({ Value(first), Value(second) })));
    auto gallery = shownGallery(*task);
    ASSERT_TRUE(gallery);
    EXPECT_FALSE(gallery->composeMode());
    // Mandatory here means that an empty gallery cannot be completed, which is why deleting the
    // entries turns Done off and pasting one turns it on again.
    EXPECT_TRUE(gallery->mandatory());
    ASSERT_EQ(gallery->entries().size(), 2u);
    EXPECT_TRUE(gallery->isDoneEnabled());
    gallery->deleteAll();
    EXPECT_FALSE(gallery->isDoneEnabled());
    // Calls the method past the disabled button. Had it been accepted, the run would have ended
    // without an image and the paste below would have come too late.
    gallery->doDone(); // refused while empty
    Pasteboard::generalPasteboard()->setImages({ patternImage(4, 3, 5) });
    gallery->paste();
    ASSERT_EQ(gallery->entries().size(), 1u);
    EXPECT_TRUE(gallery->isDoneEnabled());
    gallery->doDone();
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(resultOf(*run), 0);
    auto* result = run->result().variable("result").as<Array>();
    ASSERT_TRUE(result);
    ASSERT_EQ(result->count(), 1u);
    // Goes through imageWithValue() because the output may be a holder and not a bare image. The
    // width of 4 identifies the pasted picture.
    auto image = UIImageExtended::imageWithValue(result->items()[0]);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 4);

    // The input is a single holder this time and not a list, and it must still fill one entry.
    auto cancelled = start(task, Value(first));
    gallery = shownGallery(*task);
    ASSERT_TRUE(gallery);
    EXPECT_EQ(gallery->entries().size(), 1u);
    gallery->doCancel();
    ASSERT_TRUE(cancelled->finish());
    EXPECT_EQ(resultOf(*cancelled), 2);
    EXPECT_FALSE(cancelled->result().variable("result"));
}

TEST_F(PhotoScreens, SelectionActionsOfTheGallery)
{
    scripted();
    auto gallery = KPImageGalleryController::imageGalleryController();
    auto values = Array::create();
    for (int seed = 0; seed < 4; ++seed)
        values->append(Value(jpegHolder(nullptr, seed)));
    gallery->setImages(*values);
    gallery->setMandatory(true);
    ASSERT_TRUE(gallery->presentForParent(nullptr, false));
    m_presenter->window()->update();
    ScreenDriver driver { m_presenter->window() };
    // The answer is given to the scripted presenter before the menu is opened, because it is
    // chosen when the menu appears. The loop is then drained so that the chosen action has run
    // when the helper returns.
    auto menu = [&](const char* action) {
        m_presenter->tapActionWithTitle(action);
        EXPECT_TRUE(driver.tapIdentifier("photoMenu"));
        ScreenDriver::drainMainLoop();
    };
    // Holders are handed back as they came.
    EXPECT_EQ(gallery->images()->items(), values->items());
    // Outside compose mode a tap selects a row; in compose mode the same tap would open the
    // editor.
    gallery->tableView().tapRowAtIndexPath({ 0, 0 });
    gallery->tableView().tapRowAtIndexPath({ 0, 2 });
    EXPECT_EQ(gallery->selectedIndexes(), (std::vector<size_t> { 0, 2 }));
    menu("Invert Selection");
    // Of the rows 0 to 3 the selection was 0 and 2, so its inverse is 1 and 3, and these are the
    // rows that Delete removes.
    EXPECT_EQ(gallery->selectedIndexes(), (std::vector<size_t> { 1, 3 }));
    EXPECT_TRUE(gallery->isDeleteEnabled());
    EXPECT_TRUE(driver.tapIdentifier("delete"));
    ASSERT_EQ(gallery->entries().size(), 2u);
    // The image that started at index 2 has moved up to 1, which shows that the right two were
    // removed and the rest kept their order.
    EXPECT_EQ(gallery->entries()[1]->value(), values->items()[2]);
    EXPECT_FALSE(gallery->isDeleteEnabled());
    menu("Select All");
    EXPECT_EQ(gallery->selectedIndexes().size(), 2u);
    EXPECT_TRUE(driver.tapIdentifier("compose"));
    EXPECT_TRUE(gallery->composeMode());
    // Switching the mode drops the selection, so no rows stay marked for deletion while taps mean
    // editing.
    EXPECT_TRUE(gallery->selectedIndexes().empty());
    EXPECT_TRUE(driver.tapIdentifier("select"));
    EXPECT_FALSE(gallery->composeMode());
    menu("Clear");
    EXPECT_TRUE(gallery->entries().empty());
    // The right button is off because the gallery is mandatory and now holds nothing.
    EXPECT_FALSE(gallery->navigationItem().rightBarButtonItem()->isEnabled());
    gallery->doCancel();
}

TEST_F(PhotoScreens, EditingAnEntryThatIsAFileKeepsTheFileAsItWas)
{
    auto metadata = Dictionary::create({ { "{TIFF}", Dictionary::create({ { "Model", "Lens" } }) } });
    auto bytes = jpegBytes(8, 6, metadata.get());
    // The name ends in ".heif" although the bytes are a JPEG, so the image has to be read by its
    // content and not by its extension.
    String path = Paths::join(Paths::documentsFolder(), "input.heif");
    ASSERT_TRUE(FileSystem::writeAtomically(path, bytes->span()));
    scripted();
    auto gallery = KPImageGalleryController::imageGalleryController();
    ASSERT_TRUE(gallery->presentForParent(nullptr, false));
    gallery->setImages(*Array::create({ Value(path), Value("not an image") }));
    // In compose mode tapItem() opens the editor on the entry instead of selecting it.
    gallery->setComposeMode(true);
    gallery->tapItem(0);
    EXPECT_FALSE(gallery->photoEditor()); // no thumbnail yet: nothing to edit
    ASSERT_TRUE(thumbnailsMade(*gallery));
    gallery->tapItem(1);
    EXPECT_FALSE(gallery->photoEditor()); // the warning image stands for no image
    gallery->tapItem(0);
    auto editor = shownEditor(*gallery);
    ASSERT_TRUE(editor);
    // Tells which entry the edited picture goes back to. The gallery has to remember it while the
    // editor is open.
    EXPECT_EQ(gallery->composedIndex(), std::optional<size_t>(0));
    editor->rotateRight();
    editor->doDone();
    // The gallery lets go of the editor when the result has been taken over, so the entry must not
    // be read before this.
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return !gallery->photoEditor(); }));

    auto kept = FileSystem::readFile(path);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(std::ranges::equal(kept->span(), bytes->span()));
    auto images = gallery->images();
    // The entry started as a path and is now a holder: the edit lives in memory, and that is how
    // the file can keep its bytes.
    auto* holder = images->items()[0].as<KPImageValueHolder>();
    ASSERT_TRUE(holder);
    auto edited = UIImageExtended::imageWithValue(Value(holder));
    ASSERT_TRUE(edited);
    // The file's 8 by 6 pixels after a quarter turn to the right, which swaps the sides.
    EXPECT_EQ(edited->pixelWidth(), 6);
    EXPECT_EQ(edited->pixelHeight(), 8);
    EXPECT_EQ(gallery->entries()[0]->currentThumbnail(), gallery->entries()[0]->value().asRef<Image>());
    // The metadata must be carried from the file into the new holder, since the edited pixels
    // alone know nothing of the camera model.
    auto* tiff = holder->metadata() ? holder->metadata()->get("{TIFF}").as<Dictionary>() : nullptr;
    ASSERT_TRUE(tiff);
    EXPECT_EQ(tiff->get("Model"), Value("Lens"));
    EXPECT_EQ(images->items()[1], Value("not an image"));
    gallery->doCancel();
}

TEST_F(PhotoScreens, ThumbnailsAreMadeOneAtATimeInTheOrderAsked)
{
    scripted();
    auto gallery = KPImageGalleryController::imageGalleryController();
    // Counts the workers inside the maker at once, and the values in the order they are made.
    std::mutex lock;
    int inside = 0;
    int mostInside = 0;
    std::vector<Value> made;
    // Called for each value just before its thumbnail is made, away from the test's thread, which
    // is why the counters and the list are changed under a lock.
    gallery->setThumbnailWillBeMade([&](const Value& value) {
        {
            std::lock_guard hold(lock);
            mostInside = std::max(mostInside, ++inside);
            made.push_back(value);
        }
        // The lock is released before the yield, so a second worker could come in here and be
        // counted. Holding it throughout would let workers in one by one and make mostInside 1
        // whatever the gallery did.
        std::this_thread::yield();
        std::lock_guard hold(lock);
        --inside;
    });
    auto inMemory = patternImage(300, 200, 1);
    auto wide = KPImageValueHolder::holderWithImageData(jpegBytes(400, 300, nullptr, 2), "public.jpeg", 0);
    // At 30 by 60 pixels this picture fits the box of 150 by 150 (75 points at scale 2) and must
    // not be enlarged. The one above has 400 by 300 and is reduced by 150/400 to 150 by 112.5.
    auto tall = KPImageValueHolder::holderWithImageData(jpegBytes(30, 60, nullptr, 3), "public.jpeg", 0);
    auto values = Array::create({ Value(inMemory), Value(wide), Value("no such picture"), Value(tall) });
    gallery->setImages(*values);
    ASSERT_TRUE(gallery->presentForParent(nullptr, false));
    m_presenter->window()->update(); // the rows shown ask for their thumbnails
    for (const auto& entry : gallery->entries())
        EXPECT_TRUE(entry->isThumbnailRequested());
    ASSERT_TRUE(thumbnailsMade(*gallery));
    EXPECT_EQ(mostInside, 1);
    // The four values in the order of the rows. The image that is already in memory and the text
    // that is no picture take their turn like the others.
    EXPECT_EQ(made, values->items());

    const auto& entries = gallery->entries();
    // An image in memory is its own thumbnail; others are reduced to fit 75 points at scale 2.
    EXPECT_EQ(entries[0]->currentThumbnail(), inMemory);
    auto reduced = entries[1]->currentThumbnail();
    EXPECT_EQ(reduced->pixelWidth(), 150);
    EXPECT_EQ(reduced->pixelHeight(), 113); // 112.5 rounded
    EXPECT_EQ(reduced->scale(), 2);
    EXPECT_EQ(entries[2]->currentThumbnail(), gallery->errorImage());
    EXPECT_EQ(entries[3]->currentThumbnail()->pixelWidth(), 30); // smaller than the box: kept
    // The rows show them: the warning centred, the others filled, the spinner gone.
    m_presenter->window()->update();
    for (size_t row = 0; row < entries.size(); ++row) {
        SCOPED_TRACE(row);
        // The table hands out its general cell type, so the cast doubles as a check that the row
        // is a gallery cell; a null result fails the ASSERT below.
        RefPtr<KPImageGalleryCell> cell(dynamic_cast<KPImageGalleryCell*>(gallery->tableView().cellForRowAtIndexPath({ 0, row }).get()));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->thumbnailView().image(), entries[row]->currentThumbnail());
        EXPECT_EQ(cell->thumbnailView().contentMode(), row == 2 ? ContentMode::Center : ContentMode::ScaleAspectFill);
        EXPECT_TRUE(cell->activityIndicator().isHidden());
    }
    // Asked once: reading again makes nothing more.
    for (const auto& entry : entries)
        entry->thumbnail();
    // Gives work that was wrongly queued by the second reading a chance to run before the number
    // is compared.
    ScreenDriver::drainMainLoop();
    EXPECT_EQ(made.size(), values->count());
    gallery->doCancel();
}

TEST_F(PhotoScreens, AnEntryRemovedWhileItsThumbnailIsMadeIsNotReloaded)
{
    auto gallery = KPImageGalleryController::imageGalleryController();
    // The two waits hold the worker in the middle of its work: entered tells the test that the
    // thumbnail of "held" is being made, and release lets it go on once the entry has been
    // deleted. Without them the deletion could come before or after the making by chance.
    ConditionWait entered;
    ConditionWait release;
    gallery->setThumbnailWillBeMade([&](const Value& value) {
        if (value == Value("held")) {
            entered.resume();
            // Limited in time, so that a step failing in between does not leave the worker waiting
            // for good.
            release.wait(std::chrono::seconds(10));
        }
    });
    // Records the row given with each reload. After the deletion the kept entry has moved from row
    // 1 to row 0, so a gallery that remembered the row from the time of asking would report 1
    // here.
    std::vector<size_t> reloaded;
    gallery->setThumbnailItemReloaded([&](size_t row) { reloaded.push_back(row); });
    gallery->setImages(*Array::create({ Value("held"), Value(patternImage(4, 4)) }));
    // The test keeps its own references, because the gallery drops the first entry on deletion
    // while its thumbnail is still to be read at the end.
    RefPtr<KPImageGalleryEntry> held = gallery->entries()[0];
    RefPtr<KPImageGalleryEntry> kept = gallery->entries()[1];
    EXPECT_FALSE(held->thumbnail());
    ASSERT_EQ(entered.wait(std::chrono::seconds(5)), ConditionWait::Result::Resumed);
    EXPECT_FALSE(kept->thumbnail()); // queued behind the one being made
    // Selects the first row, as the gallery is not in compose mode, so that deleteSelected()
    // removes it while its worker is held.
    gallery->tapItem(0);
    gallery->deleteSelected();
    ASSERT_EQ(gallery->entries().size(), 1u);
    release.resume();
    // Waits for both entries. The removed one still gets its picture, so the absence of a reload
    // for it means it was skipped and not that it was late.
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return held->currentThumbnail() && kept->currentThumbnail(); }));
    // Only the entry still in the gallery is reloaded, at its own row.
    EXPECT_EQ(reloaded, std::vector<size_t> { 0 });
    EXPECT_EQ(held->currentThumbnail(), gallery->errorImage());
}

TEST_F(PhotoScreens, PasteTakesImagesFirstAndTextsShowTheWarningImage)
{
    auto gallery = KPImageGalleryController::imageGalleryController();
    auto pasteboard = Pasteboard::generalPasteboard();
    pasteboard->setURL(URL::create("https://example.com/a.jpg"));
    // Kept aside because setImages() replaces what the pasteboard holds. Adding the link again
    // afterwards gives a pasteboard with two images and one link at once.
    auto link = pasteboard->items();
    pasteboard->setImages({ patternImage(4, 3, 1), patternImage(5, 3, 2) });
    pasteboard->addItems(link);
    ASSERT_EQ(pasteboard->urls().size(), 1u);
    gallery->paste();
    // Two entries and not three: with images on the pasteboard the link is left out.
    ASSERT_EQ(gallery->entries().size(), 2u);
    auto pasted = gallery->images();
    for (const Value& value : pasted->items()) {
        auto* holder = value.as<KPImageValueHolder>();
        ASSERT_TRUE(holder);
        EXPECT_EQ(holder->imageStoreType(), 0);
    }

    gallery->deleteAll();
    pasteboard->setStrings({ "first", "second" });
    gallery->paste();
    ASSERT_EQ(gallery->entries().size(), 2u);
    ASSERT_TRUE(thumbnailsMade(*gallery));
    for (const auto& entry : gallery->entries())
        EXPECT_EQ(entry->currentThumbnail(), gallery->errorImage());
    // The texts come back as they were pasted. The warning image is just what the row shows and
    // must not replace the value.
    EXPECT_EQ(gallery->images()->items(), (std::vector<Value> { Value("first"), Value("second") }));
}

TEST_F(PhotoScreens, APhotoPickedIntoTheGalleryIsKeptWhenItsLookupFails)
{
    auto kept = addPhoto(Date::now(), {}, 1);
    auto gone = addPhoto(Date::now(), {}, 2);
    scripted();
    auto gallery = KPImageGalleryController::imageGalleryController();
    ASSERT_TRUE(gallery->presentForParent(nullptr, false));
    for (const auto& asset : { kept, gone }) {
        gallery->choosePhotos();
        auto picker = shown<KPPhotoPickerController>([&] { return gallery->photoPicker(); });
        ASSERT_TRUE(picker);
        size_t index = 0;
        // Both photos were added at nearly the same moment, so their place in the list is searched
        // by identifier and not assumed.
        while (index < picker->assets().size() && picker->assets()[index]->localIdentifier() != asset->localIdentifier())
            ++index;
        ASSERT_LT(index, picker->assets().size());
        // Deleted while the picker still lists it, so the pick itself works and the lookup of its
        // image afterwards fails. Deleting it sooner would keep it out of the list.
        if (asset == gone)
            ASSERT_TRUE(library().deleteAsset(gone->localIdentifier()));
        // The tap completes the pick, as the wait below shows: the gallery lets go of the picker
        // without a call to doDone().
        picker->togglePick(index);
        ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return !gallery->photoPicker(); }));
    }
    ASSERT_EQ(gallery->entries().size(), 2u);
    EXPECT_TRUE(gallery->entries()[0]->value().as<Image>());
    // The picked image is its own thumbnail from the start.
    EXPECT_EQ(gallery->entries()[0]->currentThumbnail(), gallery->entries()[0]->value().asRef<Image>());
    EXPECT_TRUE(gallery->entries()[0]->isThumbnailRequested());
    // The deleted photo gives no image: the entry is the pick as the picker gave it.
    EXPECT_FALSE(gallery->entries()[1]->value().as<Image>());
    EXPECT_TRUE(gallery->entries()[1]->value().as<KPImageValueHolder>());
    gallery->doCancel();
}

TEST_F(PhotoScreens, EditPhotosOpensTheGalleryInComposeModeOverTheInput)
{
    scripted();
    auto task = KPTask::newTask<KPTask_EditPhoto>(1);
    EXPECT_FALSE(task->isAvailable(8));
    EXPECT_TRUE(task->isAvailable(1));
    auto inputs = Array::create({ Value(jpegHolder(nullptr, 1)), Value(jpegHolder(nullptr, 2)), Value(jpegHolder(nullptr, 3)) });
    auto cancelled = start(task, Value(inputs));
    auto gallery = shownGallery(*task);
    ASSERT_TRUE(gallery);
    EXPECT_TRUE(gallery->composeMode());
    EXPECT_EQ(gallery->entries().size(), 3u);
    gallery->doCancel();
    ASSERT_TRUE(cancelled->finish());
    EXPECT_EQ(resultOf(*cancelled), 2);
    EXPECT_FALSE(cancelled->result().variable("result"));

    // Opened with nothing, the gallery keeps Done off while it holds no image.
    auto empty = start(task);
    // The task has been used before, so this also shows that the three images of the cancelled run
    // do not come back when there is no input.
    gallery = shownGallery(*task);
    ASSERT_TRUE(gallery);
    EXPECT_TRUE(gallery->entries().empty());
    EXPECT_FALSE(gallery->navigationItem().rightBarButtonItem()->isEnabled());
    gallery->doCancel();
    ASSERT_TRUE(empty->finish());

    // Declared before cancelOnExit, so on an early return the guard goes first and the gallery is
    // cancelled before the ThreadedRun is destroyed. The guard works although its pointer is null,
    // because a shared_ptr made with a deleter calls it all the same.
    auto edited = start(task, Value(inputs));
    gallery = shownGallery(*task);
    ASSERT_TRUE(gallery);
    // A step that fails leaves no run waiting for the gallery (Cancel after Done does nothing).
    auto cancelOnExit = std::shared_ptr<void>(nullptr, [gallery](void*) { gallery->doCancel(); });
    ASSERT_TRUE(thumbnailsMade(*gallery));
    gallery->tapItem(1);
    auto editor = shownEditor(*gallery);
    ASSERT_TRUE(editor);
    // Taken before any step is applied, because the expected picture is worked out from it below.
    auto original = editor->image();
    ASSERT_TRUE(original);
    ScreenDriver driver { m_presenter->window() };
    ASSERT_TRUE(driver.tapIdentifier("rotateLeft"));
    // The choice for the next menu is handed to the presenter before the button is tapped, here
    // and for the filter.
    m_presenter->tapActionWithTitle("Square");
    ASSERT_TRUE(driver.tapIdentifier("crop"));
    m_presenter->tapActionWithTitle("Invert");
    ASSERT_TRUE(driver.tapIdentifier("filter"));
    ScreenDriver::drainMainLoop();
    // Turns are counted clockwise from 0 to 3, so a single turn to the left is 3.
    EXPECT_EQ(editor->quarterTurns(), 3);
    EXPECT_EQ(KPPhotoEditorViewController::aspects()[editor->aspectIndex()].ratio, 1);
    EXPECT_EQ(editor->look(), PhotoEffects::Effect::Invert);
    ASSERT_TRUE(driver.tapIdentifier("done"));
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return !gallery->photoEditor(); }));
    // The same steps applied directly: three quarter turns, a cut to ratio 1 and Invert. The
    // picture from the screen is compared with this one, so the buttons and edit() have to agree.
    auto expected = KPPhotoEditorViewController::edit(*original, 3, 1, PhotoEffects::Effect::Invert);
    auto thumbnail = gallery->entries()[1]->currentThumbnail();
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->pixelWidth(), 6);
    EXPECT_EQ(thumbnail->pixelHeight(), 6);
    gallery->doDone();
    ASSERT_TRUE(edited->finish());
    EXPECT_EQ(resultOf(*edited), 0);
    auto* result = edited->result().variable("result").as<Array>();
    ASSERT_TRUE(result);
    ASSERT_EQ(result->count(), 3u);
    // The entries that were not edited come back as the very values that went in, without being
    // stored anew.
    EXPECT_EQ(result->items()[0], inputs->items()[0]);
    EXPECT_EQ(result->items()[2], inputs->items()[2]);
    auto* holder = result->items()[1].as<KPImageValueHolder>();
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->imageStoreType(), 0);
    auto image = UIImageExtended::imageWithValue(result->items()[1]);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->pixelWidth(), 6);
    EXPECT_EQ(image->bitmap().pixel(0, 0), expected->bitmap().pixel(0, 0));
    // The opposite corner of the 6 by 6 square. Together with (0, 0) it catches a wrong turn or an
    // off-centre cut that one corner alone could miss.
    EXPECT_EQ(image->bitmap().pixel(5, 5), expected->bitmap().pixel(5, 5));
}

TEST_F(PhotoScreens, ThePhotoEditorTurnsAndCutsWithoutResampling)
{
    auto image = patternImage(4, 2, 10);
    struct Case {
        int quarterTurns;
        // Width divided by height, applied after the turn; 0 leaves the picture uncut.
        double ratio;
        int width;
        int height;
        // The original pixel that lands at the top left.
        int fromX;
        int fromY;
    };
    // The source has 4 by 2 pixels. For ratio 1 the width becomes 2, and of the 2 columns cut one
    // goes from the left, so the result starts at x = 1. For 4/3 the width is 2.67, rounded to 3;
    // the single column to cut comes off the right, so it starts at x = 0. For 16/9 the width is
    // 3.56, rounded to 4, and nothing is cut. A turn of -1 equals 3.
    const Case cases[] = {
        { 0, 0, 4, 2, 0, 0 },
        { 1, 0, 2, 4, 0, 1 }, // clockwise: the bottom-left corner comes up
        { 2, 0, 4, 2, 3, 1 },
        { 3, 0, 2, 4, 3, 0 },
        { -1, 0, 2, 4, 3, 0 },
        { 0, 1, 2, 2, 1, 0 }, // the centred square
        { 1, 1, 2, 2, 1, 1 },
        { 0, 4.0 / 3.0, 3, 2, 0, 0 },
        { 0, 3.0 / 4.0, 2, 2, 1, 0 }, // 1.5 pixels wide, rounded
        { 0, 16.0 / 9.0, 4, 2, 0, 0 }, // less than half a pixel to cut: uncut
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.quarterTurns << " turns, ratio " << c.ratio);
        auto edited = KPPhotoEditorViewController::edit(*image, c.quarterTurns, c.ratio, PhotoEffects::Effect::None);
        ASSERT_TRUE(edited);
        EXPECT_EQ(edited->pixelWidth(), c.width);
        EXPECT_EQ(edited->pixelHeight(), c.height);
        EXPECT_EQ(edited->bitmap().pixel(0, 0), image->bitmap().pixel(c.fromX, c.fromY));
    }
    // Four quarter turns without a cut or a look change nothing, so the same image is handed back
    // and not a copy.
    EXPECT_EQ(KPPhotoEditorViewController::edit(*image, 4, 0, PhotoEffects::Effect::None), image);
    auto inverted = KPPhotoEditorViewController::edit(*image, 0, 0, PhotoEffects::Effect::Invert);
    EXPECT_EQ(inverted->bitmap().pixel(1, 1).red, 255 - image->bitmap().pixel(1, 1).red);
    // Relies on BlurDark having the highest number of the effects, so an effect added without a
    // name, or the other way round, shows up here.
    EXPECT_EQ(KPPhotoEditorViewController::lookNames().size(), size_t(PhotoEffects::Effect::BlurDark) + 1);
}

TEST_F(PhotoScreens, ChooseVideoCopiesThePickedVideosAndLeavesOutThoseThatCannotBeRead)
{
    Date now = Date::now();
    auto older = addVideo(Date(now.timeIntervalSinceReferenceDate() - 200));
    auto newer = addVideo(Date(now.timeIntervalSinceReferenceDate() - 100));
    addPhoto(now);
    auto videoBytes = [](const RefPtr<PhotoAsset>& asset) { return library().requestImageData(*asset); };
    // Read before any video is deleted. The bytes are later compared with the copied file to prove
    // which video it came from.
    auto expected = videoBytes(older);
    ASSERT_TRUE(expected);

    auto last = KPTask::newTask<KPTask_ChooseVideo>(1);
    EXPECT_EQ(last->photosLimit(), 1);
    // This source takes the latest video by itself. The run comes before scripted(), so it has to
    // finish without a screen.
    last->setChoosePhotoSource(3);
    auto lastRun = start(last);
    ASSERT_TRUE(lastRun->finish());
    EXPECT_EQ(resultOf(*lastRun), 0);
    auto lastLink = onlyLink(*lastRun);
    ASSERT_TRUE(lastLink);
    EXPECT_EQ(lastLink->pathExtension(), String("mov"));
    EXPECT_EQ(lastLink->lastPathComponent().length(), 36u + 4u); // a new UUID and ".mov"

    scripted();
    auto task = KPTask::newTask<KPTask_ChooseVideo>(1);
    task->setPhotosLimit(2);
    auto run = start(task);
    auto picker = shownPicker(*task);
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->assets().size(), 2u);
    picker->togglePick(1); // the older video
    picker->togglePick(0);
    // Deleted between the pick and Done, so the picker still reports both videos but one cannot be
    // read any more. The run must then succeed with the other one instead of failing as a whole.
    ASSERT_TRUE(library().deleteAsset(newer->localIdentifier()));
    picker->doDone();
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(resultOf(*run), 0);
    auto link = onlyLink(*run);
    ASSERT_TRUE(link);
    // The bytes match the older video, so the remaining link belongs to it and the copy is
    // complete.
    auto copied = FileSystem::readFile(link->path());
    ASSERT_TRUE(copied);
    EXPECT_TRUE(std::ranges::equal(copied->span(), expected->span()));
}

TEST_F(PhotoScreens, ChoosePhotoMakesItsValuesInTheChosenFormat)
{
    auto photo = addPhoto(Date::now());
    Pasteboard::generalPasteboard()->setImages({ patternImage(4, 3, 1), patternImage(4, 3, 2) });
    auto pasted = KPTask::newTask<KPTask_ChoosePhoto>(1);
    // Takes the images of the pasteboard, so this run needs no screen and comes before scripted().
    pasted->setChoosePhotoSource(6);
    pasted->setImageStoreType(1);
    auto pastedRun = start(pasted);
    ASSERT_TRUE(pastedRun->finish());
    auto* pngs = pastedRun->result().variable("result").as<Array>();
    ASSERT_TRUE(pngs);
    ASSERT_EQ(pngs->count(), 2u);
    for (const Value& value : pngs->items()) {
        auto* holder = value.as<KPImageValueHolder>();
        ASSERT_TRUE(holder);
        EXPECT_EQ(holder->imageStoreType(), 1);
    }

    // As the chat screen runs it: the picker, up to 5 photos, the holders in "$current".
    scripted();
    auto chat = KPTask::newTask<KPTask_ChoosePhoto>(1);
    chat->setChoosePhotoSource(0);
    chat->setPhotosLimit(5);
    auto run = start(chat);
    auto picker = shownPicker(*chat);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->maximumCount(), 5u);
    picker->togglePick(0);
    picker->doDone();
    ASSERT_TRUE(run->finish());
    // Read from "$current" and not from "result", because that is the variable the chat screen
    // takes the photos from.
    EXPECT_EQ(assetIdentifiers(run->result().variable("$current")), std::vector<String> { photo->localIdentifier() });
}

TEST_F(PhotoScreens, TheAlbumButtonListsTheAlbumsAndATapFillsTheField)
{
    ASSERT_TRUE(library().createAlbum("Trips"));
    ASSERT_TRUE(library().createAlbum("Birds"));
    std::vector<String> smart;
    for (const auto& album : library().smartAlbums())
        smart.push_back(album.title);
    ASSERT_FALSE(smart.empty());
    // The two delegate pointers are the same task seen through two interfaces. They own nothing;
    // the reference in task keeps the object alive while they are used.
    struct Case {
        const char* kind;
        RefPtr<KPTask> task;
        KPPropertyEditorDelegate* editorDelegate;
        KPChooserViewDelegate* chooserDelegate;
        bool smartAlbumsToo;
    };
    auto choose = KPTask::newTask<KPTask_ChooseMedia>(1);
    auto save = KPTask::newTask<KPTask_SavePhoto>(1);
    auto count = KPTask::newTask<KPTask_CountPhotos>(1);
    const Case cases[] = {
        { "Choose Photos", choose, choose.get(), choose.get(), true },
        // Saved items go into regular albums only.
        { "Save Photos", save, save.get(), save.get(), false },
        { "Count Photos", count, count.get(), count.get(), true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.kind);
        auto album = test.task->propertyDescriptorByName("album");
        ASSERT_TRUE(album);
        // The chooser is pushed onto the navigation controller around this view controller, so a
        // bare one is enough to stand for the form.
        auto root = make<ViewController>();
        auto navigation = NavigationController::create(root);
        test.editorDelegate->propertyEditorButtonTapped(*album->propertyEditor(), nullptr, *album, root.get());
        RefPtr<KPChooserView> chooser(dynamic_cast<KPChooserView*>(navigation->topViewController().get()));
        ASSERT_TRUE(chooser);
        EXPECT_EQ(chooser->title(), String("Albums"));
        // The two albums made above, plus the smart albums for the tasks that may read from them.
        // For saving the number must stay at 2.
        size_t expected = 2 + (test.smartAlbumsToo ? smart.size() : 0);
        // The list is filled after the chooser has opened, and items() may be null until then, so
        // the main loop is served until the expected number is there.
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return chooser->items() && chooser->items()->count() == expected; }, std::chrono::seconds(5)));
        std::vector<String> titles;
        for (const Value& item : chooser->items()->items())
            titles.push_back(item.description());
        EXPECT_TRUE(std::ranges::is_sorted(titles, [](const String& a, const String& b) { return a < b; }));
        // The name of one smart album stands for the group: present once where they are offered,
        // absent where items are to be saved.
        EXPECT_EQ(std::ranges::count(titles, smart.front()), test.smartAlbumsToo ? 1 : 0);
        auto trips = std::ranges::find(titles, String("Trips"));
        ASSERT_NE(trips, titles.end());
        auto image = test.chooserDelegate->itemImage(Value(*trips), *chooser);
        ASSERT_TRUE(image);
        // Compared as encoded PNG data, so the check is on the picture itself and does not need
        // the two to be the same object.
        EXPECT_EQ(ImageCodec::encodePNG(*image)->asStringView(), ImageCodec::encodePNG(*KPBundleImage::named("wallpaper"))->asStringView());
        // The form on screen is the editor's change delegate; this one records what the tap writes.
        struct FormRecorder final : KPPropertyEditorChangeDelegate {
            Value written;
            void changePropertyValue(KPPropertyDescriptor&, const Value& value) override { written = value; }
        } form;
        album->propertyEditor()->setChangeDelegate(&form);
        test.chooserDelegate->itemSelected(Value(*trips), *chooser);
        // form is a local of this round, so the editor must let go of it before the round ends or
        // it would keep a pointer to a destroyed object.
        album->propertyEditor()->setChangeDelegate(nullptr);
        EXPECT_EQ(form.written, Value("Trips"));
        // The tap also closes the chooser. Leaving the screen goes through the main loop, hence
        // the wait instead of a direct check.
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return navigation->topViewController() != chooser; }, std::chrono::seconds(5)));
    }
}
