/*
 * Shows one colour page at a time under a segmented control and keeps the colour the pages share.
 * A segment change swaps the child screen inside m_hostView and hands it m_color. An edit comes
 * back through colorChooserColorChanged, which tells the owner, stores the colour and passes it
 * down to the page again; the slider and palette pages stop there because they already hold it.
 * The controls exist only after loadView, so the accessors and addColorChooser call view() first.
 */
#include "viewers/KPColorChooserHost.h"

#include "viewers/KPColorChooser_ColorPalette.h"
#include "viewers/KPColorChooser_ColorSliders.h"
#include "viewers/KPColorChooser_Swatches.h"
#include "engine/KPControllerRootView.h"
#include "model/KPSettings.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"
#include "services/KPScreenCalls.h"
#include "ui/Appearance.h"
#include "ui/SegmentedControl.h"
#include "ui/Storyboard.h"
#include "ui/SystemColors.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPColorChooserHost)

RefPtr<KPColorChooserHost> KPColorChooserHost::newInstance()
{
    RefPtr<Storyboard> storyboard = Storyboard::named("Main");
    // The storyboard learns the screen on first use; the cast below relies on this identifier
    // standing for this class.
    if (!storyboard->hasScreen(screenIdentifier))
        storyboard->registerScreen(screenIdentifier, [] { return make<KPColorChooserHost>(); });
    RefPtr<ViewController> screen = storyboard->instantiateViewControllerWithIdentifier(screenIdentifier);
    return RefPtr<KPColorChooserHost>(static_cast<KPColorChooserHost*>(screen.get()));
}

KPColorChooserHost::KPColorChooserHost() = default;
KPColorChooserHost::~KPColorChooserHost() = default;

KPColorChooser* KPColorChooserHost::chooserOf(ViewController* page)
{
    // A cross-cast between two unrelated bases, hence dynamic_cast: null for a null page or a
    // screen that is no chooser.
    return dynamic_cast<KPColorChooser*>(page);
}

void KPColorChooserHost::loadView()
{
    auto screen = make<KPControllerRootView>(KPScreenCalls::weakCall(*this, &KPColorChooserHost::layout));
    screen->setBackgroundColor(SystemColors::systemBackground(Appearance::currentInterfaceStyle()));
    m_segments = make<SegmentedControl>();
    m_segments->setAccessibilityIdentifier("segColorChooser");
    m_segments->addTarget(KPScreenCalls::controlAction(*this, &KPColorChooserHost::colorChooserChanged), ControlEvent::ValueChanged);
    m_hostView = make<View>();
    m_hostView->setAccessibilityIdentifier("hostView");
    screen->addSubview(m_segments);
    screen->addSubview(m_hostView);
    setView(screen);
}

void KPColorChooserHost::viewDidLoad()
{
    ViewController::viewDidLoad();
    m_segments->removeAllSegments();
    addColorChooser(KPColorChooser_ColorSliders::newInstance(), "Sliders");
    addColorChooser(KPColorChooser_ColorPalette::newInstance(), "Palette");
    addColorChooser(KPColorChooser_Swatches::newInstanceWithColors(KPSettings::getInstance().recentColors()), "Recent");
    setCurrentColorChooser(m_colorChoosers.front());
}

void KPColorChooserHost::layout()
{
    Rect bounds = view()->bounds();
    double top = view()->safeAreaInsets().top + 8;
    // With a top inset of 20, top is 28: the segments span 28 to 57 and the pages start at 65, 8
    // points lower.
    m_segments->setFrame({ { 16, top }, { bounds.size.width - 32, 29 } });
    m_hostView->setFrame({ { 0, top + 37 }, { bounds.size.width, std::max(0.0, bounds.size.height - top - 37) } });
    if (m_current)
        m_current->view()->setFrame(m_hostView->bounds());
}

SegmentedControl& KPColorChooserHost::segColorChooser()
{
    view();
    return *m_segments;
}

View& KPColorChooserHost::hostView()
{
    view();
    return *m_hostView;
}

void KPColorChooserHost::addColorChooser(RefPtr<ViewController> page, const String& title)
{
    if (!page || !chooserOf(page.get()))
        return;
    // Loads the view so that m_segments exists. Segment and page are appended together, which
    // keeps a segment's index equal to its page's index in m_colorChoosers.
    view();
    m_colorChoosers.push_back(page);
    m_segments->insertSegmentWithTitle(title, m_segments->numberOfSegments());
}

void KPColorChooserHost::setCurrentColorChooser(RefPtr<ViewController> page)
{
    if (!page || page == m_current)
        return;
    if (m_current) {
        // The outgoing page loses its delegate first, so nothing it does while being removed
        // reaches the host.
        chooserOf(m_current.get())->setColorChooserDelegate(nullptr);
        m_current->view()->removeFromSuperview();
        m_current->removeFromParentViewController();
    }
    m_current = page;
    auto found = std::find(m_colorChoosers.begin(), m_colorChoosers.end(), page);
    // A page that was never added can still be shown; the selected segment then stays as it was.
    if (found != m_colorChoosers.end())
        m_segments->setSelectedSegmentIndex(found - m_colorChoosers.begin());
    addChildViewController(page);
    page->view()->setFrame(m_hostView->bounds());
    m_hostView->addSubview(page->view());
    m_hostView->setNeedsDisplay();
    m_hostView->setNeedsLayout();
    KPColorChooser* chooser = chooserOf(page.get());
    // The colour goes in before the delegate, so taking it over cannot count as an edit.
    chooser->setColor(m_color);
    chooser->setColorChooserDelegate(this);
}

void KPColorChooserHost::colorChooserChanged()
{
    int64_t index = m_segments->selectedSegmentIndex();
    // The index is signed and may name no segment, so both ends are checked before it is used.
    if (index >= 0 && static_cast<size_t>(index) < m_colorChoosers.size())
        setCurrentColorChooser(m_colorChoosers[index]);
}

void KPColorChooserHost::setColor(RefPtr<Color> color)
{
    // Equal colours, or null on both sides, end here; going from null to a colour or back still
    // reaches the page.
    if ((m_color && color && m_color->isEqual(*color)) || (!m_color && !color))
        return;
    m_color = color;
    if (m_current)
        chooserOf(m_current.get())->setColor(std::move(color));
}

void KPColorChooserHost::colorChooserColorChanged(KPColorChooser&, RefPtr<Color> color)
{
    // The owner hears first: color() read inside its callback still gives the previous colour,
    // unless the owner sets one itself.
    reportColorChanged(color);
    setColor(std::move(color));
}
