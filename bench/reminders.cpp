// Reminders over the folder store. A folder of 10,000 reminders in 50 lists is opened cold (a store and
// data source made anew over a fresh copy of the folder) and the "Today" smart list is listed with the
// counters of every list, as the lists screen's counter service makes them: within 200 ms. Checking off
// one of today's reminders on the Today screen, as a person does (a tap on its completion control,
// saved to its file), and drawing the screen's next frame: within 16 ms, one 60 Hz frame.
// `todoman list` of the same folder's reminders due today, run as a person would, is reported beside
// the first; both sides' counts of today's reminders, and the check-off in the file and on the screen,
// are checked before anything is timed.

#include "calendar/CalendarReminder.h"
#include "calendar/EventStore.h"
#include "calendar/ItemDateComponents.h"
#include "image/Image.h"
#include "loop/RunLoop.h"
#include "reminders/KPCustomCalendar.h"
#include "reminders/KPReminderCell.h"
#include "reminders/KPReminderCompletionView.h"
#include "reminders/KPReminderCounterService.h"
#include "reminders/KPReminderCounts.h"
#include "reminders/KPRemindersDataSourceImpl.h"
#include "reminders/KPRemindersViewController.h"
#include "runtime/Clock.h"
#include "runtime/Color.h"
#include "services/KPFrameworkStartup.h"
#include "support/BenchSupport.h"
#include "support/TemporaryFolder.h"
#include "ui/NavigationController.h"
#include "ui/ScreenDriver.h"
#include "ui/ScriptedPresenter.h"
#include "ui/TableView.h"
#include "ui/Window.h"
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>

using namespace Orvex;
namespace fs = std::filesystem;

namespace {

constexpr int listCount = 50;
constexpr int reminderCount = 10000;
// Every 25th reminder is due today: 400 of them.
constexpr int todayEvery = 25;
constexpr int todayCount = reminderCount / todayEvery;

OrvexBench::TemporaryFolder s_root("reminders");

std::string today()
{
    std::time_t now = std::time(nullptr);
    char day[16];
    std::strftime(day, sizeof day, "%Y%m%d", std::localtime(&now));
    return day;
}

fs::path sourceRoot() { return s_root.path() / "source"; }

// The folder as another tool would have written it.
void writeFolder()
{
    static bool written = false;
    if (written)
        return;
    written = true;
    std::string due = today();
    fs::path calendars = sourceRoot() / "Calendars";
    for (int list = 0; list < listCount; ++list) {
        fs::path folder = calendars / ("list-" + std::to_string(list));
        fs::create_directories(folder);
        std::ofstream(folder / "displayname") << "List " << list;
        std::ofstream(folder / "entitytype") << "reminders";
    }
    for (int index = 0; index < reminderCount; ++index) {
        std::string uid = "R-" + std::to_string(index);
        std::ofstream file(calendars / ("list-" + std::to_string(index % listCount)) / (uid + ".ics"));
        file << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VTODO\r\nUID:" << uid
             << "\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Reminder " << index << "\r\n";
        if (index % todayEvery == 0)
            file << "DUE;VALUE=DATE:" << due << "\r\n";
        else if (index % 3 == 0)
            file << "DUE;VALUE=DATE:20991231\r\n";
        file << "END:VTODO\r\nEND:VCALENDAR\r\n";
    }
}

int s_copies = 0;

// A data root whose folder is a copy of the source's, linked file by file: a store that never read it.
fs::path freshRoot()
{
    fs::path root = s_root.path() / ("copy-" + std::to_string(++s_copies));
    fs::copy(sourceRoot(), root, fs::copy_options::recursive | fs::copy_options::create_hard_links);
    return root;
}

// Removes a copy once the store has let go of it: the process's store follows the data root, and one
// left watching the copy would take its 10,000 removals as changes while the next copy is timed.
void removeRoot(const fs::path& root)
{
    fs::path idle = s_root.path() / "idle";
    fs::create_directories(idle);
    setenv("ORVEX_HOME", idle.c_str(), 1);
    Orvex::EventStore::shared();
    fs::remove_all(root);
}

RefPtr<KPCalendar> smartList(KPRemindersDataSourceImpl& dataSource, const char* identifier)
{
    for (auto& list : dataSource.customCalendars()) {
        if (list->calendarIdentifier() == identifier)
            return list;
    }
    return nullptr;
}

KPReminders listed(const KPCalendar& list)
{
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<KPReminders> result;
    list.listReminders([&](KPReminders reminders) {
        std::lock_guard lock(mutex);
        result = std::move(reminders);
        answered.notify_all();
    }, false);
    std::unique_lock lock(mutex);
    answered.wait(lock, [&] { return result.has_value(); });
    return *result;
}

struct Shown {
    RefPtr<KPRemindersDataSourceImpl> dataSource;
    RefPtr<KPCalendar> today;
    KPReminders reminders;
    uint32_t todayCount { 0 };
    uint32_t counted { 0 };
    // Lists whose counter is their share of the folder's reminders.
    uint32_t fullLists { 0 };
};

// Opens the store under the root and shows "Today" with every list's counts.
Shown showToday(const fs::path& root)
{
    setenv("ORVEX_HOME", root.c_str(), 1);
    Shown shown;
    shown.dataSource = make<KPRemindersDataSourceImpl>();
    shown.today = smartList(*shown.dataSource, "today");
    shown.reminders = listed(*shown.today);
    // The counters as the lists screen's counter service makes them, from one listing of every open reminder.
    KPReminders all = shown.dataSource->remindersForCalendar(nullptr, false, false);
    KPCalendars lists = shown.dataSource->allCalendars();
    auto counters = KPReminderCounterService::countsOfLists(lists, all);
    for (auto& list : lists) {
        auto found = counters.find(list->calendarIdentifier());
        RefPtr<KPReminderCounts> counts = found == counters.end() ? nullptr : found->second;
        shown.counted += counts ? 1 : 0;
        if (counts && list->calendarIdentifier() == "today")
            shown.todayCount = counts->count();
        else if (counts && list->calendarIdentifier().startsWith("list-") && counts->count() == reminderCount / listCount)
            ++shown.fullLists;
    }
    return shown;
}

int todomanToday(const fs::path& root)
{
    fs::path config = root / "todoman-config";
    fs::create_directories(config / "todoman");
    std::ofstream(config / "todoman" / "config.py") << "path = \"" << (root / "Calendars").string() << "/*\"\n"
        << "date_format = \"%Y-%m-%d\"\ntime_format = \"%H:%M\"\n"
        << "cache_path = \"" << (root / "todoman-cache.sqlite3").string() << "\"\n";
    std::string command = "LANG=C.UTF-8 LC_ALL=C.UTF-8 XDG_CONFIG_HOME='" + config.string()
        + "' /usr/bin/todoman --porcelain list --due 24";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    int summaries = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        if (std::string_view(line).find("\"summary\":") != std::string_view::npos)
            ++summaries;
    }
    return pclose(pipe) == 0 ? summaries : -1;
}

