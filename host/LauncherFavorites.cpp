/*
 * Floats two buttons over the launcher grid and leaves other touches to the views beneath. The
 * constructor builds both buttons; layoutSubviews places them from the current bounds, and hitTest
 * reads those frames to decide which touches to keep. The star goes through openFavoritesMenu,
 * which makes a new menu for each call, while the other button shows its screen directly.
 */
#include "LauncherFavorites.h"

#include "launcher/KPActionsFavoritesController.h"
#include "launcher/KPActionsFavoritesView.h"
#include "launcher/KPFavoritesDataSource.h"
#include "launcher/KPFavoritesViewController.h"
#include "runtime/ClassBuilder.h"
#include "services/KPBundleImage.h"
#include "ui/Button.h"
#include "ui/SystemColors.h"
#include "ui/ViewController.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(LauncherFavoritesOverlay)

namespace {

constexpr double overlayButtonSide = 44;

} // namespace

LauncherFavoritesOverlay::LauncherFavoritesOverlay(ViewController& screen)
    : m_screen(&screen)
{
    setBackgroundColor(Color::create(0, 0, 0, 0));
    setOpaque(false);
    m_menuButton = make<Button>(Rect { {}, { overlayButtonSide, overlayButtonSide } });
    m_menuButton->setAccessibilityIdentifier("favoritesMenuButton");
    m_menuButton->setAccessibilityLabel("Favorites Menu");
    // Without the image the button still shows as a tinted disc, since its background and corner
    // radius are set regardless.
    if (RefPtr<Image> star = KPBundleImage::named("favorites-selected"))
        m_menuButton->setImage(UIImageExtended::imageWithTintColor(*star, *SystemColors::blue()));
    m_menuButton->setBackgroundColor(SystemColors::blue()->withAlpha(0.15));
    m_menuButton->setCornerRadius(overlayButtonSide / 2);
    // The overlay owns the button and the button keeps this closure, so a strong reference here
    // would keep both alive for ever. A tap does nothing once the overlay or its screen has gone.
    WeakPtr<LauncherFavoritesOverlay> weakSelf(this);
    m_menuButton->addTarget([weakSelf](Control&) {
        auto self = weakSelf.strongRef();
        if (auto screen = self ? self->m_screen.strongRef() : nullptr)
            openFavoritesMenu(*screen);
    }, ControlEvent::TouchUpInside);
    addSubview(m_menuButton);
    m_screenButton = make<Button>(Rect { {}, { 100, overlayButtonSide } });
    m_screenButton->setAccessibilityIdentifier("favoritesScreenButton");
    m_screenButton->setTitle("Favorites");
    m_screenButton->addTarget([](Control&) { KPFavoritesViewController::show(); }, ControlEvent::TouchUpInside);
    addSubview(m_screenButton);
}

LauncherFavoritesOverlay::~LauncherFavoritesOverlay() = default;

RefPtr<KPActionsFavoritesController> LauncherFavoritesOverlay::openFavoritesMenu(ViewController& over)
{
    auto menu = make<KPActionsFavoritesController>();
    menu->setFavoritesDataSource(KPFavoritesDataSource::favoritesDataSource());
    menu->setHideAfterPerform(true);
    menu->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    // A refused presentation returns null, so a caller has to check the result before using the
    // menu.
    if (!over.presentViewController(menu, false))
        return nullptr;
    // Pending layout runs at once, so the favorites view is expanded after that pass; the expanded
    // state then gets a pass of its own.
    menu->view()->layoutIfNeeded();
    menu->favoritesView()->setExpanded(true);
    menu->view()->setNeedsLayout();
    return menu;
}

RefPtr<View> LauncherFavoritesOverlay::hitTest(Point point)
{
    for (const auto& button : { m_menuButton, m_screenButton }) {
        Rect frame = button->frame();
        // The far edges are excluded: in an overlay 400 by 600 the star takes x from 8 up to but
        // not including 52, and y from 548 up to 592.
        if (point.x >= frame.origin.x && point.y >= frame.origin.y && point.x < frame.origin.x + frame.size.width
            && point.y < frame.origin.y + frame.size.height)
            return button->hitTest(button->convertPointFromView(point, this));
    }
    return nullptr;
}

void LauncherFavoritesOverlay::layoutSubviews()
{
    Size size = bounds().size;
    m_menuButton->setFrame({ { 8, size.height - overlayButtonSide - 8 }, { overlayButtonSide, overlayButtonSide } });
    // 108 is the button's width of 100 plus a margin of 8, so at width 400 it spans 292 to 392.
    m_screenButton->setFrame({ { size.width - 108, size.height - overlayButtonSide - 8 }, { 100, overlayButtonSide } });
}
