#include "launcher/KPFavoritesViewController.h"

#include "engine/KPActionPerformer.h"
#include "engine/KPControllerRootView.h"
#include "services/KPScreenCalls.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "launcher/KPActionsViewV2.h"
#include "launcher/KPFavoritesChooser.h"
#include "launcher/KPSharedFavorites.h"
#include "launcher/KPFavoritesActionDataSource.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "services/KPBundleImage.h"
#include "services/KPOrvexSupport.h"
#include "ui/Appearance.h"
#include "ui/BarButtonItem.h"
#include "ui/BlurView.h"
#include "ui/DeviceProfile.h"
#include "ui/ImageView.h"
#include "ui/GestureRecognizer.h"
#include "ui/LongPressGestureRecognizer.h"
#include <memory>
#include <utility>
#include "ui/NavigationController.h"
#include "ui/Label.h"
#include "ui/NavigationItem.h"
#include "ui/SystemColors.h"
#include "ui/ViewAnimation.h"
#include "utilities/NSURLExtended.h"

using namespace Orvex;

// The performer receives the screen as a plain Object, in addDelegate as well as in queueAction,
// so both roles are declared on the class.
ORVEX_DEFINE_CLASS(KPFavoritesViewController, b.conforms(KPActionPerformerDelegate::protocolName);
                   b.conforms(KPActionPerformerSchedulerDelegate::protocolName))

namespace {

// Runs of this perform type leave the veil and the mark alone; their end still reloads the grid.
constexpr int64_t backgroundRun = 4;
constexpr double statusSide = 60;

} // namespace

KPFavoritesViewController::KPFavoritesViewController()
{
    setTitle("Favorites");
}

KPFavoritesViewController::~KPFavoritesViewController() = default;

void KPFavoritesViewController::loadView()
{
    // The root view calls back into layout() through a weak call, so it does not keep the screen
    // that owns it alive.
    setView(make<KPControllerRootView>(KPScreenCalls::weakCall(*this, &KPFavoritesViewController::layout)));
}

void KPFavoritesViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    view()->setBackgroundColor(Color::create(0, 0, 0, 0));
    m_actionsView = make<KPActionsViewV2>(view()->bounds());
    m_actionsView->setAccessibilityIdentifier("favoritesGrid");
    m_actionsView->setActionDecorationStyle(0);
    m_actionsView->setUseDefaultItemSize(true);
    m_actionsView->setTextColor(Color::create(0, 0, 0, 1));
    m_actionsView->setCellBackgroundColor(Color::create(1, 1, 1, 1));
    m_actionsView->setBackgroundColor(Color::create(0, 0, 0, 0));
    {
        // The source is built before the lock is taken, which keeps the locked section down to the
        // assignment.
        auto source = KPFavoritesActionDataSource::sourceWithDomain(m_domain);
        std::lock_guard lock(m_sourceLock);
        m_source = std::move(source);
    }
    m_actionsView->setActionDataSource(m_source.get());
    // Favorites cannot be long-pressed.
    std::vector<RefPtr<GestureRecognizer>> recognizers = m_actionsView->gestureRecognizers();
    // The loop walks its own copy of the list, so removing a recognizer from the view does not
    // disturb the iteration.
    for (const auto& recognizer : recognizers) {
        if (dynamic_cast<LongPressGestureRecognizer*>(recognizer.get()))
            m_actionsView->removeGestureRecognizer(*recognizer);
    }
    m_actionsView->setActionsViewDelegate(this);
    view()->addSubview(m_actionsView);
    // The button belongs to this screen's navigation item, so a strong capture would be a cycle
    // that keeps the screen alive.
    WeakPtr<KPFavoritesViewController> weakSelf(this);
    navigationItem().setLeftBarButtonItem(BarButtonItem::withTitle("Close", BarButtonItem::Style::Done, [weakSelf](BarButtonItem&) {
        if (auto self = weakSelf.strongRef())
            self->close();
    }));
    m_placeHolder = createPlaceHolderView();
    m_placeHolder->setHidden(true);
    m_placeHolder->setAlpha(0);
    view()->addSubview(m_placeHolder);
    m_statusView = make<BlurView>(BlurView::Style::Dark);
    m_statusView->setCornerRadius(10);
    m_statusView->setClipsToBounds(true);
    m_statusView->setHidden(true);
    m_statusImageView = make<ImageView>();
    m_statusView->addSubview(m_statusImageView);
    // The status box sits inside the veil, so a mark can be seen only while the veil is.
    m_placeHolder->addSubview(m_statusView);
    // show() may have applied the ground before the grid existed, when only the navigation view
    // could be coloured; this call gives the captions their colour.
    applyHostGround();
    layout();
}

