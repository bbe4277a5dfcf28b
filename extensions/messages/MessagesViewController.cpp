#include "MessagesViewController.h"

#include "KPMessageFavoritesViewController.h"
#include "MessagesOrvexSupport.h"
#include "../common/UpdatedActionFollower.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerScheduler.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "engine/KPVariableNames.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "launcher/KPFavoritesActionDataSource.h"
#include "launcher/KPFavoritesChooser.h"
#include "launcher/KPSharedFavorites.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPInitializationAction.h"
#include "net/URL.h"
#include "net/URLProtocol.h"
#include "notify/NotificationCenter.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Log.h"
#include "crypto/UUID.h"
#include "services/KPIMessageFixTransitioningDelegate.h"
#include "services/KPLocalStorageDataSourceURLProtocol.h"
#include "services/KPLocationManager.h"
#include "ui/ViewAnimation.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(MessagesViewController)

namespace {

constexpr RunLoop::Seconds tapExpandDelay { 0.75 };
constexpr RunLoop::Seconds valueInsertDelay { 0.5 };
constexpr RunLoop::Seconds favoritesReloadDelay { 0.5 };
constexpr double chooserAnimation = 0.5;
constexpr int64_t backgroundWorkflow = 8;
constexpr const char* messagesTag = "iMessage";

MessagesViewController* activeMessagesController = nullptr;

// The embedded grid always fills the screen.
class MessagesRootView final : public View {
    ORVEX_OBJECT(MessagesRootView, View)
public:
    void layoutSubviews() override
    {
        View::layoutSubviews();
        for (const auto& child : subviews())
            child->setFrame(bounds());
    }
};

// The chooser keeps its delegate for as long as it is shown; the delegate does not keep the screen.
class MessagesChooserDelegate final : public KPFavoritesChooserDelegate {
public:
    explicit MessagesChooserDelegate(MessagesViewController& controller)
        : m_controller(&controller)
    {
    }
    void favoriteChosen(const RefPtr<KPAction>& action, bool isDirectoryAction) override
    {
        if (RefPtr<MessagesViewController> controller = m_controller.strongRef())
            controller->favoriteChosen(action, isDirectoryAction);
    }
    void noFavorites() override { }
    bool acceptFavorite(const KPAction& action, bool isDirectoryAction) override
    {
        RefPtr<MessagesViewController> controller = m_controller.strongRef();
        return controller && controller->acceptFavorite(action, isDirectoryAction);
    }

private:
    WeakPtr<MessagesViewController> m_controller;
};

} // namespace

ORVEX_DEFINE_CLASS(MessagesRootView)

MessagesViewController::MessagesViewController() = default;

MessagesViewController::MessagesViewController(Insert insert, StyleRequest styleRequest)
    : m_insert(std::move(insert))
    , m_styleRequest(std::move(styleRequest))
{
}

MessagesViewController::~MessagesViewController()
{
    if (activeMessagesController == this)
        activeMessagesController = nullptr;
}

MessagesViewController* MessagesViewController::messagesViewController()
{
    return activeMessagesController;
}

Size MessagesViewController::windowSizeForStyle(int64_t style)
{
    return style == Expanded ? Size { 375, 620 } : Size { 375, 260 };
}

void MessagesViewController::loadView()
{
    setView(make<MessagesRootView>());
}

void MessagesViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    // A run the process was handing out or performing when its last screen went holds nothing any more.
    auto performer = KPActionPerformer::actionPerformer();
    performer->queue().setPerformInProgress(false);
    performer->setPerformInProgress(false);
    RefPtr<MessagesViewController> protector(this);
    WeakPtr<MessagesViewController> weakSelf(this);
    KPOrvexSupport::setOrvexSupport(make<MessagesOrvexSupport>(
        [weakSelf] {
            RefPtr<MessagesViewController> self = weakSelf.strongRef();
            return self ? self->presentationStyle() : int64_t(Compact);
        },
        [weakSelf] { return RefPtr<ViewController>(weakSelf.strongRef()); }));
    activeMessagesController = this;
    URLProtocol::registerClass<KPLocalStorageDataSourceURLProtocol>();

    // The grid of the messages domain; it decides which background runs of the scheduler may start.
    m_favorites = make<KPMessageFavoritesViewController>();
    m_favorites->setDomain(SHARED_FAVORITES_DOMAIN_IMESSAGE);
    addChildViewController(m_favorites);
    view()->addSubview(m_favorites->view());
    performer->scheduler().addDelegate(m_favorites);
}

std::vector<RefPtr<ViewController>> MessagesViewController::visibleChildViewControllers() const
{
    if (m_favorites)
        return { m_favorites };
    return {};
}

