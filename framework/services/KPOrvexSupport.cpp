/*
 * Holds the process's installed host support and the base answers that stand until a subclass
 * overrides them. Callers fetch the instance through the static accessor and then ask its virtual
 * hooks. Some base methods build on other hooks, so an override reaches further than itself: a new
 * root changes the topmost screen, and a new orientation changes the landscape answer.
 */
#include "services/KPOrvexSupport.h"

#include "core/InstalledInstance.h"
#include "image/Image.h"
#include "runtime/ClassBuilder.h"
#include "services/KPLocationManager.h"
#include "ui/DeviceProfile.h"
#include "ui/Presenter.h"
#include "ui/View.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPOrvexSupport)

namespace {

// Being constant-initialized, it is ready before any dynamic initializer runs.
constinit InstalledInstance<KPOrvexSupport, KPOrvexSupport> s_support;

} // namespace

RefPtr<KPOrvexSupport> KPOrvexSupport::orvexSupport()
{
    return s_support.get();
}

void KPOrvexSupport::setOrvexSupport(RefPtr<KPOrvexSupport> support)
{
    s_support.install(std::move(support));
}

String KPOrvexSupport::projectTypeName(int64_t projectType)
{
    switch (projectType) {
    case KPProjectTypeApp:
        return "Orvex App";
    case KPProjectTypeWidget:
        return "Orvex Widget";
    case KPProjectTypeActionExtension:
        return "Orvex Extension";
    case KPProjectTypeMessagesExtension:
        return "iMessage Extension";
    // The Intents extension (4) ends up here too.
    default:
        return {};
    }
}

RefPtr<ViewController> KPOrvexSupport::rootViewController() const
{
    return Presenter::current()->rootViewController();
}

RefPtr<ViewController> KPOrvexSupport::topmostPresentedViewController() const
{
    return ViewController::topmostPresented(rootViewController());
}

RefPtr<View> KPOrvexSupport::keyWindow() const
{
    return nullptr;
}

int64_t KPOrvexSupport::interfaceOrientation() const
{
    Size screen = DeviceProfile::current().screenSize;
    // The comparison is strict: 768 by 1024 gives 1, 1024 by 768 gives 3, and a square screen also
    // gives 3.
    return screen.width < screen.height ? 1 : 3;
}

bool KPOrvexSupport::isInterfaceOrientationLandscape() const
{
    int64_t orientation = interfaceOrientation();
    // The base answers 1 or 3; 4 can come from an override.
    return orientation == 3 || orientation == 4;
}

RefPtr<Color> KPOrvexSupport::defaultTintColor() const
{
    // The platform's system blue.
    return Color::create(0.0, 122.0 / 255.0, 1.0);
}

RefPtr<Color> KPOrvexSupport::actionViewTextColor() const
{
    return Color::create(0, 0, 0);
}

RefPtr<Image> KPOrvexSupport::iconForTask(const KPTask&) const
{
    return nullptr;
}

void KPOrvexSupport::allActionsRemoved()
{
    // An override that does not call this base has to stop the region monitoring itself.
    KPLocationManager::locationManager()->stopMonitoringRegionForAllActions();
}