RefPtr<BlurView> KPFavoritesViewController::createPlaceHolderView()
{
    return make<BlurView>(BlurView::Style::Light);
}

void KPFavoritesViewController::layout()
{
    // The root view can ask for a layout before viewDidLoad has made the subviews.
    if (!m_actionsView || !isViewLoaded())
        return;
    Rect bounds = view()->bounds();
    m_actionsView->setFrame(bounds);
    m_placeHolder->setFrame(bounds);
    // Centres the box: in bounds 320 wide its left edge is (320 - 60) / 2 = 130.
    m_statusView->setFrame({ { (bounds.size.width - statusSide) / 2, (bounds.size.height - statusSide) / 2 }, { statusSide, statusSide } });
    Size image = m_statusImageView->frame().size;
    m_statusImageView->setFrame({ { (statusSide - image.width) / 2, (statusSide - image.height) / 2 }, image });
    if (m_warningLabel) {
        bool pad = DeviceProfile::current().idiom == UserInterfaceIdiom::Pad;
        // Leaves 60 on either side of the text and stops widening at 540 on a pad: bounds 768 wide
        // give 540 - 120 = 420, a phone's 320 gives 200. Bounds narrower than 120 would go
        // negative, hence the floor of zero below.
        double width = std::min(pad ? 540.0 : bounds.size.width, bounds.size.width) - 120;
        Size fitting = m_warningLabel->sizeThatFits({ std::max(0.0, width), bounds.size.height - 80 });
        m_warningLabel->setFrame({ { (bounds.size.width - fitting.width) / 2, (bounds.size.height - fitting.height) / 2 }, fitting });
    }
}

void KPFavoritesViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // A screen inside a navigation controller may be told before its view is made.
    view();
    layout();
    if (m_actionsView)
        m_actionsView->quiltLayout().setBlockPixels(m_actionsView->itemSize(false));
    reloadData();
    // Paired with removeDelegate in viewWillDisappear, so run notifications arrive only between
    // the two.
    KPActionPerformer::actionPerformer()->addDelegate(RefPtr<Object>(this));
}

void KPFavoritesViewController::viewWillDisappear(bool animated)
{
    KPActionPerformer::actionPerformer()->removeDelegate(this);
    ViewController::viewWillDisappear(animated);
}

void KPFavoritesViewController::viewDidUnload()
{
    ViewController::viewDidUnload();
    // The grid was given a bare pointer to the source, so it is detached before the screen gives
    // up its reference.
    if (m_actionsView) {
        m_actionsView->setDataSource(nullptr);
        m_actionsView->setActionDataSource(nullptr);
    }
    // Declared outside the locked block so that, if this is the last reference, the source is
    // destroyed after the lock is released.
    RefPtr<KPFavoritesActionDataSource> released;
    {
        std::lock_guard lock(m_sourceLock);
        released = std::exchange(m_source, nullptr);
    }
}

void KPFavoritesViewController::reloadData()
{
    if (!m_source)
        return;
    // The source is refreshed first because the page count, the cells and the warning below are
    // all read from it.
    m_source->refresh();
    m_actionsView->updatePageCount();
    m_actionsView->reloadData();
    showNoFavoritesWarning(m_source->favorites().empty());
}

