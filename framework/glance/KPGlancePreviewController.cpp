/*
 * Shows one action tile with its glance over a background colour or wallpaper, and redraws it when
 * the options popover reports a change. The border, wallpaper and colour choices are read from the
 * settings at each refresh, while tile size and zoom live in the controller. Two steps share the
 * drawing: updateActionCellView fills the tile with content, and layout gives it bounds and
 * centre, so a change of size or zoom goes through both. The action supplies the tile size when
 * the screen appears, so a glance set later keeps the size already in use.
 */
#include "glance/KPGlancePreviewController.h"

#include "engine/KPControllerRootView.h"
#include "glance/KPGlance.h"
#include "glance/KPGlancePreviewController_Options.h"
#include "launcher/KPActionCellViewV2.h"
#include "launcher/KPWallpaperDataSource.h"
#include "model/KPAction.h"
#include "model/KPSettings.h"
#include "runtime/ClassBuilder.h"
#include "services/KPOrvexSupport.h"
#include "services/KPScreenCalls.h"
#include "ui/BarButtonItem.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/ViewAnimation.h"
#include "utilities/UIColorExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPGlancePreviewController)

KPGlancePreviewController::KPGlancePreviewController() = default;
KPGlancePreviewController::~KPGlancePreviewController() = default;

RefPtr<KPGlancePreviewController> KPGlancePreviewController::newInstance()
{
    return make<KPGlancePreviewController>();
}

const std::map<int64_t, int64_t>& KPGlancePreviewController::actionIconSizeMapping()
{
    // Keys are tile sizes, values are segment positions. The options popover searches in both
    // directions, so the positions must stay unique and follow the order in which it inserts its
    // segments.
    static const std::map<int64_t, int64_t> mapping { { 1, 0 }, { 2, 1 }, { 4, 2 }, { 8, 3 } };
    return mapping;
}

void KPGlancePreviewController::setGlance(const RefPtr<KPGlance>& glance)
{
    // A copy: a run may be building on the glance handed over.
    if (glance) {
        RefPtr<Object> copy = glance->clone();
        m_glance = RefPtr<KPGlance>(static_cast<KPGlance*>(copy.get()));
    } else {
        m_glance = nullptr;
    }
    // The glance names its action weakly; the screen keeps it while it shows its tile.
    m_action = m_glance ? m_glance->action() : nullptr;
    // Before the view is loaded there is no tile to fill; viewWillAppear does it then.
    if (isViewLoaded())
        updateActionCellView();
}

KPActionCellViewV2& KPGlancePreviewController::tileView()
{
    // Asking for the view makes loadView run if it has not yet, which creates m_tile before it is
    // dereferenced.
    view();
    return *m_tile;
}

void KPGlancePreviewController::loadView()
{
    // No method here calls layout directly; it is handed to the root view, and the others request
    // it with setNeedsLayout.
    auto root = make<KPControllerRootView>(KPScreenCalls::weakCall(*this, &KPGlancePreviewController::layout));
    root->setOpaque(true);
    m_tile = make<KPActionCellViewV2>();
    root->addSubview(m_tile);
    setView(root);
}

void KPGlancePreviewController::viewDidLoad()
{
    // Until the view is loaded setScale merely stores its value, so a zoom chosen earlier is
    // replaced by 1.0 here.
    m_scale = minimumScale;
    setTitle("Glance Preview");
    m_optionsButton = BarButtonItem::withTitle("Options", BarButtonItem::Style::Plain, KPScreenCalls::senderAction(*this, &KPGlancePreviewController::showOptions));
    m_optionsButton->setAccessibilityIdentifier("btnOptions");
    navigationItem().setRightBarButtonItems({ m_optionsButton });
}

void KPGlancePreviewController::viewWillAppear(bool)
{
    // Read from the action at each appearance, which drops a size picked in the popover before.
    m_actionIconSize = m_action ? m_action->actionIconSize() : KPActionCellViewV2::Small;
    updateBackgroundColor();
    if (auto navigation = navigationController())
        navigation->setToolbarHidden(false);
    // This also refills the tile, whose text colour can depend on the view's background, so
    // updateBackgroundColor has to come first.
    showWallpaperChanged();
}

void KPGlancePreviewController::traitCollectionDidChange(InterfaceStyle)
{
    updateBackgroundColor();
    updateActionCellView();
}

bool KPGlancePreviewController::isDarkMode()
{
    return Appearance::currentInterfaceStyle() == InterfaceStyle::Dark && KPSettings::getInstance().automaticDarkMode();
}

void KPGlancePreviewController::updateBackgroundColor()
{
    RefPtr<Color> background = KPSettings::getInstance().backgroundColor();
    if (!background)
        background = Color::create(1, 1, 1, 1);
    // Dark mode replaces plain white alone, with white at half opacity; any other chosen colour
    // stays as it is.
    if (isDarkMode() && UIColorExtended::rgbHex(*background) == 0xFFFFFF)
        background = Color::create(1, 1, 1, 0.5);
    view()->setBackgroundColor(background);
}

