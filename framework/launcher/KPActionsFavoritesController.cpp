/*
 * Runs a screen with a radial menu of favourite actions, two corner buttons that choose the menu's
 * side, and a notice shown when there are no favourites. Alignment and data source may be set
 * before the view loads: they are stored, and viewDidLoad applies them to the views it builds. A
 * tap in the menu goes through radialMenuViewTapped, which either queues the tapped favourite on
 * the shared performer or closes the screen. Touches handed to the controller are passed on to the
 * menu, and performEnded refreshes it.
 */
#include "launcher/KPActionsFavoritesController.h"

#include "engine/KPActionPerformer.h"
#include "engine/KPControllerRootView.h"
#include "services/KPScreenCalls.h"
#include "launcher/KPActionCellView.h"
#include "launcher/KPActionsFavoritesView.h"
#include "launcher/KPFavoritesDataSource.h"
#include "launcher/KPFavoritesDataSourceResult.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "runtime/ClassBuilder.h"
#include "services/KPBundleImage.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/SystemColors.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

namespace {

// Used both for the frame a button is made with and for its place in layout(), so the two agree.
constexpr double favoritesButtonSide = 44;

} // namespace

ORVEX_DEFINE_CLASS(KPActionsFavoritesController, b.conforms(KPActionPerformerDelegate::protocolName))

KPActionsFavoritesController::KPActionsFavoritesController()
{
    setTitle("Favorites");
}

KPActionsFavoritesController::~KPActionsFavoritesController() = default;

void KPActionsFavoritesController::loadView()
{
    // The root view gets a weak call to layout(), since the controller owns the view and a strong
    // one would keep both alive.
    setView(make<KPControllerRootView>(KPScreenCalls::weakCall(*this, &KPActionsFavoritesController::layout)));
}

void KPActionsFavoritesController::viewDidLoad()
{
    ViewController::viewDidLoad();
    view()->setBackgroundColor(Color::create(0, 0, 0, 0));
    m_warningView = make<View>();
    m_warningView->setCornerRadius(10);
    m_warningView->setBackgroundColor(Color::create(0, 0, 0, 0.6));
    auto warning = make<Label>();
    warning->setText("No Favorites");
    warning->setTextColor(SystemColors::white());
    warning->setTextAlignment(TextAlignment::Center);
    m_warningView->addSubview(warning);
    view()->addSubview(m_warningView);

    // The controller holds the buttons and the buttons hold these handlers, so a strong reference
    // here would form a cycle.
    WeakPtr<KPActionsFavoritesController> weakSelf(this);
    auto makeButton = [&](int64_t alignment) {
        auto button = make<Button>(Rect { {}, { favoritesButtonSide, favoritesButtonSide } });
        button->setTintColor(SystemColors::white());
        button->addTarget([weakSelf, alignment](Control&) {
            if (auto self = weakSelf.strongRef())
                self->setFavoritesAlignment(alignment);
        }, ControlEvent::TouchUpInside);
        view()->addSubview(button);
        return button;
    };
    // The numbers are the alignment values: 0 puts the menu on the left, 1 on the right. Both
    // buttons must exist before updateFavoritesButtons sets their images.
    m_btnFavoritesLeft = makeButton(0);
    m_btnFavoritesLeft->setAccessibilityIdentifier("favoritesLeft");
    m_btnFavoritesRight = makeButton(1);
    m_btnFavoritesRight->setAccessibilityIdentifier("favoritesRight");
    updateFavoritesButtons();

    // The menu is made and added last, so it lies above the notice and the buttons. Its presence
    // also tells layout() that the other views exist.
    m_favoritesView = make<KPActionsFavoritesView>();
    m_favoritesView->setAccessibilityIdentifier("favoritesMenu");
    m_favoritesView->setLeftAligned(m_favoritesAlignment == 0);
    view()->addSubview(m_favoritesView);
    m_favoritesView->setFavoritesDataSource(m_favoritesDataSource);
    if (RefPtr<Image> star = KPBundleImage::named("favorites-selected"))
        m_favoritesView->setAnchorImage(UIImageExtended::imageWithTintColor(*star, *SystemColors::white()));
    m_favoritesView->setDelegate(this);
    updateWarning();
}

void KPActionsFavoritesController::layout()
{
    // layout() can be called before viewDidLoad has built the views; the menu is the last of them,
    // so checking it covers all.
    if (!m_favoritesView)
        return;
    Size size = view()->bounds().size;
    m_btnFavoritesLeft->setFrame({ { 8, 8 }, { favoritesButtonSide, favoritesButtonSide } });
    // Eight points are left free at the edge: at a width of 320 the right button starts at 320 - 8
    // - 44 = 268.
    m_btnFavoritesRight->setFrame({ { size.width - 8 - favoritesButtonSide, 8 }, { favoritesButtonSide, favoritesButtonSide } });
    // Centred in the view: at 320 by 480 the notice starts at (60, 210).
    m_warningView->setFrame({ { (size.width - 200) / 2, (size.height - 60) / 2 }, { 200, 60 } });
    for (const auto& child : m_warningView->subviews())
        child->setFrame(m_warningView->bounds());
    KPActionsFavoritesView& menu = *m_favoritesView;
    // An expanded menu takes the full width and everything above the bottom guide. A collapsed one
    // is a square in the bottom corner on its aligned side, raised by the same guide.
    if (menu.expanded()) {
        menu.setFrame({ {}, { size.width, size.height - menu.bottomLayoutGuide() } });
    } else {
        double x = menu.leftAligned() ? 0 : size.width - KPRadialMenu::collapsedSide;
        menu.setFrame({ { x, size.height - KPRadialMenu::collapsedSide - menu.bottomLayoutGuide() },
            { KPRadialMenu::collapsedSide, KPRadialMenu::collapsedSide } });
    }
    menu.setNeedsLayout();
}

