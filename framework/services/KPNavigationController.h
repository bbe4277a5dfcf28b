#pragma once

#include "ui/DeviceProfile.h"
#include "ui/NavigationController.h"

class KPIMessageFixTransitioningDelegate;

// The navigation controller in which framework screens are presented modally (the image gallery, the
// web view, the list editor, the photo and location choosers). In the Messages extension it keeps the
// screen clear of the Messages app's bars through its own presentation controller; elsewhere it is a
// full-screen screen, or a sheet that cannot be swiped away on a tablet. Main thread only.
class KPNavigationController final : public Orvex::NavigationController {
    ORVEX_OBJECT(KPNavigationController, Orvex::NavigationController)
public:
    KPNavigationController();
    ~KPNavigationController() override;
    static Orvex::RefPtr<KPNavigationController> initWithRootViewController(Orvex::RefPtr<Orvex::ViewController>);

    // Wraps the controller in a new navigation controller and presents it from the parent, else from
    // the host support's root; false when there is none or it refuses.
    static bool presentViewController(Orvex::RefPtr<Orvex::ViewController>, Orvex::RefPtr<Orvex::ViewController> parent,
        bool animated, Completion = {});

    // How a framework screen is presented in the executable of that project type on that device.
    static Orvex::ModalPresentationStyle presentationStyleFor(int64_t projectType, Orvex::UserInterfaceIdiom);
    // A screen presented as it is, without this wrapper: a sheet that cannot be swiped away on a tablet,
    // else the whole screen.
    static void setSheetPresentationStyle(Orvex::ViewController&);

private:
    // In the Messages extension: the toolkit holds a transitioning delegate weakly.
    Orvex::RefPtr<KPIMessageFixTransitioningDelegate> m_transitioningDelegate;
};