void MessagesViewController::didBecomeActive()
{
    if (m_active)
        return;
    m_active = true;
    KPSystemActionContext::reset();
    KPTask::setURLHandler(this);
    auto store = KPActionDataSource::dataSource();
    store->loadActionIndex(false);
    store->addDelegate(this);
    auto performer = KPActionPerformer::actionPerformer();
    performer->scheduler().load();
    // Run queue and scheduler; of the processes of the data root, one runs the scheduler.
    performer->setActive(true);
    if (auto location = KPLocationManager::locationManager())
        location->resume();
    // The scheduler's delegates are a set: a grid already registered stays registered once.
    if (m_favorites)
        performer->scheduler().addDelegate(m_favorites);
    WeakPtr<MessagesViewController> weakSelf(this);
    m_keyboardObserver = NotificationCenter::defaultCenter().addObserver("UIKeyboardWillShowNotification", [weakSelf](const Notification&) {
        if (RefPtr<MessagesViewController> self = weakSelf.strongRef())
            self->keyboardWillShow();
    });
    if (!m_tempFolderInUse)
        m_tempFolderInUse = KPInUseRegistry::shared().registerPath(tempFolder());
}

void MessagesViewController::willResignActive()
{
    if (!m_active)
        return;
    m_active = false;
    auto performer = KPActionPerformer::actionPerformer();
    if (m_favorites)
        performer->scheduler().removeDelegate(m_favorites.get());
    KPActionDataSource::dataSource()->removeDelegate(this);
    // Queued runs are dropped; a run under way ends as it would.
    performer->setActive(false);
    m_queued = 0;
    performer->scheduler().store();
    if (auto location = KPLocationManager::locationManager())
        location->suspend();
    if (KPTask::urlHandler() == this)
        KPTask::setURLHandler(nullptr);
    m_keyboardObserver.remove();
}

void MessagesViewController::requestPresentationStyle(int64_t style)
{
    if (m_style.exchange(style) != style && m_styleRequest)
        m_styleRequest(style);
}

void MessagesViewController::keyboardWillShow()
{
    auto performer = KPActionPerformer::actionPerformer();
    if (presentationStyle() == Expanded || !performer->performInProgress() || (performer->performingActionWorkflowType() & backgroundWorkflow))
        return;
    ++m_pending;
    RunLoop::main().post([protector = RefPtr<MessagesViewController>(this)] {
        protector->requestPresentationStyle(Expanded);
        --protector->m_pending;
    });
}

void MessagesViewController::tapAction(const RefPtr<KPAction>& action, const RefPtr<KPTasks>& workflow, RefPtr<Dictionary> arguments)
{
    if (!action)
        return;
    if (presentationStyle() == Expanded) {
        performAction(action, workflow, std::move(arguments));
        return;
    }
    requestPresentationStyle(Expanded);
    ++m_pending;
    RefPtr<MessagesViewController> protector(this);
    RunLoop::main().postAfter(tapExpandDelay, [protector, action, workflow, arguments] {
        protector->performAction(action, workflow, arguments);
        --protector->m_pending;
    });
}

void MessagesViewController::performAction(const RefPtr<KPAction>& action, const RefPtr<KPTasks>& picked, RefPtr<Dictionary> arguments)
{
    if (!action)
        return;
    if (action->uid() == ACTION_UID_ADD_FAVORITE) {
        addFavorite();
        return;
    }
    RefPtr<KPTasks> workflow = picked ? picked : action->iMessageWorkflow();
    if (!workflow)
        workflow = action->runtimeTasks();
    ++m_queued;
    // This controller is the delegate of the run it queues, and of no other run of the process.
    action->performTasks(workflow, false, m_favorites, RefPtr<Object>(this), std::move(arguments), true);
}

void MessagesViewController::performStarted(KPRuntimeActionContext*)
{
    // Counted as running first, so that the run is never between the two counts.
    ++m_running;
    if (m_queued.load() > 0)
        --m_queued;
}

void MessagesViewController::performEnded(KPRuntimeActionContext* context, int64_t result)
{
    RefPtr<MessagesViewController> protector(this);
    if (!context) {
        RunLoop::main().post([protector] { --protector->m_running; });
        return;
    }
    RefPtr<KPRuntimeActionContext> run(context);
    // Told by the run's own workflow: the performer's workflow type is the last run's whose workflow
    // set one, which an initialisation run does not.
    auto* action = dynamic_cast<KPAction*>(run->action().get());
    bool initialization = action && action->isKindOf(KPInitializationAction::staticClass());
    RefPtr<KPTasks> workflow = action && !initialization ? action->runtimeTasks() : nullptr;
    bool background = workflow && (workflow->tasksType() & backgroundWorkflow);
    Value value = run->valueForVariable(KPVariableNames::shared().input);
    RunFiles files;
    if (!background && result == 0 && !initialization)
        files = takeRunFiles(*run);
    RunLoop::main().post([protector, background, initialization, result, value, files] {
        if (!background && protector->presentationStyle() != Compact)
            protector->requestPresentationStyle(Compact);
        if (background || result != 0 || initialization) {
            --protector->m_running;
            return;
        }
        RunLoop::main().postAfter(valueInsertDelay, [protector, value, files] {
            protector->insertMessageForValue(value, files);
            if (!files.kept.isEmpty())
                FileSystem::removeItem(files.kept);
            --protector->m_running;
        });
    });
}

