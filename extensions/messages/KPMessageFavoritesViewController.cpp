/*
 * Configures the favorites grid once its view loads, recolours it when the interface style
 * changes, and forwards taps to the messages controller. Loading and style changes share one
 * colour routine, which reads the current style itself instead of being passed one.
 */
#include "KPMessageFavoritesViewController.h"

#include "MessagesViewController.h"
#include "image/Image.h"
#include "model/KPAction.h"
#include "runtime/Array.h"
#include "launcher/KPActionsViewV2.h"
#include "launcher/KPFavoritesActionDataSource.h"
#include "runtime/ClassBuilder.h"
#include "ui/Appearance.h"
#include "ui/BlurView.h"
#include "ui/SystemColors.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPMessageFavoritesViewController)

KPMessageFavoritesViewController::KPMessageFavoritesViewController() = default;

KPMessageFavoritesViewController::~KPMessageFavoritesViewController() = default;

void KPMessageFavoritesViewController::viewDidLoad()
{
    // The lines below dereference the actions view and the source unchecked, so both must exist
    // once this call returns.
    KPFavoritesViewController::viewDidLoad();
    actionsView()->setUseDefaultItemSize(false);
    favoritesSource()->setShowAddFavoriteAction(true);
    favoritesSource()->setMaxCount(maxFavorites);
    updateAppearanceBoundColors();
}

void KPMessageFavoritesViewController::updateAppearanceBoundColors()
{
    // Public, so it may be called while there is no actions view; it then changes nothing.
    if (!actionsView())
        return;
    InterfaceStyle style = Appearance::currentInterfaceStyle();
    bool dark = style == InterfaceStyle::Dark;
    actionsView()->setTextColor(dark ? SystemColors::label(style) : Color::create(0, 0, 0, 1));
    actionsView()->setBackgroundColor(dark ? SystemColors::systemBackground(style) : Color::create(1, 1, 1, 1));
}

void KPMessageFavoritesViewController::traitCollectionDidChange(InterfaceStyle previous)
{
    KPFavoritesViewController::traitCollectionDidChange(previous);
    // A trait change that keeps the style, say Dark to Dark, skips the recolouring and the reload.
    if (previous == Appearance::currentInterfaceStyle())
        return;
    updateAppearanceBoundColors();
    reloadData();
}

RefPtr<BlurView> KPMessageFavoritesViewController::createPlaceHolderView()
{
    return make<BlurView>(BlurView::Style::Dark);
}

void KPMessageFavoritesViewController::actionsViewPerformAction(
    KPActionsView&, const RefPtr<KPAction>& action, const RefPtr<KPTasks>& workflow, const RefPtr<Dictionary>& arguments)
{
    // Without a messages controller the tap is dropped silently.
    if (MessagesViewController* controller = MessagesViewController::messagesViewController())
        controller->tapAction(action, workflow, arguments);
}
