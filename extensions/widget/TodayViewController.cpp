/*
 * Embeds the favorites grid as the widget's only content and ties the engine to the widget's time
 * on screen. Loading the view creates the grid and registers it with the scheduler; appearing sets
 * the URL handler, joins the data source's delegates and starts the engine, and disappearing
 * undoes these. The preferred height is computed from the laid-out grid, so the grid has to exist
 * and have its width before a measure means anything.
 */
#include "TodayViewController.h"

#include "../common/UpdatedActionFollower.h"
#include "WidgetOrvexSupport.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerScheduler.h"
#include "engine/KPTask.h"
#include "image/Image.h"
#include "launcher/KPActionsViewV2.h"
#include "launcher/KPFavoritesViewController.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "net/URL.h"
#include "notify/MemoryWarningMonitor.h"
#include "notify/NotificationCenter.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"
#include "services/KPAppDirectory.h"
#include "services/KPLocationManager.h"
#include "ui/Appearance.h"
#include "ui/CollectionViewLayout.h"
#include "ui/SystemColors.h"
#include <algorithm>

using namespace Orvex;

namespace {

constexpr double minimumExpandedHeight = 184;
constexpr double contentMargin = 16;

// Set when a view loads and cleared by the destructor; it does not keep the controller alive.
TodayViewController* theController = nullptr;

// The embedded grid always fills the widget.
class WidgetView final : public View {
    ORVEX_OBJECT(WidgetView, View)
public:
    void layoutSubviews() override
    {
        View::layoutSubviews();
        for (const auto& child : subviews())
            child->setFrame(bounds());
    }
};

} // namespace

ORVEX_DEFINE_CLASS(WidgetView)
ORVEX_DEFINE_CLASS(TodayViewController)

TodayViewController::TodayViewController() = default;

TodayViewController::~TodayViewController()
{
    // A controller that has since been replaced by another must not clear the newer one's entry.
    if (theController == this)
        theController = nullptr;
}

TodayViewController* TodayViewController::todayViewController()
{
    return theController;
}

void TodayViewController::loadView()
{
    setView(make<WidgetView>());
}

void TodayViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    // Installed before the grid is made, so that links opened from here on already go through the
    // widget's own support.
    KPOrvexSupport::setOrvexSupport(make<WidgetOrvexSupport>());
    theController = this;
    // The embedded grid, of the default domain, asks the scheduler which background runs may start.
    m_favorites = make<KPFavoritesViewController>();
    addChildViewController(m_favorites);
    view()->addSubview(m_favorites->view());
    KPActionPerformer::actionPerformer()->scheduler().addDelegate(m_favorites);
    // With display modes the host is only told that expanding is possible, and the height waits
    // until the widget appears; without them a height is asked for at once.
    if (m_supportsDisplayModes)
        m_largestAvailableDisplayMode = Expanded;
    else
        setPreferredContentSize(calcPreferredContentSize());
    m_memoryWarningObserver = NotificationCenter::defaultCenter().addObserver(
        MemoryWarningMonitor::notification, [this](const Notification&) { didReceiveMemoryWarning(); });
}

void TodayViewController::didReceiveMemoryWarning()
{
    KPAppDirectory::releaseAppDirectory();
}

Size TodayViewController::calcPreferredContentSize()
{
    double content = 0;
    if (m_favorites && m_favorites->actionsView()) {
        // The order matters: laying out the widget's view first gives the grid its bounds, and
        // only then does the grid's own layout yield a content height for that width.
        view()->layoutIfNeeded();
        m_favorites->actionsView()->layoutIfNeeded();
        content = m_favorites->actionsView()->collectionViewLayout().collectionViewContentSize().height;
    }
    // A grid 100 points high gives 116, which is raised to 184; one of 300 gives 316. Without a
    // grid the content counts as 0 and the result is 184.
    return { 0, std::max(content + contentMargin, minimumExpandedHeight) };
}

