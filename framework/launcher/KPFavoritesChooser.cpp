#include "launcher/KPFavoritesChooser.h"

#include "core/InstalledInstance.h"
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

RefPtr<ViewController> KPFavoritesChooser::present(const RefPtr<ViewController>&, std::shared_ptr<KPFavoritesChooserDelegate>)
{
    return nullptr;
}