MessagesViewController::RunFiles MessagesViewController::takeRunFiles(KPRuntimeActionContext& run)
{
    RunFiles files;
    String uid = run.valueForVariable(KPVariableNames::shared().uid).string();
    if (!UUID::isUUIDShaped(uid))
        return files;
    files.folder = KPActionDataSource::temporaryFolder(false, uid);
    if (!FileSystem::isDirectory(files.folder))
        return files;
    // The engine removes the run's folder once its end was told; the insertion comes later, so the
    // folder moves into this controller's own, which is in use, until the insertion is done.
    String kept = Paths::join(tempFolder(), uid);
    String error;
    if (FileSystem::moveItem(files.folder, kept, &error))
        files.kept = kept;
    else
        Log::write("Unable to keep the run's files for the conversation: %@", { error });
    return files;
}

void MessagesViewController::addFavorite()
{
    KPFavoritesChooserOptions options;
    options.previewAvailable = false;
    // Laid out clear of the messaging program's bars; the screen keeps the delegate for as long as the
    // chooser is shown, since the chooser holds it weakly.
    m_iMessageFixTransitioningDelegate = make<KPIMessageFixTransitioningDelegate>();
    options.presentationStyle = ModalPresentationStyle::Custom;
    options.transitioningDelegate = m_iMessageFixTransitioningDelegate.get();
    RefPtr<MessagesViewController> protector(this);
    ++m_pending;
    // The chooser comes in over the expanded screen.
    ViewAnimation::animate(chooserAnimation, [protector, options] {
        protector->requestPresentationStyle(Expanded);
        protector->m_choosing = static_cast<bool>(
            KPFavoritesChooser::chooser()->present(protector, std::make_shared<MessagesChooserDelegate>(*protector), options));
    }, [protector](bool) { --protector->m_pending; });
}

bool MessagesViewController::acceptFavorite(const KPAction& action, bool isDirectoryAction) const
{
    if (isDirectoryAction) {
        RefPtr<Array> tags = KPAction::tagsToArray(action.tags());
        bool tagged = false;
        for (const auto& tag : tags ? *tags : *Array::create())
            tagged = tagged || (tag.isString() && tag.string() == messagesTag);
        if (!tagged)
            return false;
    }
    // What is in the grid already is not offered again, from the catalogue neither: choosing it would
    // take its pin away.
    KPFavoritesActionDataSource* grid = m_favorites ? m_favorites->favoritesSource() : nullptr;
    if (!grid)
        return true;
    // The highest slot holds the add tile.
    int32_t addTileSlot = grid->getMaxSlotForFolder(nullptr);
    for (int32_t slot = 0; slot < addTileSlot; ++slot) {
        RefPtr<KPActionBase> shown = grid->actionBySlot(slot, nullptr);
        if (!shown)
            continue;
        // An installed copy of a catalogue action has a uid of its own and the catalogue's short one.
        bool copyOfIt = isDirectoryAction && !action.shortUID().isEmpty() && shown->shortUID() == action.shortUID();
        if (shown->uid() == action.uid() || copyOfIt)
            return false;
    }
    return true;
}

void MessagesViewController::favoriteChosen(const RefPtr<KPAction>& action, bool isDirectoryAction)
{
    m_choosing = false;
    if (!action)
        return;
    auto store = KPActionDataSource::dataSource();
    if (isDirectoryAction) {
        action->setSlot(store->freeSlotFromIndex(0, nullptr));
        store->addAction(action, nullptr);
        if (action->needsInitialization())
            action->performInitializationTasks(RefPtr<Object>(this), RefPtr<Object>(this), nullptr);
    }
    KPSharedFavorites::sharedFavorites(SHARED_FAVORITES_DOMAIN_IMESSAGE)->togglePinnedFavoriteByUID(action->uid());
    reloadFavoritesLater();
}

void MessagesViewController::reloadFavoritesLater()
{
    ++m_pending;
    RunLoop::main().postAfter(favoritesReloadDelay, [protector = RefPtr<MessagesViewController>(this)] {
        if (protector->m_favorites)
            protector->m_favorites->reloadData();
        --protector->m_pending;
    });
}

void MessagesViewController::openURL(const String& link, KPTask*, const String&)
{
    if (RefPtr<URL> url = URL::create(link))
        KPOrvexSupport::orvexSupport()->openURL(url.get());
}

void MessagesViewController::dataSourceActionUpdated(KPActionDataSource*, const RefPtr<Object>& action, bool,
    const RefPtr<Object>& oldLocation, const RefPtr<Object>& newLocation)
{
    if (!action || !dynamic_cast<KPAction*>(action.get()))
        return;
    followUpdatedAction(action, oldLocation, newLocation);
    // A renamed or recoloured favorite shows as it is now; the store may call on any thread.
    WeakPtr<MessagesViewController> weakSelf(this);
    RunLoop::main().post([weakSelf] {
        RefPtr<MessagesViewController> self = weakSelf.strongRef();
        if (self && self->m_favorites && self->m_favorites->isViewLoaded())
            self->m_favorites->reloadData();
    });
}
