#include "HostWidgetExport.h"

#include "HostCommands.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerDelegate.h"
#include "launcher/KPFavoritesDataSource.h"
#include "launcher/KPFavoritesDataSourceResult.h"
#include "launcher/KPSharedFavorites.h"
#include "loop/RunLoop.h"
#include "model/KPActionDataSource.h"
#include "model/KPSettings.h"
#include "notify/NotificationCenter.h"
#include "notify/NotificationObserver.h"
#include "runtime/WeakPtr.h"
#include <atomic>

using namespace Orvex;

namespace {

// How often, and how many times, the main loop looks again for the runs to have let go after one ended;
// a run still under way after that exports at its own end.
constexpr double settleCheckInterval = 0.1;
constexpr int settleChecks = 50;

// Hears the ends of runs and the widget's settings, and exports once what changed has settled.
class WidgetExportFollower final : public Object, public KPActionPerformerDelegate {
public:
    WidgetExportFollower()
    {
        WeakPtr<WidgetExportFollower> weakSelf(this);
        m_settingsObserver = NotificationCenter::defaultCenter().addObserver(KPSettings::notificationSettings,
            [weakSelf](const Notification& notification) {
                String key = notification.object().isString() ? notification.object().string() : String();
                if (key != "widgetEnabled" && key != "widgetLayout")
                    return;
                if (auto self = weakSelf.strongRef())
                    self->changed();
            });
    }

    // The usage record of a run is written after its delegates hear the end: the export waits for it.
    void performEnded(KPRuntimeActionContext*, int64_t) override { changed(); }

    // While the first run runs, the main thread, which only waits for it, opens the suites that the
    // run's end and then the export read: the process's own defaults (the new-action marks and the
    // widget's settings), the usage records' (reading the records) and the widget's. The run thread
    // finds them open.
    void performStarted(KPRuntimeActionContext*) override
    {
        if (m_opening.exchange(true))
            return;
        WeakPtr<WidgetExportFollower> weakSelf(this);
        RunLoop::main().post([weakSelf] {
            if (auto self = weakSelf.strongRef())
                self->openSuites();
        });
    }

    void finish()
    {
        m_settingsObserver.remove();
        if (m_pending.exchange(false))
            HostWidgetExport::exportFavorites();
    }

private:
    // A suite's file is opened by its first read. The favorites read the usage records when they are
    // made, and keep their suite.
    void openSuites()
    {
        KPSettings::getInstance().widgetEnabled();
        KPFavoritesDataSource::favoritesDataSource();
        KPSharedFavorites::sharedFavorites()->widgetEnabled();
    }

    void changed()
    {
        m_pending = true;
        WeakPtr<WidgetExportFollower> weakSelf(this);
        RunLoop::main().post([weakSelf] {
            if (auto self = weakSelf.strongRef())
                self->exportWhenSettled(settleChecks);
        });
    }

    void exportWhenSettled(int checksLeft)
    {
        if (!m_pending)
            return;
        if (!performerSettled(*KPActionPerformer::actionPerformer())) {
            if (checksLeft <= 0)
                return;
            WeakPtr<WidgetExportFollower> weakSelf(this);
            RunLoop::main().postAfter(RunLoop::Seconds(settleCheckInterval), [weakSelf, checksLeft] {
                if (auto self = weakSelf.strongRef())
                    self->exportWhenSettled(checksLeft - 1);
            });
            return;
        }
        if (m_pending.exchange(false))
            HostWidgetExport::exportFavorites();
    }

    std::atomic<bool> m_pending { false };
    std::atomic<bool> m_opening { false };
    NotificationObserver m_settingsObserver;
};

} // namespace

HostWidgetExport::HostWidgetExport()
    : m_follower(make<WidgetExportFollower>())
{
    KPActionPerformer::actionPerformer()->addDelegate(m_follower);
}

HostWidgetExport::~HostWidgetExport()
{
    KPActionPerformer::actionPerformer()->removeDelegate(m_follower.get());
    static_cast<WidgetExportFollower*>(m_follower.get())->finish();
}

void HostWidgetExport::exportFavorites()
{
    // Other processes may have run or changed actions since this one loaded them.
    KPActionDataSource::dataSource()->loadActionIndex(false);
    auto favorites = KPFavoritesDataSource::favoritesDataSource();
    favorites->loadActionUsages();
    if (auto result = favorites->getFavorites(true))
        KPSharedFavorites::sharedFavorites()->exportFavorites(*result);
}