void KPGlancePreviewController::showWallpaperChanged()
{
    KPSettings& settings = KPSettings::getInstance();
    RefPtr<Image> wallpaper;
    // The image stays null when the setting is off or the data source has none for the file; both
    // cases remove an existing wallpaper view below.
    if (settings.glancePreviewShowWallpaper())
        wallpaper = KPWallpaperDataSource::wallpaperDataSource()->wallpaperForFile(settings.wallpaper(), settings.blurWallpaper());
    if (wallpaper) {
        if (!m_wallpaperView) {
            m_wallpaperView = make<ImageView>();
            m_wallpaperView->setContentMode(ContentMode::ScaleAspectFill);
            m_wallpaperView->setClipsToBounds(true);
            // Index 0 puts the wallpaper behind the tile, which loadView has already added.
            view()->insertSubview(m_wallpaperView, 0);
        }
        m_wallpaperView->setImage(wallpaper);
    } else if (m_wallpaperView) {
        m_wallpaperView->removeFromSuperview();
        m_wallpaperView = nullptr;
    }
    // Runs after m_wallpaperView is created or dropped, because the choice of text colour tests
    // that pointer.
    updateActionCellView();
    view()->setNeedsLayout();
}

void KPGlancePreviewController::updateActionCellView()
{
    if (!m_tile)
        return;
    KPSettings& settings = KPSettings::getInstance();
    m_tile->reset();
    m_tile->setShowGlanceBorders(settings.glancePreviewShowBounds());
    RefPtr<Color> text;
    // The text colour follows what lies nearest behind the text: the glance's own background if
    // its code is not 0, then the wallpaper, then the screen's background colour.
    if (m_glance && m_glance->backgroundColor() != 0)
        text = UIColorExtended::textColor(KPGlanceObject::color(m_glance->backgroundColor()).get());
    else if (m_wallpaperView)
        text = KPOrvexSupport::orvexSupport()->actionViewTextColor();
    else
        text = UIColorExtended::textColor(view()->backgroundColor().get());
    KPActionCellViewV2::Preparation preparation;
    preparation.action = m_action;
    preparation.glance = m_glance;
    preparation.textColor = text;
    preparation.actionIconSize = m_actionIconSize;
    preparation.actionDecorationStyle = settings.actionDecorationStyle();
    m_tile->prepareForAction(preparation);
    m_tile->setTransform(AffineTransform::scale(floatScale(), floatScale()));
    m_tile->setNeedsDisplay();
}

double KPGlancePreviewController::unitSize() const
{
    // The zoom takes no part in this value; layout applies it through the transform. A cell width
    // of 0 falls back to the width of a freshly made tile.
    Size cell = KPOrvexSupport::orvexSupport()->actionIconSize(false);
    double side = cell.width > 0 ? cell.width : KPActionCellViewV2().bounds().size.width;
    return side;
}

void KPGlancePreviewController::layout()
{
    Rect bounds = view()->bounds();
    if (m_wallpaperView)
        m_wallpaperView->setFrame(bounds);
    if (!m_tile)
        return;
    // The span counts grid cells, with 1 by 1 as the custom size when there is no action. For a
    // unit of 80, a span of 2 by 1 gives bounds of 160 by 80, which a zoom of 1.5 shows as 240 by
    // 120.
    Size span = KPActionCellViewV2::spanForIconSize(m_actionIconSize, m_action ? m_action->customActionIconSizeCols() : 1,
        m_action ? m_action->customActionIconSizeRows() : 1);
    double unit = unitSize();
    // The tile draws at its own size; the zoom enlarges it.
    m_tile->setBounds({ {}, { unit * span.width, unit * span.height } });
    m_tile->setCenter({ bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2 });
    m_tile->setTransform(AffineTransform::scale(floatScale(), floatScale()));
    m_tile->setNeedsLayout();
    m_tile->setNeedsDisplay();
}

void KPGlancePreviewController::setScale(int32_t scale)
{
    // Steps past the limits are ignored, not clamped: zooming in at 20 asks for 22 and leaves 20.
    if (scale < minimumScale || scale > maximumScale || scale == m_scale)
        return;
    m_scale = scale;
    if (!isViewLoaded())
        return;
    // Forcing the layout inside the block lets the new geometry take part in the animation instead
    // of being applied after it.
    ViewAnimation::animate(0.25, [this] {
        updateActionCellView();
        view()->setNeedsLayout();
        view()->layoutIfNeeded();
        view()->setNeedsDisplay();
    });
}

void KPGlancePreviewController::showBordersChanged()
{
    updateActionCellView();
    view()->setNeedsDisplay();
}

void KPGlancePreviewController::actionIconSizeChanged()
{
    // The caller stores the new size with setActionIconSize beforehand. The refill passes it to
    // the tile, and the layout pass turns it into a new span.
    updateActionCellView();
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
    view()->setNeedsDisplay();
    tileView().setNeedsLayout();
    tileView().setNeedsDisplay();
}

void KPGlancePreviewController::showOptions()
{
    auto options = KPGlancePreviewController_Options::newInstance(*this);
    options->setModalPresentationStyle(ModalPresentationStyle::Popover);
    options->setPreferredContentSize({ 320, 235 });
    // The popover controller is requested after the style is set to Popover and is configured
    // before the presentation starts.
    if (auto* popover = options->popoverPresentationController()) {
        popover->setBarButtonItem(m_optionsButton);
        popover->setDelegate(this);
    }
    presentViewController(options, true);
}

std::optional<ModalPresentationStyle> KPGlancePreviewController::adaptivePresentationStyleForPresentationController(PopoverPresentationController&)
{
    // None keeps the popover a popover on narrow screens, where it would otherwise adapt to a
    // full-screen presentation.
    return ModalPresentationStyle::None;
}