void KPFavoritesViewController::showNoFavoritesWarning(bool show)
{
    // The label exists only while the list is empty. Repeating the same state changes nothing, so
    // each reload can call this freely.
    if (show && !m_warningLabel) {
        m_warningLabel = make<Label>();
        m_warningLabel->setNumberOfLines(0);
        bool pad = DeviceProfile::current().idiom == UserInterfaceIdiom::Pad;
        m_warningLabel->setFont(Font::named("System", pad ? 17 : 16));
        // Follows the grid's caption colour at this moment; applyHostGround() updates a label that
        // already exists.
        m_warningLabel->setTextColor(m_actionsView->textColor());
        m_warningLabel->setText("No Favorites");
        view()->addSubview(m_warningLabel);
        layout();
    } else if (!show && m_warningLabel) {
        m_warningLabel->removeFromSuperview();
        m_warningLabel = nullptr;
    }
}

bool KPFavoritesViewController::placeHolderViewVisible() const
{
    return m_placeHolder && !m_placeHolder->isHidden();
}

void KPFavoritesViewController::setPlaceHolderViewVisible(bool visible)
{
    // Asking for the state already shown does nothing, so the end of a background run that raised
    // no veil starts no fade.
    if (!m_placeHolder || visible == placeHolderViewVisible())
        return;
    RefPtr<BlurView> veil = m_placeHolder;
    if (visible) {
        // A hidden view would not show its fade, so it is revealed first, with its alpha still at
        // zero.
        veil->setHidden(false);
        ViewAnimation::animate(0.5, [veil] { veil->setAlpha(1); });
        return;
    }
    RefPtr<BlurView> status = m_statusView;
    // Hiding waits for the fade to finish, and takes the mark along so that the next run starts
    // with a bare veil. The closures hold the two views rather than the screen, so the fade can
    // complete without it.
    ViewAnimation::animate(0.5, [veil] { veil->setAlpha(0); }, [veil, status](bool) {
        veil->setHidden(true);
        status->setHidden(true);
    });
}

String KPFavoritesViewController::statusImageNameForResult(int64_t result)
{
    // 0 and 4 give the checkmark and 1 the failure mark. Any other result, such as the 2 sent by
    // scheduleActionToPerform, gives an empty name and so no mark.
    if (result == 0 || result == 4)
        return "progress_checkmark";
    if (result == 1)
        return "progress_failed";
    return {};
}

void KPFavoritesViewController::showStatus(const String& imageName)
{
    // Recorded before the early return, so it holds the last requested name even when nothing
    // could be drawn.
    m_shownStatus = imageName;
    if (imageName.isEmpty() || !m_statusImageView)
        return;
    auto image = KPBundleImage::named(imageName);
    m_statusImageView->setImage(image);
    Size size = image ? image->size() : Size {};
    m_statusImageView->setFrame({ { (statusSide - size.width) / 2, (statusSide - size.height) / 2 }, size });
    m_statusView->setHidden(false);
}

void KPFavoritesViewController::performStarted(KPRuntimeActionContext* context)
{
    // A null context counts as a foreground run, here and in performEnded.
    if (context && context->actionPerformType() == backgroundRun)
        return;
    WeakPtr<KPFavoritesViewController> weakSelf(this);
    RunLoop::main().post([weakSelf] {
        if (auto self = weakSelf.strongRef())
            self->setPlaceHolderViewVisible(true);
    });
}

void KPFavoritesViewController::performEnded(KPRuntimeActionContext* context, int64_t result)
{
    // Read now rather than in the posted block, because the context is a bare pointer that may be
    // gone by the time the block runs.
    bool background = context && context->actionPerformType() == backgroundRun;
    WeakPtr<KPFavoritesViewController> weakSelf(this);
    RunLoop::main().post([weakSelf, background, result] {
        auto self = weakSelf.strongRef();
        if (!self)
            return;
        if (!background) {
            String mark = statusImageNameForResult(result);
            if (mark == "progress_checkmark")
                self->done();
            else if (mark == "progress_failed")
                self->failed();
        }
        // Leaves the mark visible before the veil starts its own half-second fade, so a failed
        // run's mark is gone about one second after it appears. The reload follows because a
        // finished run can change the ranking. The screen is looked up again, as it may have been
        // closed meanwhile.
        RunLoop::main().postAfter(RunLoop::Seconds(0.5), [weakSelf] {
            if (auto later = weakSelf.strongRef()) {
                later->setPlaceHolderViewVisible(false);
                later->reloadData();
            }
        });
    });
}