void KPActionsFavoritesController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    updateWarning();
}

void KPActionsFavoritesController::updateWarning()
{
    // A missing data source counts as having no favourites, so the notice shows.
    bool any = m_favoritesDataSource && !m_favoritesDataSource->getFavorites(false)->favorites().empty();
    if (m_warningView)
        m_warningView->setHidden(any);
}

void KPActionsFavoritesController::setFavoritesAlignment(int64_t alignment)
{
    m_favoritesAlignment = alignment;
    // Before the view is loaded the stored value is enough, and the buttons and menu do not exist
    // yet.
    if (!isViewLoaded())
        return;
    updateFavoritesButtons();
    // Any value other than 0 puts the menu on the right. The side must be set before layout(),
    // which reads it back to place the collapsed menu.
    m_favoritesView->setLeftAligned(alignment == 0);
    layout();
}

void KPActionsFavoritesController::setFavoritesDataSource(RefPtr<KPFavoritesDataSource> source)
{
    m_favoritesDataSource = std::move(source);
    if (m_favoritesView)
        m_favoritesView->setFavoritesDataSource(m_favoritesDataSource);
}

void KPActionsFavoritesController::updateFavoritesButtons()
{
    RefPtr<Image> star = KPBundleImage::named("favorites-selected");
    if (star)
        star = UIImageExtended::imageWithTintColor(*star, *SystemColors::white());
    // The star marks the chosen side and is taken off the other. A value other than 0 or 1 leaves
    // both buttons as they were.
    if (m_favoritesAlignment == 0) {
        m_btnFavoritesLeft->setImage(star);
        m_btnFavoritesRight->setImage(nullptr);
    } else if (m_favoritesAlignment == 1) {
        m_btnFavoritesLeft->setImage(nullptr);
        m_btnFavoritesRight->setImage(star);
    }
}

void KPActionsFavoritesController::close()
{
    dismissViewController(true);
}

void KPActionsFavoritesController::radialMenuViewTapped(KPRadialMenu&, View& view, Point)
{
    // Only an action cell stands for a favourite; a tap reported for any other view closes the
    // screen.
    if (dynamic_cast<KPActionCellView*>(&view))
        performAction(m_favoritesView->favoriteForView(view));
    else
        close();
}

void KPActionsFavoritesController::performAction(const RefPtr<KPAction>& favorite)
{
    if (!favorite)
        return;
    if (m_hideAfterPerform) {
        // The action is queued from the dismissal's completion, once the screen is out of the way.
        // The strong reference keeps the controller alive until then, because it is still passed
        // to the performer.
        RefPtr<ViewController> self(this);
        dismissViewController(true, [self, favorite] {
            KPActionPerformer::actionPerformer()->queueAction(favorite, nullptr, self, nullptr);
        });
        return;
    }
    // Here the screen stays up, and the controller is passed for the last argument too, where the
    // dismissing path gives null.
    KPActionPerformer::actionPerformer()->queueAction(favorite, nullptr, RefPtr<Object>(this), RefPtr<Object>(this));
}

void KPActionsFavoritesController::performEnded(KPRuntimeActionContext*, int64_t)
{
    WeakPtr<KPActionsFavoritesController> weakSelf(this);
    // The refresh runs in a later turn of the main loop, not inside the performer's call. The
    // controller may be gone by then, so it is held weakly and checked again.
    RunLoop::main().post([weakSelf] {
        if (auto self = weakSelf.strongRef(); self && self->m_favoritesView)
            self->m_favoritesView->refresh();
    });
}

// This and the three methods below let an outside caller drive the menu with a touch that began
// elsewhere. Points are passed on unchanged, and touches are dropped while there is no menu.
void KPActionsFavoritesController::touchesBeganWithPoint(Point point)
{
    if (m_favoritesView)
        m_favoritesView->touchesBeganWithPoint(point);
}

void KPActionsFavoritesController::touchesMovedWithPoint(Point point)
{
    if (m_favoritesView)
        m_favoritesView->touchesMovedWithPoint(point);
}

void KPActionsFavoritesController::touchesEndedWithPoint(Point point)
{
    if (m_favoritesView)
        m_favoritesView->touchesEndedWithPoint(point);
}

void KPActionsFavoritesController::touchesCancelled()
{
    if (m_favoritesView)
        m_favoritesView->touchesCancelled();
}
