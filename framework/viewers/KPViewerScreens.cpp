#include "viewers/KPViewerScreens.h"

#include "ui/NavigationController.h"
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

} // namespace KPViewerScreens