bool KPFavoritesViewController::shouldPerformAction(KPActionPerformerScheduler&, KPAction& action)
{
    // The reference copied under the lock keeps the source alive through the loop even if
    // viewDidUnload drops it meanwhile. After that, every action is turned down.
    RefPtr<KPFavoritesActionDataSource> source;
    {
        std::lock_guard lock(m_sourceLock);
        source = m_source;
    }
    if (!source)
        return false;
    for (const auto& favorite : source->favorites()) {
        if (favorite->uid() == action.uid())
            return true;
    }
    return false;
}

String KPFavoritesViewController::performLink(const KPAction& action, const KPTasks* workflow, const Dictionary* arguments)
{
    String link = format("orvex://%@", { NSURLExtended::encodeQueryComponent(action.uid()) });
    bool first = true;
    // The first parameter gets "?" and later ones "&". The flag changes only here, so skipped
    // parameters leave no stray separator. Names and values must arrive already encoded.
    auto append = [&](const String& name, const String& value) {
        link = link + format("%@%@=%@", { first ? "?" : "&", name, value });
        first = false;
    };
    if (!action.promptToLaunch())
        append("orvex-ask", "no");
    if (workflow)
        append("orvex-workflow", NSURLExtended::encodeQueryComponent(workflow->uid()));
    if (!arguments)
        return link;
    RefPtr<Array> names = arguments->allKeys();
    for (const auto& key : *names) {
        String name = key.isString() ? key.string() : key.description();
        // Names that are empty, reserved for the run or of an outer scope are left out of the
        // link, without any notice to the caller.
        if (name.isEmpty() || KPActionPerformer::isReservedRunVariable(name, KPActionPerformer::OutsideInput::Refused)
            || KPActionPerformer::isOfOuterScope(name))
            continue;
        Value value = arguments->get(key);
        String text = value.isString() ? value.string() : value.description();
        append(NSURLExtended::encodeQueryComponent(name), NSURLExtended::encodeQueryComponent(text));
    }
    return link;
}

void KPFavoritesViewController::actionsViewPerformAction(
    KPActionsView&, const RefPtr<KPAction>& action, const RefPtr<KPTasks>& workflow, const RefPtr<Dictionary>& arguments)
{
    if (!action)
        return;
    // The uid alone is not enough: it opens the chooser only while the source really offers that
    // entry, otherwise the action is handled like the rest.
    if (action->uid() == ACTION_UID_ADD_FAVORITE && m_source && m_source->showAddFavoriteAction()) {
        addFavorite();
        return;
    }
    // An action's widget workflow runs right here, with this screen passed along to the run, but
    // only when the tap named no workflow. Everything else leaves through a link.
    if (!workflow) {
        if (RefPtr<KPTasks> widget = action->widgetWorkflow()) {
            action->performTasks(widget, false, nullptr, RefPtr<Object>(this), nullptr, true);
            return;
        }
    }
    KPOrvexSupport::orvexSupport()->openURL(URL::create(performLink(*action, workflow.get(), arguments.get())).get());
}

void KPFavoritesViewController::scheduleActionToPerform(
    KPActionsView&, const RefPtr<KPAction>& action, const RefPtr<Dictionary>& variables, const RefPtr<Object>& runDelegate)
{
    // When there is no action or the performer does not queue it, the run delegate is still told
    // of an end, with result 2, so that it does not wait for a run that never starts.
    if (action && KPActionPerformer::actionPerformer()->queueAction(action, variables, RefPtr<Object>(this), runDelegate))
        return;
    if (auto* run = dynamic_cast<KPActionPerformerDelegate*>(runDelegate.get()))
        run->performEnded(nullptr, 2);
}