// The Today screen over a fresh copy of the folder, presented in the window of a scripted presenter at
// the device's size as a person sees it, and the reminder of its first row.
class TodayScreen {
public:
    TodayScreen()
        : m_root(freshRoot())
    {
        setenv("ORVEX_HOME", m_root.c_str(), 1);
        m_dataSource = make<KPRemindersDataSourceImpl>();
        KPRemindersDataSource::install(m_dataSource);
        m_presenter = ScriptedPresenter::create();
        Presenter::setCurrent(m_presenter);
        m_screen = KPRemindersViewController::controllerForCalendar(smartList(*m_dataSource, "today"), m_dataSource);
        m_shown = m_presenter->rootViewController()->presentViewController(NavigationController::create(m_screen), false)
            && RunLoop::main().runUntil([&] { return m_screen->appeared() && !m_screen->refreshInProgress(); }, std::chrono::seconds(60));
        if (!m_shown)
            return;
        m_presenter->window()->update();
        m_screen->tableView().layoutIfNeeded();
        m_reminder = m_screen->reminderAtIndexPath({ 0, 0 });
    }
    ~TodayScreen()
    {
        Presenter::setCurrent(nullptr);
        drain();
        KPRemindersDataSource::install(nullptr);
        m_dataSource->releaseResources();
        m_screen = nullptr;
        m_presenter = nullptr;
        m_reminder = nullptr;
        m_dataSource = nullptr;
        removeRoot(m_root);
    }

