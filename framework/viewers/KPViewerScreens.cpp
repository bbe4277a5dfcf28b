/*
 * Gives viewer and picker screens their common ways to close, ask about changes, zoom and obtain
 * one picture. close uses isPushed to choose between popping and dismissing, and passes the
 * completion on to whichever transition it starts. The camera and photo openers hand the delegate
 * to a new picker and answer whether it was presented; pickedPicture turns a picked asset into an
 * image. No state is kept here between calls.
 */
#include "viewers/KPViewerScreens.h"

#include "image/Image.h"
#include "loop/RunLoop.h"
#include "photos/PhotoAsset.h"
#include "runtime/Dictionary.h"
#include "runtime/Log.h"
#include "services/KPNavigationController.h"
#include "tasks/media/KPCameraPickerController.h"
#include "tasks/media/KPPhotoPickerController.h"
#include "ui/AlertController.h"
#include "ui/NavigationController.h"
#include "ui/ScrollView.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/UIAlertControllerExtended.h"
#include "utilities/UIImageExtended.h"
#include "ui/ViewAnimation.h"

using namespace Orvex;

namespace KPViewerScreens {

bool isPushed(const ViewController& screen)
{
    RefPtr<NavigationController> navigation = screen.navigationController();
    // The front controller is the root of the stack, with nothing beneath it to pop to, so it does
    // not count as pushed; neither does a screen without navigation.
    return navigation && !navigation->viewControllers().empty() && navigation->viewControllers().front().get() != &screen;
}

void close(ViewController& screen, std::function<void()> completion)
{
    RefPtr<NavigationController> navigation = screen.navigationController();
    if (navigation && isPushed(screen)) {
        ViewAnimation::animate(0.5, [&] { navigation->popViewController(true); }, [completion](bool) {
            if (completion)
                completion();
        });
        return;
    }
    // A root screen is dismissed through the navigation controller around it, since that is the
    // controller that was presented.
    RefPtr<ViewController> presented = navigation ? RefPtr<ViewController>(navigation) : RefPtr<ViewController>(&screen);
    presented->dismissViewController(true, [completion] {
        if (completion)
            completion();
    });
}

void askToSaveChanges(ViewController& screen, const String& message, std::function<void()> yes, std::function<void()> no)
{
    using namespace UIAlertControllerExtended;
    auto question = questionWithTitle(screen.title(), message,
        [yes = std::move(yes), no = std::move(no)](AlertController&, int32_t option) {
            // Posting Yes lets this handler return first, which matters when the callback presents
            // an alert of its own, as the text viewer's save can. Cancel matches neither branch,
            // so no callback runs.
            if (option == OptionYes)
                RunLoop::main().post(yes);
            else if (option == OptionNo)
                no();
        },
        OptionYes | OptionNo | OptionCancel);
    screen.presentViewController(question, true);
}

void zoomForDoubleTap(ScrollView& scrollView, Point point, Size size)
{
    // With scale 1, a maximum of 4 and a size of 400 by 800, the rectangle is 100 by 200, and a
    // tap at (200, 400) puts its origin at (150, 300). At any scale other than 1 the divisor is 1
    // and the rectangle has the full size.
    double scale = scrollView.zoomScale() != 1 ? 1 : scrollView.maximumZoomScale();
    Size zoomed { size.width / scale, size.height / scale };
    scrollView.zoomToRect({ { point.x - zoomed.width / 2, point.y - zoomed.height / 2 }, zoomed }, true);
}

bool showCamera(ViewController* parent, KPCameraPickerControllerDelegate* delegate)
{
    if (!KPCameraPickerController::isCameraAvailable())
        return false;
    auto camera = KPCameraPickerController::newInstance();
    camera->setTitle("Take Photo");
    camera->setDelegate(delegate);
    if (KPNavigationController::presentViewController(camera, RefPtr<ViewController>(parent), true))
        return true;
    // The picker was not shown, so it lets go of the delegate before the caller learns of the
    // failure.
    camera->setDelegate(nullptr);
    return false;
}

bool showPhotoPicker(ViewController* parent, KPPhotoPickerControllerDelegate* delegate)
{
    auto picker = KPPhotoPickerController::newInstance();
    picker->setUp(0, 1, String(), "Choose from Photos");
    picker->setDelegate(delegate);
    if (KPNavigationController::presentViewController(picker, RefPtr<ViewController>(parent), true))
        return true;
    picker->setDelegate(nullptr);
    return false;
}

RefPtr<Image> pickedPicture(const PhotoAsset& asset, RefPtr<Dictionary>* metadata)
{
    auto library = KPImageValueHolder::holderWithAssetUID(asset.localIdentifier(), asset.burstIdentifier(),
        double(asset.pixelWidth()), double(asset.pixelHeight()), asset.uniformTypeIdentifier(), -1);
    RefPtr<Image> picture = library ? UIImageExtended::imageWithValue(Value(library)) : nullptr;
    if (!picture) {
        Log::write("The picked photo %@ could not be read", { Value(asset.localIdentifier()) });
        return nullptr;
    }
    // Written only after the picture was read; on failure the caller's pointer keeps its earlier
    // value.
    if (metadata)
        *metadata = library->metadata();
    return picture;
}

} // namespace KPViewerScreens
