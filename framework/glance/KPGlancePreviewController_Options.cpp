/*
 * Builds the controls of the popover in code and passes their changes on to the preview that
 * opened it. The two switches write to the shared settings and then notify the preview, which
 * reads them back; size and zoom go straight to the preview and are not stored. The segments are
 * built once, when the view loads, while the state of the controls is refreshed at each
 * appearance. Every handler copes with a missing preview, in which case the zoom buttons are
 * disabled.
 */
#include "glance/KPGlancePreviewController_Options.h"

#include "engine/KPControllerRootView.h"
#include "engine/KPUtilityStoryboard.h"
#include "glance/KPGlance.h"
#include "glance/KPGlancePreviewController.h"
#include "model/KPAction.h"
#include "model/KPSettings.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "services/KPScreenCalls.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/SegmentedControl.h"
#include "ui/Switch.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPGlancePreviewController_Options)

KPGlancePreviewController_Options::KPGlancePreviewController_Options() = default;
KPGlancePreviewController_Options::~KPGlancePreviewController_Options() = default;

RefPtr<KPGlancePreviewController_Options> KPGlancePreviewController_Options::newInstance(KPGlancePreviewController& preview)
{
    auto options = KPUtilityStoryboard::instantiate<KPGlancePreviewController_Options>();
    // A counted reference, so the preview stays alive as long as the popover holds it. It has to
    // be set before the view loads, because viewDidLoad reads the action through it.
    options->m_preview = RefPtr<KPGlancePreviewController>(&preview);
    return options;
}

static RefPtr<Button> zoomButton(const char* title, const char* identifier)
{
    auto button = make<Button>();
    button->setTitle(title);
    button->setAccessibilityIdentifier(identifier);
    return button;
}

void KPGlancePreviewController_Options::loadView()
{
    auto root = make<KPControllerRootView>(KPScreenCalls::weakCall(*this, &KPGlancePreviewController_Options::layout));
    m_boundsLabel = make<Label>();
    m_boundsLabel->setText("Show Bounds");
    m_wallpaperLabel = make<Label>();
    m_wallpaperLabel->setText("Show Wallpaper");
    m_showBounds = make<Switch>();
    m_showBounds->setAccessibilityIdentifier("chkShowBounds");
    m_showBounds->addTarget(KPScreenCalls::controlAction(*this, &KPGlancePreviewController_Options::showBoundsChanged), ControlEvent::ValueChanged);
    m_showWallpaper = make<Switch>();
    m_showWallpaper->setAccessibilityIdentifier("chkShowWallpaper");
    m_showWallpaper->addTarget(KPScreenCalls::controlAction(*this, &KPGlancePreviewController_Options::showWallpaperChanged), ControlEvent::ValueChanged);
    m_sizes = make<SegmentedControl>();
    m_sizes->setAccessibilityIdentifier("segActionIconSize");
    m_sizes->addTarget(KPScreenCalls::controlAction(*this, &KPGlancePreviewController_Options::actionIconSizeChanged), ControlEvent::ValueChanged);
    m_zoomIn = zoomButton("Zoom In", "btnZoomIn");
    m_zoomIn->addTarget(KPScreenCalls::controlAction(*this, &KPGlancePreviewController_Options::doZoomIn), ControlEvent::TouchUpInside);
    m_zoomOut = zoomButton("Zoom Out", "btnZoomOut");
    m_zoomOut->addTarget(KPScreenCalls::controlAction(*this, &KPGlancePreviewController_Options::doZoomOut), ControlEvent::TouchUpInside);
    m_zoomToActualSize = zoomButton("Actual Size", "btnZoomToActualSize");
    m_zoomToActualSize->addTarget(
        KPScreenCalls::controlAction(*this, &KPGlancePreviewController_Options::doZoomToActualSize), ControlEvent::TouchUpInside);
    // The parts have different types, so the list holds them as plain View pointers, and each is
    // wrapped in a counted reference again for addSubview. The members keep their own references,
    // which layout and the accessors use.
    for (View* part : std::initializer_list<View*> { m_boundsLabel.get(), m_showBounds.get(), m_wallpaperLabel.get(), m_showWallpaper.get(),
             m_sizes.get(), m_zoomIn.get(), m_zoomOut.get(), m_zoomToActualSize.get() })
        root->addSubview(RefPtr<View>(part));
    setView(root);
}

void KPGlancePreviewController_Options::layout()
{
    double width = view()->bounds().size.width;
    double inset = 16;
    // At a width of 320 the label runs from 16 to 244 and its switch from 253 to 304, leaving a
    // gap of 9 between them.
    m_boundsLabel->setFrame({ { inset, 12 }, { width - 2 * inset - 60, 31 } });
    m_showBounds->setFrame({ { width - inset - 51, 12 }, { 51, 31 } });
    m_wallpaperLabel->setFrame({ { inset, 55 }, { width - 2 * inset - 60, 31 } });
    m_showWallpaper->setFrame({ { width - inset - 51, 55 }, { 51, 31 } });
    m_sizes->setFrame({ { inset, 100 }, { width - 2 * inset, 32 } });
    // The three buttons share the width between the insets without gaps: at 320 each is 96 wide,
    // starting at 16, 112 and 208. They end at 194, within the 235 points of height the preview
    // asks for.
    double third = (width - 2 * inset) / 3;
    m_zoomIn->setFrame({ { inset, 150 }, { third, 44 } });
    m_zoomOut->setFrame({ { inset + third, 150 }, { third, 44 } });
    m_zoomToActualSize->setFrame({ { inset + 2 * third, 150 }, { third, 44 } });
}

