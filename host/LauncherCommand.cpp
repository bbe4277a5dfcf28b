#include "HostActivities.h"
#include "HostCommands.h"
#include "HostRemindersActivity.h"
#include "LauncherFavorites.h"

#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerQueue.h"
#include "engine/KPScreenProgressDisplay.h"
#include "launcher/KPActionsView.h"
#include "launcher/KPActionsViewDelegate.h"
#include "launcher/KPActionsViewDropTarget.h"
#include "launcher/KPFavoritesChooser.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPDataSourceDelegate.h"
#include "runtime/ClassBuilder.h"
#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/LongPressGestureRecognizer.h"
#include "ui/PageControl.h"
#include "ui/SegmentedControl.h"
#include "ui/SystemColors.h"
#include "ui/WindowPresenter.h"
#include <algorithm>
#include <chrono>
#include <cstdlib>

using namespace Orvex;

namespace {

constexpr double barHeight = 32;
constexpr double switcherWidth = 150;

// The grid above a bar with its page indicator and the edit button, following the window's size.
class LauncherView final : public View {
    ORVEX_OBJECT(LauncherView, View)
public:
    RefPtr<View> grid;
    RefPtr<View> pages;
    RefPtr<View> edit;
    // The favorites' star and button, over the grid.
    RefPtr<View> overlay;
    // The host's activity switcher, at the bar's start.
    RefPtr<View> switcher;