void TodayViewController::widgetActiveDisplayModeDidChange(int64_t mode, Size maximumSize)
{
    // A value other than the two known modes leaves the stored mode as it was.
    if (mode == Compact || mode == Expanded)
        m_activeDisplayMode = mode;
    // The mode is already stored by now, so a change that arrives early still decides what
    // viewDidAppear does about the size.
    if (!m_appeared)
        return;
    if (mode == Compact)
        setPreferredContentSize(maximumSize);
    else if (mode == Expanded)
        setPreferredContentSize(calcPreferredContentSize());
}

void TodayViewController::updateTextColor()
{
    if (!m_favorites || !m_favorites->actionsView())
        return;
    bool dark = Appearance::currentInterfaceStyle() == InterfaceStyle::Dark;
    m_favorites->actionsView()->setTextColor(
        dark ? SystemColors::label(InterfaceStyle::Dark) : Color::create(0, 0, 0, 1));
    m_favorites->reloadData();
}

void TodayViewController::traitCollectionDidChange(InterfaceStyle previous)
{
    ViewController::traitCollectionDidChange(previous);
    // Updating the colour reloads the grid, so it is done only when the style really differs.
    if (previous != Appearance::currentInterfaceStyle())
        updateTextColor();
}

void TodayViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // The grid lays itself out for the size it has as it appears; asking for the view loads it, and with
    // it the grid, when the widget is presented before anything looked at its view.
    Rect bounds = view()->bounds();
    m_favorites->view()->setFrame(bounds);
    updateTextColor();
}

void TodayViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    m_appeared = true;
    // In compact mode no size is asked for here; it comes from the host through
    // widgetActiveDisplayModeDidChange, which acts on it now that m_appeared is set.
    if (!m_supportsDisplayModes || m_activeDisplayMode == Expanded)
        setPreferredContentSize(calcPreferredContentSize());
    KPTask::setURLHandler(this);
    KPActionDataSource::dataSource()->addDelegate(this);
    // The scheduler's delegates are a set: a grid already registered stays registered once.
    KPActionPerformer::actionPerformer()->scheduler().addDelegate(m_favorites);
    extensionDidBecomeActive();
}

void TodayViewController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    m_appeared = false;
    // The grid may already be gone if the view was unloaded first.
    if (m_favorites)
        KPActionPerformer::actionPerformer()->scheduler().removeDelegate(m_favorites.get());
    KPActionDataSource::dataSource()->removeDelegate(this);
    // Another object may have become the handler in the meantime, and its registration is left
    // alone.
    if (KPTask::urlHandler() == this)
        KPTask::setURLHandler(nullptr);
    extensionDidResignActive();
}

void TodayViewController::viewDidUnload()
{
    ViewController::viewDidUnload();
    // The grid goes with the view; the next view loaded embeds a new one.
    if (m_favorites) {
        // viewDidLoad registers the grid before any appearance, so a view that is unloaded without
        // having disappeared still has to take it off the scheduler here.
        KPActionPerformer::actionPerformer()->scheduler().removeDelegate(m_favorites.get());
        m_favorites->removeFromParentViewController();
        m_favorites = nullptr;
    }
}

void TodayViewController::extensionDidBecomeActive()
{
    // The scheduler's state is loaded before the performer is made active.
    // extensionDidResignActive goes the other way, making the performer inactive before the state
    // is stored.
    auto performer = KPActionPerformer::actionPerformer();
    performer->scheduler().load();
    performer->setActive(true);
    KPLocationManager::locationManager()->resume();
}

void TodayViewController::extensionDidResignActive()
{
    auto performer = KPActionPerformer::actionPerformer();
    performer->setActive(false);
    performer->scheduler().store();
    KPLocationManager::locationManager()->suspend();
}

void TodayViewController::openURL(const String& link, KPTask*, const String&)
{
    // A link that yields no URL is dropped without a message; the task and the error title are not
    // used.
    if (RefPtr<URL> url = URL::create(link))
        KPOrvexSupport::orvexSupport()->openURL(url.get());
}

void TodayViewController::dataSourceActionUpdated(KPActionDataSource*, const RefPtr<Object>& action, bool,
    const RefPtr<Object>& oldLocation, const RefPtr<Object>& newLocation)
{
    followUpdatedAction(action, oldLocation, newLocation);
}