void KPGlancePreviewController_Options::viewDidLoad()
{
    // Each title is inserted at the current count, that is, at the end. Small, Big and Wide thus
    // get positions 0, 1 and 2, which must agree with actionIconSizeMapping.
    m_sizes->removeAllSegments();
    for (const char* title : { "Small", "Big", "Wide" })
        m_sizes->insertSegmentWithTitle(title, m_sizes->numberOfSegments());
    RefPtr<KPAction> action = m_preview ? m_preview->action() : nullptr;
    if (action) {
        uint32_t columns = action->customActionIconSizeCols();
        uint32_t rows = action->customActionIconSizeRows();
        // The custom segment lands at position 3. An action of 3 columns and 2 rows gets "3x2"
        // even while its current size is another one, so the custom size can be previewed too; an
        // action of 1 by 1 gets the segment only if its size is 8.
        if (action->actionIconSize() == 8 || columns >= 2 || rows >= 2)
            m_sizes->insertSegmentWithTitle(format("%dx%d", { Value(int64_t(columns)), Value(int64_t(rows)) }), m_sizes->numberOfSegments());
    }
}

void KPGlancePreviewController_Options::viewWillAppear(bool)
{
    // Makes sure that loadView has created the controls used below.
    view();
    KPSettings& settings = KPSettings::getInstance();
    m_showBounds->setOn(settings.glancePreviewShowBounds());
    m_showWallpaper->setOn(settings.glancePreviewShowWallpaper());
    // Without a wallpaper the switch is disabled but still shows the stored setting.
    m_showWallpaper->setEnabled(!settings.wallpaper().isEmpty());
    if (m_preview) {
        auto found = KPGlancePreviewController::actionIconSizeMapping().find(m_preview->actionIconSize());
        // A size that is not in the mapping selects no segment.
        int64_t segment = found == KPGlancePreviewController::actionIconSizeMapping().end() ? -1 : found->second;
        // Size 8 maps to position 3, which is missing when viewDidLoad added no custom segment;
        // the selection is then cleared instead of pointing past the end. The cast keeps the
        // comparison signed, so -1 stays below the count.
        m_sizes->setSelectedSegmentIndex(segment < int64_t(m_sizes->numberOfSegments()) ? segment : -1);
    }
    updateButtons();
}

Switch& KPGlancePreviewController_Options::chkShowBounds()
{
    view();
    return *m_showBounds;
}

Switch& KPGlancePreviewController_Options::chkShowWallpaper()
{
    view();
    return *m_showWallpaper;
}

SegmentedControl& KPGlancePreviewController_Options::segActionIconSize()
{
    view();
    return *m_sizes;
}

Button& KPGlancePreviewController_Options::btnZoomIn()
{
    view();
    return *m_zoomIn;
}

Button& KPGlancePreviewController_Options::btnZoomOut()
{
    view();
    return *m_zoomOut;
}

Button& KPGlancePreviewController_Options::btnZoomToActualSize()
{
    view();
    return *m_zoomToActualSize;
}

void KPGlancePreviewController_Options::updateButtons()
{
    // Actual Size shares the condition of Zoom Out, since both have something to do exactly when
    // the zoom is above its minimum. The button accessors load the view if needed, so this may be
    // called before the popover is shown.
    bool zoomIn = m_preview && m_preview->canZoomIn();
    bool zoomOut = m_preview && m_preview->canZoomOut();
    btnZoomIn().setEnabled(zoomIn);
    btnZoomOut().setEnabled(zoomOut);
    btnZoomToActualSize().setEnabled(zoomOut);
}

int64_t KPGlancePreviewController_Options::selectedActionIconSize() const
{
    // Before the view is loaded there is no control, which counts as no selection. The mapping is
    // keyed by size, so the position is searched among its values: segment 2 gives size 4, and -1
    // matches nothing and gives 0.
    int64_t segment = m_sizes ? m_sizes->selectedSegmentIndex() : -1;
    for (const auto& [size, index] : KPGlancePreviewController::actionIconSizeMapping()) {
        if (index == segment)
            return size;
    }
    return 0;
}

void KPGlancePreviewController_Options::showBoundsChanged()
{
    // Stored before the preview is told, because its redraw takes the value from the settings and
    // not from this switch.
    KPSettings::getInstance().setGlancePreviewShowBounds(m_showBounds->isOn());
    if (m_preview)
        m_preview->showBordersChanged();
}

void KPGlancePreviewController_Options::showWallpaperChanged()
{
    // The same order matters here: the preview decides from the stored setting whether to load or
    // remove the wallpaper.
    KPSettings::getInstance().setGlancePreviewShowWallpaper(m_showWallpaper->isOn());
    if (m_preview)
        m_preview->showWallpaperChanged();
}

void KPGlancePreviewController_Options::actionIconSizeChanged()
{
    if (!m_preview)
        return;
    // The setter merely stores the size; the call after it redraws the tile and lays it out, so
    // the two belong together in this order.
    m_preview->setActionIconSize(selectedActionIconSize());
    m_preview->actionIconSizeChanged();
}

void KPGlancePreviewController_Options::doZoomIn()
{
    if (m_preview)
        m_preview->zoomIn();
    // A step can reach a limit: going from 18 to 20 disables Zoom In and leaves the other two
    // enabled.
    updateButtons();
}

void KPGlancePreviewController_Options::doZoomOut()
{
    if (m_preview)
        m_preview->zoomOut();
    updateButtons();
}

void KPGlancePreviewController_Options::doZoomToActualSize()
{
    if (m_preview)
        m_preview->zoomToActualSize();
    // Back at 10, Zoom Out and Actual Size become disabled and Zoom In is available.
    updateButtons();
}
