#include "viewers/KPViewerScreens.h"

#include "loop/RunLoop.h"
#include "ui/AlertController.h"
#include "ui/NavigationController.h"
#include "ui/ScrollView.h"
#include "utilities/UIAlertControllerExtended.h"
#include "ui/ViewAnimation.h"

using namespace Orvex;

namespace KPViewerScreens {

bool isPushed(const ViewController& screen)
{
    RefPtr<NavigationController> navigation = screen.navigationController();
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
    double scale = scrollView.zoomScale() != 1 ? 1 : scrollView.maximumZoomScale();
    Size zoomed { size.width / scale, size.height / scale };
    scrollView.zoomToRect({ { point.x - zoomed.width / 2, point.y - zoomed.height / 2 }, zoomed }, true);
}

} // namespace KPViewerScreens
