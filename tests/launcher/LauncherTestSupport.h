#pragma once

#include "core/RefPtr.h"
#include "engine/KPActionPerformerDelegate.h"
#include "engine/KPTasks.h"
#include "launcher/KPActionsView.h"
#include "launcher/KPActionsViewDelegate.h"
#include "launcher/KPFavoritesDataSource.h"
#include "model/KPAction.h"
#include "runtime/Color.h"
#include "runtime/Date.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "support/VirtualClock.h"
#include <functional>
#include <gtest/gtest.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

class KPAction;
class KPActionDataSource;
class KPLocation;

namespace LauncherTest {

// A data root of the test's own with an empty store and a favorites ranking over it, installed as the
// process's provider; the clock is virtual from a fixed local moment, and the position is settable.
class FavoritesTest : public ::testing::Test {
public:
    FavoritesTest();
    ~FavoritesTest() override;

protected:
    // An action of that name, added to the store at the next free slot.
    Orvex::RefPtr<KPAction> addAction(const Orvex::String& name, bool includeInFavorites = true);
    // A run of the action at the given moment, from the given place (none when null).
    void recordRun(const KPAction&, Orvex::Date, Orvex::RefPtr<KPLocation> = nullptr);
    void moveTo(Orvex::RefPtr<KPLocation>);
    std::vector<Orvex::String> favoriteNames(const Orvex::String& domain = {});

    OrvexTest::TemporaryDirectory m_root;
    OrvexTest::ScopedEnvironment m_environment;
    std::optional<OrvexTest::VirtualClock> m_clock;
    Orvex::RefPtr<KPActionDataSource> m_store;
    Orvex::RefPtr<KPFavoritesDataSource> m_favorites;
    Orvex::RefPtr<KPLocation> m_here;
    Orvex::Date m_now;
};

// A local moment (the test's zone is fixed to UTC).
Orvex::Date at(int year, int month, int day, int hour, int minute, double second = 0);
Orvex::RefPtr<KPLocation> place(double latitude, double longitude);
// "x,y wxh", for tables of frames.
std::string frameText(const Orvex::Rect&);
// An action without tasks, imported into the data root as `orvex import` does and answered as the person
// who imported it would: it runs without asking. Answers whether the import worked.
bool importEmptyAction(const std::filesystem::path& root, const std::string& uid, const std::string& name);
// Runs `orvex launcher` on this (the main) thread while the person acts on another, then closes its window
// as a person would; answers the command's exit status.
int runLauncher(const std::function<void()>& person);
// The calls recorded so far, joined by ", ", and forgotten.
std::string takeJoined(std::vector<std::string>&);

// Every run the performer ends, as "<uid> <result>"; told on any thread.
class RunEndings final : public Orvex::Object, public KPActionPerformerDelegate {
public:
    void performEnded(KPRuntimeActionContext*, int64_t result) override;
    std::vector<std::string> endings();

private:
    std::mutex m_lock;
    std::vector<std::string> m_endings;
};

// The device profile and orientation for one scope (an orvex support that answers the orientation).
class DeviceScope {
public:
    DeviceScope(const char* device, bool landscape);
    ~DeviceScope();
};

// Lets the virtual clock run on by the seconds, serving the main loop's timers as they come due.
void pass(double seconds);

// Every call of the grid, as one line.
class GridRecorder final : public KPActionsViewDelegate {
public:
    void actionsViewAddActionAtIndexPath(KPActionsView&, Orvex::IndexPath path) override { calls.push_back("add " + std::to_string(path.item())); }
    void actionsViewRemoveAction(KPActionsView&, const Orvex::RefPtr<KPActionBase>& action, Orvex::IndexPath) override { calls.push_back("remove " + action->name().utf8()); }
    void actionsViewEditAction(KPActionsView&, const Orvex::RefPtr<KPActionBase>& action, Orvex::IndexPath) override { calls.push_back("edit " + action->name().utf8()); }
    void actionsViewShareAction(KPActionsView&, const Orvex::RefPtr<KPAction>& action, Orvex::IndexPath) override { calls.push_back("share " + action->name().utf8()); }
    void actionsViewShareActionFolder(KPActionsView&, const Orvex::RefPtr<KPActionBase>& folder, Orvex::IndexPath) override { calls.push_back("share folder " + folder->name().utf8()); }
    void actionsViewOpenFolder(KPActionsView& grid, const Orvex::RefPtr<KPActionBase>& folder, std::optional<Orvex::IndexPath> path) override
    {
        calls.push_back("open " + folder->name().utf8());
        openedAt = path;
        if (followsFolders)
            grid.setActionFolder(folder);
    }
    void actionsViewCloseFolder(KPActionsView& grid) override
    {
        calls.push_back("close");
        if (followsFolders)
            grid.setActionFolder(nullptr);
    }
    void actionsViewPerformAction(KPActionsView&, const Orvex::RefPtr<KPAction>& action, const Orvex::RefPtr<KPTasks>&, const Orvex::RefPtr<Orvex::Dictionary>&) override
    {
        calls.push_back("perform " + action->name().utf8());
    }
    void actionsViewEditing(KPActionsView&, bool editing) override { calls.push_back(editing ? "editing on" : "editing off"); }
    void actionsViewTapAtPoint(KPActionsView&, Orvex::Point) override { calls.push_back("tap outside"); }
    void actionsViewSearch(KPActionsView&) override { calls.push_back("search"); }
    void scheduleActionToPerform(KPActionsView&, const Orvex::RefPtr<KPAction>& action, const Orvex::RefPtr<Orvex::Dictionary>& variables,
        const Orvex::RefPtr<Orvex::Object>& runDelegate) override
    {
        calls.push_back("drop on " + action->name().utf8());
        scheduled.push_back({ variables, runDelegate });
    }
    void scheduleInstallAction(KPActionsView&, const Orvex::RefPtr<KPAction>& action, const Orvex::RefPtr<Orvex::Dictionary>& variables,
        bool initialize, bool perform, const Orvex::RefPtr<Orvex::Object>& runDelegate) override
    {
        calls.push_back("install " + action->name().utf8() + (initialize ? " initialized" : "") + (perform ? " and run" : ""));
        scheduled.push_back({ variables, runDelegate });
    }