    bool shown() const { return m_shown && m_reminder; }
    const RefPtr<KPReminder>& reminder() const { return m_reminder; }
    // The reminder's row as the table shows it now.
    KPReminderCell* cell()
    {
        auto path = m_screen->indexPathForReminder(*m_reminder);
        return path ? dynamic_cast<KPReminderCell*>(m_screen->tableView().cellForRowAtIndexPath(*path).get()) : nullptr;
    }
    // A tap on the completion control of the reminder's row, then the screen's next frame: what the main
    // loop was given to do, the window's layout and the drawing of the screen.
    RefPtr<Image> checkOff()
    {
        KPReminderCell* row = cell();
        if (!row || !ScreenDriver(m_presenter->window()).tap(row->completionView()))
            return nullptr;
        drain();
        m_presenter->window()->update();
        return m_screen->view()->snapshot();
    }
    // Whether the reminder's file says it is completed, read by a store of its own.
    bool completedInItsFile() const
    {
        auto store = EventStore::create(String((m_root / "Calendars").string()), false);
        auto* stored = dynamic_cast<CalendarReminder*>(store->calendarItem(m_reminder->calendarItemIdentifier()).get());
        return stored && stored->isCompleted();
    }

private:
    static void drain()
    {
        while (RunLoop::main().runOnce()) { }
    }

    fs::path m_root;
    RefPtr<KPRemindersDataSourceImpl> m_dataSource;
    RefPtr<ScriptedPresenter> m_presenter;
    RefPtr<KPRemindersViewController> m_screen;
    RefPtr<KPReminder> m_reminder;
    bool m_shown { false };
};

void expectSameWork()
{
    writeFolder();
    {
        fs::path root = freshRoot();
        Shown shown = showToday(root);
        OrvexBench::expectSame("today's reminders listed", shown.reminders.size() == todayCount);
        OrvexBench::expectSame("today's counter", shown.todayCount == todayCount);
        OrvexBench::expectSame("a counter for every list", shown.counted == shown.dataSource->allCalendars().size());
        OrvexBench::expectSame("every list counts its reminders", shown.fullLists == listCount);
        shown.dataSource->releaseResources();
        shown = {};
        removeRoot(root);
    }
    OrvexBench::expectSame("todoman's reminders due today", todomanToday(freshRoot()) == todayCount);

    TodayScreen today;
    OrvexBench::expectSame("the Today screen shows today's reminders", today.shown() && !today.reminder()->isCompleted());
    RefPtr<Image> frame = today.checkOff();
    OrvexBench::expectSame("a tap checks the reminder off in its file and in its row",
        frame && frame->size().width > 0 && today.completedInItsFile() && today.cell() && today.cell()->completionView().completed());
    frame = today.checkOff();
    OrvexBench::expectSame("a second tap opens it again", frame && !today.completedInItsFile() && !today.cell()->completionView().completed());
}

void openToday(benchmark::State& state)
{
    writeFolder();
    for (auto _ : state) {
        state.PauseTiming();
        fs::path root = freshRoot();
        state.ResumeTiming();
        Shown shown = showToday(root);
        benchmark::DoNotOptimize(shown.todayCount);
        state.PauseTiming();
        shown.dataSource->releaseResources();
        shown = {};
        removeRoot(root);
        state.ResumeTiming();
    }
}
BENCHMARK(openToday)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void todomanTodayList(benchmark::State& state)
{
    writeFolder();
    for (auto _ : state) {
        state.PauseTiming();
        fs::path root = freshRoot();
        state.ResumeTiming();
        benchmark::DoNotOptimize(todomanToday(root));
        state.PauseTiming();
        fs::remove_all(root);
        state.ResumeTiming();
    }
}
BENCHMARK(todomanTodayList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same reminder checked off and opened again in turn, a frame each.
void checkOff(benchmark::State& state)
{
    writeFolder();
    TodayScreen today;
    if (!today.shown()) {
        state.SkipWithError("the Today screen did not show");
        return;
    }
    for (auto _ : state) {
        RefPtr<Image> frame = today.checkOff();
        if (!frame) {
            state.SkipWithError("the reminder's row was not there to tap");
            break;
        }
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(checkOff)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    KPFrameworkStartup::start();
    expectSameWork();
    OrvexBench::RatioTable table;
    table.compareLimit("open 10,000 reminders in 50 lists cold, show Today with the counters", "openToday", 0.2);
    table.reportPeer("the same folder's reminders due today, todoman list", "openToday", "todomanTodayList");
    table.compareLimit("check off a reminder on the Today screen and draw its next frame", "checkOff", 0.016);
    return table.run(argc, argv);
}
