// Reminders over the folder store. A folder of 10,000 reminders in 50 lists is opened cold (a store and
// data source made anew over a fresh copy of the folder) and the "Today" smart list is listed with the
// counters of every list: within 200 ms. Checking off one of today's reminders (saved to its file) and
// counting the list again, as the list screen does before it redraws: within 16 ms, one 60 Hz frame.
// `todoman list` of the same folder's reminders due today, run as a person would, is reported beside
// the first; both sides' counts of today's reminders are checked before anything is timed.

#include "calendar/ItemDateComponents.h"
#include "image/Image.h"
#include "runtime/Color.h"
#include "runtime/Clock.h"
#include "reminders/KPCustomCalendar.h"
#include "reminders/KPReminderCounts.h"
#include "reminders/KPRemindersDataSourceImpl.h"
#include "support/BenchSupport.h"
#include "support/TemporaryFolder.h"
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
    KPReminders all = shown.dataSource->remindersForCalendar(nullptr, false, false);
    for (auto& list : shown.dataSource->allCalendars()) {
        auto counts = list->countReminders(all);
        shown.counted += counts ? 1 : 0;
        if (list->calendarIdentifier() == "today")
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

void expectSameWork()
{
    writeFolder();
    Shown shown = showToday(freshRoot());
    OrvexBench::expectSame("today's reminders listed", shown.reminders.size() == todayCount);
    OrvexBench::expectSame("today's counter", shown.todayCount == todayCount);
    OrvexBench::expectSame("a counter for every list", shown.counted == shown.dataSource->allCalendars().size());
    OrvexBench::expectSame("every list counts its reminders", shown.fullLists == listCount);
    shown.dataSource->releaseResources();
    OrvexBench::expectSame("todoman's reminders due today", todomanToday(freshRoot()) == todayCount);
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
        fs::remove_all(root);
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

void checkOff(benchmark::State& state)
{
    writeFolder();
    fs::path root = freshRoot();
    Shown shown = showToday(root);
    size_t next = 0;
    for (auto _ : state) {
        RefPtr<KPReminder> reminder = shown.reminders[next++ % shown.reminders.size()];
        reminder->setCompleted(!reminder->isCompleted());
        if (!shown.dataSource->saveReminder(*reminder, nullptr)) {
            state.SkipWithError("the reminder was not saved");
            break;
        }
        auto counts = shown.today->countReminders(shown.reminders);
        benchmark::DoNotOptimize(counts);
    }
    shown.dataSource->releaseResources();
}
BENCHMARK(checkOff)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    expectSameWork();
    OrvexBench::RatioTable table;
    table.compareLimit("open 10,000 reminders in 50 lists cold, show Today with the counters", "openToday", 0.2);
    table.reportPeer("the same folder's reminders due today, todoman list", "openToday", "todomanTodayList");
    table.compareLimit("check off a reminder of Today and count the list again", "checkOff", 0.016);
    return table.run(argc, argv);
}