void KPFavoritesViewController::actionsViewTapAtPoint(KPActionsView&, Point)
{
    KPOrvexSupport::orvexSupport()->openURL(URL::create("orvex://").get());
}

RefPtr<KPFavoritesViewController> KPFavoritesViewController::show()
{
    auto screen = make<KPFavoritesViewController>();
    // Set before the navigation controller is created, so a view loaded at any point from here on
    // already takes the host's ground.
    screen->m_onHostGround = true;
    auto navigation = NavigationController::create(screen);
    // Has to come after the navigation controller exists, since its view is the one that gets the
    // background.
    screen->applyHostGround();
    RefPtr<ViewController> top = KPOrvexSupport::orvexSupport()->topmostPresentedViewController();
    // Null tells the caller that nothing could present the screen.
    if (!top || !top->presentViewController(navigation, true))
        return nullptr;
    return screen;
}

// The screen itself is clear with black captions, for the widget that embeds it; shown over the host it
// needs a ground, and its captions contrast with that.
void KPFavoritesViewController::applyHostGround()
{
    if (!m_onHostGround)
        return;
    RefPtr<Color> ground = SystemColors::systemBackground(Appearance::currentInterfaceStyle());
    if (RefPtr<NavigationController> navigation = navigationController())
        navigation->view()->setBackgroundColor(ground);
    if (!m_actionsView)
        return;
    m_actionsView->setTextColor(KPActionsView::textColorForBackground(ground.get()));
    if (m_warningLabel)
        m_warningLabel->setTextColor(m_actionsView->textColor());
}

void KPFavoritesViewController::traitCollectionDidChange(InterfaceStyle previous)
{
    ViewController::traitCollectionDidChange(previous);
    // Other trait changes leave the colours alone; a view not yet loaded gets its ground in
    // viewDidLoad.
    if (isViewLoaded() && previous != Appearance::currentInterfaceStyle())
        applyHostGround();
}

void KPFavoritesViewController::close()
{
    // When shown by show() the presented controller is the navigation controller, so that is the
    // one to dismiss.
    if (RefPtr<NavigationController> navigation = navigationController())
        navigation->dismissViewController(true);
    else
        dismissViewController(true);
}

void KPFavoritesViewController::done()
{
    showStatus("progress_checkmark");
}

void KPFavoritesViewController::failed()
{
    showStatus("progress_failed");
}

namespace {

// Pins the chosen action in the screen's domain and shows it.
class FavoriteToPin final : public KPFavoritesChooserDelegate {
public:
    FavoriteToPin(String domain, WeakPtr<KPFavoritesViewController> screen)
        : m_domain(std::move(domain))
        , m_screen(std::move(screen))
    {
    }
    void favoriteChosen(const RefPtr<KPAction>& action, bool isDirectoryAction) override
    {
        if (!action || isDirectoryAction)
            return;
        // The pin is stored even if the screen has closed while the chooser was open, since the
        // domain is kept by value; only the reload needs the screen.
        KPSharedFavorites::sharedFavorites(m_domain)->addPinnedFavoriteByUID(action->uid());
        if (auto screen = m_screen.strongRef())
            screen->reloadData();
    }
    void noFavorites() override { }
    // Only stored actions can be pinned.
    bool acceptFavorite(const KPAction&, bool isDirectoryAction) override { return !isDirectoryAction; }

private:
    String m_domain;
    WeakPtr<KPFavoritesViewController> m_screen;
};

} // namespace

void KPFavoritesViewController::addFavorite()
{
    // Uses the same domain the grid's source was made with, so the new pin belongs to the list
    // that reloadData() shows. The delegate refers to the screen weakly and does not prolong its
    // life.
    KPFavoritesChooser::chooser()->present(RefPtr<ViewController>(this), std::make_shared<FavoriteToPin>(m_domain, WeakPtr<KPFavoritesViewController>(this)));
}