    void layoutSubviews() override
    {
        View::layoutSubviews();
        Rect all = bounds();
        double gridHeight = std::max(all.size.height - barHeight, 0.0);
        if (grid)
            grid->setFrame({ all.origin, { all.size.width, gridHeight } });
        if (overlay)
            overlay->setFrame({ all.origin, { all.size.width, gridHeight } });
        if (pages)
            pages->setFrame({ { all.origin.x, all.origin.y + gridHeight }, { all.size.width, barHeight } });
        if (edit)
            edit->setFrame({ { all.origin.x + all.size.width - 72, all.origin.y + gridHeight }, { 64, barHeight } });
        if (switcher)
            switcher->setFrame({ { all.origin.x + 8, all.origin.y + gridHeight + 2 }, { switcherWidth, barHeight - 4 } });
    }
};

class LauncherScreen;

// Runs the action chosen in the search; the catalogue's ready-made actions are not offered.
class ActionToRun final : public KPFavoritesChooserDelegate {
public:
    explicit ActionToRun(WeakPtr<LauncherScreen> screen)
        : m_screen(std::move(screen))
    {
    }
    void favoriteChosen(const RefPtr<KPAction>& action, bool) override;
    void noFavorites() override { }
    bool acceptFavorite(const KPAction&, bool isDirectoryAction) override { return !isDirectoryAction; }

private:
    WeakPtr<LauncherScreen> m_screen;
};

// The store's launcher grid filling the window: a tap runs an action, opens a folder, and a tap beside
// the items of an open folder goes back to the top level; a pull-down searches the actions. In edit mode
// ("Edit") actions are dragged to other places, into and out of folders and across pages; removing,
// editing and adding stay with the other commands. Files dropped onto an action run it with them.
class LauncherScreen final : public ViewController,
                             public KPActionsViewDelegate,
                             public KPActionPerformerHints,
                             public KPDataSourceDelegate {
    ORVEX_OBJECT(LauncherScreen, ViewController)
public:
    // The grid is where runs start: they need not wait for it to go away.
    bool allowActionPerformerPerformAction() const override { return true; }
    LauncherScreen() = default;
    LauncherScreen(RefPtr<KPActionDataSource> store, RefPtr<SegmentedControl> switcher)
        : m_store(std::move(store))
        , m_switcher(std::move(switcher))
    {
        setTitle("Actions");
        if (m_store)
            m_store->addDelegate(this);
    }
    ~LauncherScreen() override
    {
        if (m_store)
            m_store->removeDelegate(this);
    }

    // The grid shows the store as it is now: a run clears an action's new mark and its question, other
    // commands add and remove actions. The store may tell this on any thread.
    void dataSourceActionAdded(KPActionDataSource*, const RefPtr<Object>&) override { storeChanged(); }
    void dataSourceActionRemoved(KPActionDataSource*, const RefPtr<Object>&) override { storeChanged(); }
    void dataSourceActionUpdated(KPActionDataSource*, const RefPtr<Object>&, bool, const RefPtr<Object>&, const RefPtr<Object>&) override
    {
        storeChanged();
    }
    void dataSourceActionIndexLoaded(KPActionDataSource*) override { storeChanged(); }

    KPActionsView* grid() const { return m_grid.get(); }

    void loadView() override { setView(make<LauncherView>()); }
    void viewDidLoad() override
    {
        ViewController::viewDidLoad();
        auto* root = static_cast<LauncherView*>(view().get());
        m_grid = make<KPActionsView>(view()->bounds());
        m_grid->setAccessibilityIdentifier("launcherGrid");
        m_grid->setActionDataSource(m_store.get());
        m_grid->setActionsViewDelegate(this);
        WeakPtr<KPActionsView> grid(m_grid.get());
        auto longPress = make<LongPressGestureRecognizer>([grid](GestureRecognizer& recognizer) {
            if (auto shown = grid.strongRef())
                shown->longTap(recognizer);
        });
        m_grid->addGestureRecognizer(longPress);
        m_grid->setLongTapRecognizer(longPress);
        m_dropTarget = KPActionsViewDropTarget::install(*m_grid);
        m_editButton = make<Button>();
        m_editButton->setAccessibilityIdentifier("launcherEdit");
        m_editButton->setTitle("Edit");
        m_editButton->addTarget([grid](Control&) {
            if (auto shown = grid.strongRef())
                shown->setEditingMode(!shown->editingMode());
        }, ControlEvent::TouchUpInside);
        root->grid = m_grid;
        root->pages = m_grid->pageControl();
        root->edit = m_editButton;
        root->addSubview(m_grid);
        root->addSubview(m_grid->pageControl());
        root->addSubview(m_editButton);
        root->overlay = make<LauncherFavoritesOverlay>(*this);
        root->addSubview(root->overlay);
        if (m_switcher) {
            root->switcher = m_switcher;
            root->addSubview(m_switcher);
        }
        applyInterfaceStyle(Appearance::currentInterfaceStyle());
    }
    void traitCollectionDidChange(InterfaceStyle style) override
    {
        ViewController::traitCollectionDidChange(style);
        applyInterfaceStyle(style);
    }
    void viewWillAppear(bool animated) override
    {
        ViewController::viewWillAppear(animated);
        RefPtr<View> shown = view();
        if (!m_grid)
            return;
        m_grid->refresh();
        m_grid->updatePageCount();
    }

    void actionsViewPerformAction(KPActionsView&, const RefPtr<KPAction>& action, const RefPtr<KPTasks>&, const RefPtr<Dictionary>& arguments) override
    {
        KPActionPerformer::actionPerformer()->queueAction(action, arguments, RefPtr<Object>(this), nullptr);
    }
    void actionsViewOpenFolder(KPActionsView& grid, const RefPtr<KPActionBase>& folder, std::optional<IndexPath>) override
    {
        grid.setActionFolder(folder);
    }
    void actionsViewCloseFolder(KPActionsView& grid) override { grid.setActionFolder(nullptr); }
    void actionsViewTapAtPoint(KPActionsView& grid, Point) override
    {
        if (grid.actionFolder())
            grid.setActionFolder(nullptr);
    }
    // A pull-down released over the search glyph: the chooser's search over the store's actions, and the
    // one chosen runs.
    void actionsViewSearch(KPActionsView&) override
    {
        KPFavoritesChooser::chooser()->present(RefPtr<ViewController>(this), std::make_shared<ActionToRun>(WeakPtr<LauncherScreen>(this)));
    }
    void actionsViewAddActionAtIndexPath(KPActionsView&, IndexPath) override { }
    void actionsViewRemoveAction(KPActionsView&, const RefPtr<KPActionBase>&, IndexPath) override { }
    void actionsViewEditAction(KPActionsView&, const RefPtr<KPActionBase>&, IndexPath) override { }
    void actionsViewShareAction(KPActionsView&, const RefPtr<KPAction>&, IndexPath) override { }
    void actionsViewShareActionFolder(KPActionsView&, const RefPtr<KPActionBase>&, IndexPath) override { }
    void actionsViewEditing(KPActionsView&, bool editing) override { m_editButton->setTitle(editing ? "Done" : "Edit"); }
    void scheduleActionToPerform(KPActionsView&, const RefPtr<KPAction>& action, const RefPtr<Dictionary>& variables,
        const RefPtr<Object>& runDelegate) override
    {
        if (KPActionPerformer::actionPerformer()->queueAction(action, variables, RefPtr<Object>(this), runDelegate))
            return;
        if (auto* run = dynamic_cast<KPActionPerformerDelegate*>(runDelegate.get()))
            run->performEnded(nullptr, 2);
    }

private:
    void storeChanged()
    {
        WeakPtr<LauncherScreen> weakSelf(this);
        RunLoop::main().post([weakSelf] {
            RefPtr<LauncherScreen> self = weakSelf.strongRef();
            // A drag holds an arrangement of its own, which its drop writes to the store.
            if (!self || !self->m_grid || self->m_grid->draggedAction())
                return;
            self->m_grid->reloadData();
            self->m_grid->updatePageCount();
        });
    }

    // The grid is clear over the screen's ground: its captions and page indicators contrast with that.
    void applyInterfaceStyle(InterfaceStyle style)
    {
        RefPtr<Color> ground = SystemColors::systemBackground(style);
        view()->setBackgroundColor(ground);
        if (m_grid)
            m_grid->setTextColor(KPActionsView::textColorForBackground(ground.get()));
    }

    RefPtr<KPActionDataSource> m_store;
    RefPtr<SegmentedControl> m_switcher;
    RefPtr<KPActionsView> m_grid;
    RefPtr<KPActionsViewDropTarget> m_dropTarget;
    RefPtr<Button> m_editButton;
};

void ActionToRun::favoriteChosen(const RefPtr<KPAction>& action, bool)
{
    if (auto screen = m_screen.strongRef(); screen && action)
        KPActionPerformer::actionPerformer()->queueAction(action, nullptr, RefPtr<Object>(screen.get()), nullptr);
}

} // namespace

ORVEX_DEFINE_CLASS(LauncherView)
ORVEX_DEFINE_CLASS(LauncherScreen)

RefPtr<ViewController> makeLauncherScreen(RefPtr<KPActionDataSource> store, RefPtr<SegmentedControl> switcher)
{
    return make<LauncherScreen>(std::move(store), std::move(switcher));
}

int launcherCommand(const HostArguments& arguments)
{
    if (!arguments.empty())
        return HostStore::fail(2, "usage: orvex launcher");
    RefPtr<WindowPresenter> window;
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))
        window = WindowPresenter::create();
    if (!window)
        return HostStore::fail(1, "the launcher needs a display");
    Presenter::setCurrent(window);
    KPScreenProgressDisplay::install();
    // The reminders' screens, reached through the switcher, choose and edit actions through the host.
    HostRemindersActivity::ActionEditor actionEditor;
    return HostActivities::run(window, HostActivities::Actions, {});
}
