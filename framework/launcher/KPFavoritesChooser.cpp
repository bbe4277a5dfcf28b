/*
 * Opens the favorites chooser over a parent screen through a replaceable instance. The short form
 * of present forwards to the full one, which builds a navigation controller around the chooser,
 * hands it the options and the delegate, and only then presents it.
 */
#include "launcher/KPFavoritesChooser.h"

#include "core/InstalledInstance.h"
#include "launcher/KPFavoritesChooserScreen.h"
#include "ui/NavigationController.h"
#include "ui/ViewController.h"

using namespace Orvex;

namespace {

constinit InstalledInstance<KPFavoritesChooser, KPFavoritesChooser> installedChooser;

} // namespace

RefPtr<KPFavoritesChooser> KPFavoritesChooser::chooser()
{
    return installedChooser.get();
}

void KPFavoritesChooser::setChooser(RefPtr<KPFavoritesChooser> chooser)
{
    installedChooser.install(std::move(chooser));
}

RefPtr<ViewController> KPFavoritesChooser::present(const RefPtr<ViewController>& parent, std::shared_ptr<KPFavoritesChooserDelegate> delegate)
{
    // Calls the virtual overload, so a subclass that overrides only the full form receives these
    // calls too.
    return present(parent, std::move(delegate), {});
}

RefPtr<ViewController> KPFavoritesChooser::present(
    const RefPtr<ViewController>& parent, std::shared_ptr<KPFavoritesChooserDelegate> delegate, const KPFavoritesChooserOptions& options)
{
    if (!parent)
        return nullptr;
    auto navigation = KPFavoritesChooserScreen::newInstance(options.utis);
    // Everything is set before presenting, because the first appearance filters the lists through
    // the delegate and keeps the result.
    auto* screen = KPFavoritesChooserScreen::chooserIn(*navigation);
    screen->setPreviewAvailable(options.previewAvailable);
    screen->setUserInfo(options.userInfo);
    screen->setAllowActionPerformerPerformAction(options.allowActionPerformerPerformAction);
    screen->setInExtension(options.inExtension);
    screen->setFavoritesChooserDelegate(std::move(delegate));
    if (options.presentationStyle)
        navigation->setModalPresentationStyle(*options.presentationStyle);
    if (options.transitioningDelegate)
        navigation->setTransitioningDelegate(options.transitioningDelegate);
    if (!parent->presentViewController(navigation, true))
        return nullptr;
    return navigation;
}