    void actionsViewDropStarted(KPActionsView&, Orvex::Point) override
    {
        if (recordsDropSessions)
            calls.push_back("drop started");
    }
    void actionsViewDropLocationChanged(KPActionsView&, Orvex::Point) override
    {
        if (recordsDropSessions)
            calls.push_back("drop moved");
    }
    void actionsViewDropFinished(KPActionsView&) override
    {
        if (recordsDropSessions)
            calls.push_back("drop finished");
    }

    std::string take()
    {
        std::string joined;
        for (const auto& call : calls)
            joined += (joined.empty() ? "" : ", ") + call;
        calls.clear();
        return joined;
    }
    std::vector<std::string> calls;
    std::vector<std::pair<Orvex::RefPtr<Orvex::Dictionary>, Orvex::RefPtr<Orvex::Object>>> scheduled;
    // Opens and closes folders as asked, as a hosting screen does.
    bool followsFolders { false };
    // Where the grid said the last opened folder stands.
    std::optional<Orvex::IndexPath> openedAt;
    // Records the start, moves and end of outside items dragged over the grid.
    bool recordsDropSessions { false };
    // What a long press on an action shows.
    Orvex::RefPtr<Orvex::ContextMenuConfiguration> menu;
    Orvex::RefPtr<Orvex::ContextMenuConfiguration> uiContextMenuConfigurationForAction(const Orvex::RefPtr<KPActionBase>&) override { return menu; }
};

} // namespace LauncherTest
