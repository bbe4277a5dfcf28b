#include "HostCommands.h"
#include "LauncherFavorites.h"

#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerQueue.h"
#include "engine/KPScreenProgressDisplay.h"
#include "launcher/KPActionsView.h"
#include "launcher/KPActionsViewDelegate.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "runtime/ClassBuilder.h"
#include "ui/WindowPresenter.h"
#include <chrono>
#include <cstdlib>

using namespace Orvex;

namespace {

// A view whose subviews always fill it: the grid follows the window's size.
class FillingView final : public View {
    ORVEX_OBJECT(FillingView, View)
public:
    void layoutSubviews() override
    {
        View::layoutSubviews();
        for (const auto& child : subviews())
            child->setFrame(bounds());
    }
};

// The store's launcher grid filling the window: a tap runs an action, opens a folder, and a tap beside
// the items of an open folder goes back to the top level. Editing stays with the other commands.
class LauncherScreen final : public ViewController, public KPActionsViewDelegate, public KPActionPerformerHints {
    ORVEX_OBJECT(LauncherScreen, ViewController)
public:
    // The grid is where runs start: they need not wait for it to go away.
    bool allowActionPerformerPerformAction() const override { return true; }
    LauncherScreen() = default;
    explicit LauncherScreen(RefPtr<KPActionDataSource> store)
        : m_store(std::move(store))
    {
        setTitle("Actions");
    }

    KPActionsView* grid() const { return m_grid.get(); }

    void loadView() override { setView(make<FillingView>()); }
    void viewDidLoad() override
    {
        ViewController::viewDidLoad();
        m_grid = make<KPActionsView>(view()->bounds());
        m_grid->setAccessibilityIdentifier("launcherGrid");
        m_grid->setActionDataSource(m_store.get());
        m_grid->setActionsViewDelegate(this);
        view()->addSubview(m_grid);
        view()->addSubview(make<LauncherFavoritesOverlay>(*this));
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
    void actionsViewAddActionAtIndexPath(KPActionsView&, IndexPath) override { }
    void actionsViewRemoveAction(KPActionsView&, const RefPtr<KPActionBase>&, IndexPath) override { }
    void actionsViewEditAction(KPActionsView&, const RefPtr<KPActionBase>&, IndexPath) override { }
    void actionsViewShareAction(KPActionsView&, const RefPtr<KPAction>&, IndexPath) override { }
    void actionsViewShareActionFolder(KPActionsView&, const RefPtr<KPActionBase>&, IndexPath) override { }
    void actionsViewEditing(KPActionsView& grid, bool editing) override
    {
        if (editing)
            grid.setEditingMode(false);
    }

private:
    RefPtr<KPActionDataSource> m_store;
    RefPtr<KPActionsView> m_grid;
};

} // namespace

ORVEX_DEFINE_CLASS(FillingView)
ORVEX_DEFINE_CLASS(LauncherScreen)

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
    auto screen = make<LauncherScreen>(HostStore::open());
    auto performer = KPActionPerformer::actionPerformer();
    performer->setActive(true);
    RefPtr<ViewController> root = window->rootViewController();
    if (!root || !root->presentViewController(screen, false))
        return HostStore::fail(1, "the launcher could not be shown");
    while (window->pumpEvents())
        RunLoop::main().runFor(std::chrono::milliseconds(16));
    // A run under way ends before the process does: its thread still uses what the exit tears down. Runs
    // that had not started yet go with the window, and one still under way is cancelled, since nothing
    // can answer its questions any more.
    performer->setActive(false);
    if (performer->performInProgress())
        performer->cancelPerformingAction();
    while (performer->performInProgress() || performer->isRunThreadBusy())
        RunLoop::main().runFor(std::chrono::milliseconds(16));
    return 0;
}
