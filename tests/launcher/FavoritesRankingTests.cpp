/*
 * Checks how recorded runs become a ranked list of favorites. A test adds actions to the fixture's
 * store, records runs at chosen dates and places, then asks m_favorites for weights or names.
 * Records live both in the data source's memory and as a JSON list per action in the statistics
 * defaults, so several tests reload, or build a second KPFavoritesDataSource, to compare the two.
 * Scores depend on the present moment, so the virtual clock has to be set before a ranking or a
 * match is asked for.
 */
#include "LauncherTestSupport.h"

#include "defaults/UserDefaults.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "launcher/KPActionUsage.h"
#include "launcher/KPFavoritesDataSourceResult.h"
#include "launcher/KPSharedFavorites.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionFolder.h"
#include "model/KPJSONSerializer.h"
#include "notify/NotificationCenter.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "utilities/KPLocation.h"
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace Orvex;
using namespace LauncherTest;

namespace {

class FavoritesRanking : public FavoritesTest { };

constexpr double hour = 3600;

// Gives -1 for an action without a weight, a score no table expects, so a missing entry fails the
// comparison instead of reading an empty optional.
float weightOf(KPFavoritesDataSourceResult& result, const KPAction& action)
{
    return result.weight(action.uid()).value_or(-1);
}

// The sums show the parts of a score: 1 for the record, 5 for the place, 2 for the time of day and
// 2 for the weekday. The run ten minutes ago, at the same place and nearly the same time, gets
// just 1, because a record of the present day earns no bonus.
TEST_F(FavoritesRanking, ScoresARunByPlaceTimeOfDayAndWeekday)
{
    // Now is Wednesday 2026-03-11 09:00 here.
    auto office = place(48.8566, 2.3522);
    auto across = place(48.8566, 2.3522 + 0.01); // about 730 m east: outside the 500 m radius
    moveTo(office);
    // The time window includes its end: 30 minutes off adds 2, 31 minutes off adds nothing. Two
    // weeks are 336 hours, beyond the default period of 240, so the score 0 stands for having no
    // entry.
    struct Case {
        const char* name;
        Date when;
        RefPtr<KPLocation> where;
        float score;
    } cases[] = {
        { "ten minutes ago here", m_now.addingTimeInterval(-600), office, 1 },
        { "yesterday at this hour here", m_now.addingTimeInterval(-24 * hour), office, 1 + 5 + 2 },
        { "a week ago at this hour here", m_now.addingTimeInterval(-7 * 24 * hour), office, 1 + 2 + 2 + 5 },
        { "a week ago at this hour elsewhere", m_now.addingTimeInterval(-7 * 24 * hour), across, 1 + 2 + 2 },
        { "yesterday 31 minutes earlier, no fix", m_now.addingTimeInterval(-24 * hour - 31 * 60), nullptr, 1 },
        { "yesterday 30 minutes later, no fix", m_now.addingTimeInterval(-24 * hour + 30 * 60), nullptr, 1 + 2 },
        { "two weeks ago", m_now.addingTimeInterval(-14 * 24 * hour), office, 0 },
    };
    std::vector<RefPtr<KPAction>> actions;
    for (const auto& entry : cases) {
        actions.push_back(addAction(entry.name));
        recordRun(*actions.back(), entry.when, entry.where);
    }
    // The true asks for a new computation; with false the last result may come back.
    auto result = m_favorites->getFavorites(true);
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(cases[index].name);
        if (cases[index].score == 0)
            EXPECT_FALSE(result->weight(actions[index]->uid())) << "expired records do not count";
        else
            EXPECT_FLOAT_EQ(weightOf(*result, *actions[index]), cases[index].score);
    }
    EXPECT_EQ(favoriteNames().front(), "a week ago at this hour here");
    EXPECT_EQ(favoriteNames().size(), std::size(cases) - 1);
}

TEST_F(FavoritesRanking, ARecordCountsUntilTheExpiryPeriodEnds)
{
    auto boundary = addAction("boundary");
    auto older = addAction("older");
    // Exactly 240 hours old is still inside the period, one second more is outside.
    recordRun(*boundary, m_now.addingTimeInterval(-240 * hour));
    recordRun(*older, m_now.addingTimeInterval(-240 * hour - 1));
    EXPECT_EQ(favoriteNames(), std::vector<String> { "boundary" });
    EXPECT_EQ(m_favorites->actionUsages(older->uid()).size(), 1u) << "an expired record stays stored";

    // The period is in hours. 241 covers the older record's 240 hours and one second, and since
    // that record was kept, it counts without a new run.
    KPFavoritesDataSource::setUsageExpirePeriod(241);
    EXPECT_EQ(favoriteNames().size(), 2u);
    KPFavoritesDataSource::resetFavoritesCalculationDefaults();
    EXPECT_EQ(KPFavoritesDataSource::usageExpirePeriod(), 240);
}

// The distance between two times of day is taken the short way round the clock: 23:50 and 00:10
// are 20 minutes apart, not 1420. From 23:30, a record at 00:00 is 30 minutes away and matches,
// while 00:01 does not. The last case is just five minutes apart and still fails, since it lies on
// the present day.
TEST_F(FavoritesRanking, TheTimeOfDayWindowWrapsAroundMidnight)
{
    struct Case {
        const char* now;
        Date nowDate;
        Date record;
        bool matches;
    } cases[] = {
        { "23:50, record 00:10 the day before", at(2026, 3, 11, 23, 50), at(2026, 3, 10, 0, 10), true },
        { "00:10, record 23:45 two days before", at(2026, 3, 11, 0, 10), at(2026, 3, 9, 23, 45), true },
        { "23:30, record 00:00 the day before", at(2026, 3, 11, 23, 30), at(2026, 3, 10, 0, 0), true },
        { "23:30, record 00:01 the day before", at(2026, 3, 11, 23, 30), at(2026, 3, 10, 0, 1), false },
        { "00:10, record 23:00 the day before", at(2026, 3, 11, 0, 10), at(2026, 3, 10, 23, 0), false },
        { "12:00, record 12:20 the day before", at(2026, 3, 11, 12, 0), at(2026, 3, 10, 12, 20), true },
        { "00:10, record 00:05 the same day", at(2026, 3, 11, 0, 10), at(2026, 3, 11, 0, 5), false },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.now);
        // isMatchesTime is given just the record and takes the present moment from the clock, so
        // the clock has to move first.
        Clock::useVirtualTime(entry.nowDate);
        KPActionUsage usage("uid", entry.record, nullptr, 0);
        EXPECT_EQ(m_favorites->isMatchesTime(usage), entry.matches);
    }
}

TEST_F(FavoritesRanking, ADayStartsAtLocalMidnightInAZoneOfHalfHours)
{
    // Five and a half hours ahead of UTC, local midnight falls in the middle of a UTC hour. Now is Thursday
    // 2026-03-12 00:10 there.
    OrvexTest::ScopedEnvironment zone("TZ", "Asia/Kolkata");
    // Given in UTC: 18:40 plus 5:30 hours is 00:10 on the next local day.
    m_now = at(2026, 3, 11, 18, 40);
    Clock::useVirtualTime(m_now);
    constexpr double minute = 60;
    // Days and weekdays are local ones. 7 days and 25 minutes before Thursday 00:10 is Wednesday
    // 23:45: the time of day matches, the weekday does not, so the score is 3. In UTC both moments
    // fall on a Wednesday, at 18:15 and 18:40, and counting UTC days would wrongly add 2 for the
    // weekday.
    struct Case {
        const char* name;
        double age;
        float score;
    } cases[] = {
        { "five minutes ago, today", 5 * minute, 1 },
        { "yesterday 00:20", 24 * hour - 10 * minute, 1 + 2 },
        { "Tuesday 23:50", 24 * hour + 20 * minute, 1 + 2 },
        { "a week ago 00:10", 7 * 24 * hour, 1 + 2 + 2 },
        { "a week ago, Wednesday 23:45", 7 * 24 * hour + 25 * minute, 1 + 2 },
        { "Friday a week ago 00:45", 6 * 24 * hour - 35 * minute, 1 },
    };
    std::vector<RefPtr<KPAction>> actions;
    for (const auto& entry : cases) {
        actions.push_back(addAction(entry.name));
        recordRun(*actions.back(), m_now.addingTimeInterval(-entry.age));
    }
    auto result = m_favorites->getFavorites(true);
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(cases[index].name);
        EXPECT_FLOAT_EQ(weightOf(*result, *actions[index]), cases[index].score);
    }
}

// The notification marks the step from no usage records at all to the first one, not an action's
// own first run.
TEST_F(FavoritesRanking, TheFirstUsageEverPostsFavoritesAvailable)
{
    int posts = 0;
    auto observer = NotificationCenter::defaultCenter().addObserver(NOTIFICATION_FAVORITES_AVAILABLE, [&](const auto&) { ++posts; });
    auto first = addAction("first");
    auto second = addAction("second");
    recordRun(*first, m_now);
    EXPECT_EQ(posts, 1);
    recordRun(*first, m_now);
    recordRun(*second, m_now);
    EXPECT_EQ(posts, 1) << "neither a second run nor another action's first run";

    // The false makes this an action whose runs leave no record, so both ways into the list are
    // tried: a run and a pin.
    auto hidden = addAction("hidden", false);
    recordRun(*hidden, m_now);
    EXPECT_TRUE(m_favorites->actionUsages(hidden->uid()).empty());
    KPSharedFavorites::sharedFavorites()->addPinnedFavoriteByUID(hidden->uid());
    auto names = favoriteNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "hidden"), 0) << "not even when pinned";
}

// 51 runs lie 1 to 51 minutes back and one more is made at m_now, 52 in all. Memory keeps the 52
// until the next load, whereas the stored list is already cut to the newest 50.
TEST_F(FavoritesRanking, OnlyTheNewestRecordsUpToTheLimitAreStored)
{
    auto action = addAction("busy");
    for (int run = 0; run < 51; ++run)
        recordRun(*action, m_now.addingTimeInterval(-run * 60.0 - 60), run % 2 ? place(48.8566, 2.3522) : nullptr);
    recordRun(*action, m_now);
    auto usages = m_favorites->actionUsages(action->uid());
    ASSERT_EQ(usages.size(), 52u) << "the records beyond the limit stay here until the next load";
    EXPECT_EQ(usages.front()->date(), m_now) << "newest first";
    // This is the test's own copy, so cutting it leaves the data source alone. The list is newest
    // first, so the front 50 are the ones the suite should hold.
    usages.resize(50);
    auto stored = KPJSONSerializer().deSerializeFromNSData(
        KPFavoritesDataSource::userDefaults()->dataForKey(KPFavoritesDataSource::actionUsageProperty(action->uid())).get());
    ASSERT_TRUE(stored.as<Array>());
    EXPECT_EQ(stored.as<Array>()->count(), 50u);
    auto whole = Array::create();
    for (const auto& usage : usages)
        whole->append(Value(usage));
    auto expected = KPJSONSerializer().serializeToNSData(Value(whole), false, Value());
    auto bytes = KPFavoritesDataSource::userDefaults()->dataForKey(KPFavoritesDataSource::actionUsageProperty(action->uid()));
    EXPECT_EQ(std::string(bytes->span().begin(), bytes->span().end()), std::string(expected->span().begin(), expected->span().end()))
        << "the stored text is the serializer's text of the newest 50";

    m_favorites->loadActionUsages();
    EXPECT_EQ(m_favorites->actionUsages(action->uid()).size(), 50u);
    EXPECT_EQ(m_favorites->actionUsages(action->uid()).front()->date(), m_now) << "records survive a reload";
}

// A load after this process's own write answers what a fresh reader of the suite answers, and takes what
// another process wrote since, or a limit it changed, as a fresh reader does.
TEST_F(FavoritesRanking, AReloadAnswersWhatAFreshReaderOfTheSuiteAnswers)
{
    auto action = addAction("busy");
    auto other = addAction("other");
    String key = KPFavoritesDataSource::actionUsageProperty(action->uid());
    // Another process's connection to the same suite.
    auto elsewhere = make<UserDefaults>(String(KPFavoritesProvider::statisticsSuite),
        KPFavoritesDataSource::userDefaults()->databasePath());
    // Joins a record's stored text with its date in memory to nine decimals. Without the date, a
    // record that kept more digits in memory than its text gives back would pass unnoticed; the
    // run at 0.3333337 seconds below puts that to the test.
    auto recordsOf = [&](KPFavoritesDataSource& favorites) {
        std::vector<std::string> texts;
        for (const auto& usage : favorites.actionUsages(action->uid())) {
            char date[40];
            std::snprintf(date, sizeof date, " %.9f", usage->date().timeIntervalSinceReferenceDate());
            texts.push_back(usage->storedJSON() + date);
        }
        return texts;
    };
    // The cases run in order, and each later one builds on what the one before left. 11 first runs
    // and one more give 12; the other process replaces them with 1; the next run makes 2; ten more
    // make 12 again, of which a limit of 5 lets 5 load.
    struct Case {
        const char* what;
        std::function<void()> change;
        size_t records;
    };
    const Case cases[] = {
        { "after this process's own runs", [&] { recordRun(*action, m_now.addingTimeInterval(0.3333337)); }, 12 },
        { "after another process wrote the list", [&] {
             elsewhere->setObject(Value(Data::create(std::string("[") + make<KPActionUsage>(action->uid(), m_now, nullptr, 0)->storedJSON() + "]")), key);
         }, 1 },
        { "after this run once more", [&] { recordRun(*action, m_now.addingTimeInterval(60)); }, 2 },
        { "after another process lowered the limit", [&] {
             // These runs are written before the limit drops, so 12 records reach the suite. The
             // lower limit then cuts what a load takes, not what is stored, which is why the last
             // case finds 12 again.
             for (int run = 0; run < 10; ++run)
                 recordRun(*action, m_now.addingTimeInterval(-run * 60.0 - 60));
             elsewhere->setInteger(5, "favoritesOptions.usageLimit");
         }, 5 },
        { "after another process raised it again", [&] { elsewhere->setInteger(50, "favoritesOptions.usageLimit"); }, 12 },
    };
    for (int run = 0; run < 11; ++run)
        recordRun(*action, m_now.addingTimeInterval(-run * 3600.0 - 7), run % 2 ? place(48.8566, 2.3522) : nullptr);
    recordRun(*other, m_now.addingTimeInterval(-30));
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        test.change();
        m_favorites->loadActionUsages();
        // A new data source reads the suite when it is built, so it stands for a process that has
        // just started.
        auto fresh = make<KPFavoritesDataSource>(m_store);
        EXPECT_EQ(recordsOf(*m_favorites), recordsOf(*fresh));
        EXPECT_EQ(m_favorites->actionUsages(action->uid()).size(), test.records);
        EXPECT_EQ(m_favorites->actionUsages(other->uid()).size(), 1u);
        auto ranked = m_favorites->getFavorites(true);
        auto freshlyRanked = fresh->getFavorites(true);
        EXPECT_EQ(weightOf(*ranked, *action), weightOf(*freshlyRanked, *action));
    }
}

// Two processes that record runs of one action at about the same time keep each other's records: each
// write starts from the records stored when it is made, not from those its process read before.
TEST_F(FavoritesRanking, RunsRecordedByTwoProcessesKeepEachOthersRecords)
{
    auto action = addAction("shared");
    recordRun(*action, m_now.addingTimeInterval(-600));
    // The other process's records, read before either records its run.
    auto other = make<KPFavoritesDataSource>(m_store);
    other->setPositionReader([] { return KPFavoritesDataSource::Position {}; });
    // The other data source does not know this record: its memory ends with the run ten minutes
    // back. If it wrote its list from memory, this one would be lost.
    recordRun(*action, m_now.addingTimeInterval(-60));
    // registerActionUsage takes no date and stamps the run with the clock's time, so the clock is
    // put at m_now to give the offset 0 expected below.
    Clock::useVirtualTime(m_now);
    other->registerActionUsage(*action);
    // The same in the other direction: m_favorites has not reloaded since the other data source
    // wrote.
    recordRun(*action, m_now.addingTimeInterval(30));

    auto fresh = make<KPFavoritesDataSource>(m_store);
    std::vector<double> dates;
    for (const auto& usage : fresh->actionUsages(action->uid()))
        dates.push_back(usage->date().timeIntervalSince(m_now));
    // Seconds from m_now, newest first. Four entries mean that neither writer overwrote the other.
    EXPECT_EQ(dates, (std::vector<double> { 30, 0, -60, -600 }));
    EXPECT_EQ(m_favorites->actionUsages(action->uid()).size(), 4u);
}

// Each record keeps its stored text, written without the generic serializer when it has no place: the
// text must be the serializer's, whatever the uid holds, the date and the movement state.
TEST_F(FavoritesRanking, ARecordsStoredTextIsTheSerializersText)
{
    // Quotes, backslashes, control characters and characters beyond ASCII are where a directly
    // written text could escape differently from the serializer.
    const char* const uids[] = { "7E2A1C3B-5D4F-4A6B-8C9D-0E1F2A3B4C5D", "quote\" back\\ slash/", "tab\t line\n \x01", "\u00e9\u4e2d\U0001f600", "" };
    // Zero, fractional and negative seconds, and a large number with a microsecond at its end,
    // must be printed the same way too.
    const Date dates[] = { m_now, Date(0), Date(819372955.5), Date(-1.25), Date(1e9 + 0.000001) };
    for (const char* uid : uids) {
        for (Date date : dates) {
            for (int64_t state : { int64_t(0), int64_t(2), int64_t(-1) }) {
                for (bool located : { false, true }) {
                    auto usage = make<KPActionUsage>(uid, date, located ? place(48.8566, 2.3522) : nullptr, state);
                    auto expected = KPJSONSerializer().serializeToUTF8(Value(usage), false, Value());
                    ASSERT_TRUE(expected);
                    EXPECT_EQ(usage->storedJSON(), *expected) << uid << " " << date.timeIntervalSinceReferenceDate() << " " << state;
                }
            }
        }
    }
}

// Loading also takes in .actionUsage files from the Statistics folder and its subfolders. A file
// that parses becomes its action's records and is removed; one that does not is renamed, and the
// stored records stay as they were.
TEST_F(FavoritesRanking, AnUnreadableUsageFileKeepsTheStoredRecordsAndIsSetAside)
{
    auto action = addAction("kept");
    auto moved = addAction("moved");
    recordRun(*action, m_now.addingTimeInterval(-hour));
    recordRun(*action, m_now.addingTimeInterval(-2 * hour));
    // A backup copy of the other action's records, as a restore puts it back.
    auto other = Array::create({ Value(make<KPActionUsage>(moved->uid(), m_now.addingTimeInterval(-hour), nullptr, 1)) });
    auto folder = std::filesystem::path(Paths::documentsFolder().utf8()) / "Statistics";
    std::filesystem::create_directories(folder / "nested");
    auto otherData = KPJSONSerializer().serializeToNSData(Value(other), false, Value());
    // The stream is a temporary, so the file is written out and closed at the end of the
    // statement, before the load reads it. Its name carries the action's uid.
    std::ofstream(folder / "nested" / (moved->uid().utf8() + ".actionUsage")) << std::string(otherData->span().begin(), otherData->span().end());
    std::ofstream(folder / (action->uid().utf8() + ".actionUsage")) << "[{\"uid\": truncated";

    m_favorites->loadActionUsages();
    EXPECT_EQ(m_favorites->actionUsages(action->uid()).size(), 2u) << "the good records stay";
    EXPECT_TRUE(KPFavoritesDataSource::userDefaults()->dataForKey(KPFavoritesDataSource::actionUsageProperty(action->uid())));
    EXPECT_FALSE(std::filesystem::exists(folder / (action->uid().utf8() + ".actionUsage")));
    EXPECT_TRUE(std::filesystem::exists(folder / (action->uid().utf8() + ".actionUsage.damaged"))) << "set aside, not deleted";

    ASSERT_EQ(m_favorites->actionUsages(moved->uid()).size(), 1u) << "a readable file is taken in";
    EXPECT_EQ(m_favorites->actionUsages(moved->uid()).front()->locationState(), 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "nested" / (moved->uid().utf8() + ".actionUsage")));

    m_favorites->loadActionUsages();
    EXPECT_EQ(m_favorites->actionUsages(action->uid()).size(), 2u) << "the set-aside file is not read again";
}

// A pin adds 1000000 to an action's own score. That is far more than the five runs of often can
// earn, so both pins come before it, and the one run of once puts it ahead of never.
TEST_F(FavoritesRanking, PinnedFavoritesComeFirstInTheirOrder)
{
    auto often = addAction("often");
    auto once = addAction("once");
    auto never = addAction("never");
    auto gone = String("gone-uid");
    for (int run = 0; run < 5; ++run)
        recordRun(*often, m_now.addingTimeInterval(-hour * (run + 1)));
    recordRun(*once, m_now.addingTimeInterval(-hour));
    auto pins = KPSharedFavorites::sharedFavorites();
    pins->addPinnedFavoriteByUID(never->uid());
    pins->addPinnedFavoriteByUID(gone);
    pins->addPinnedFavoriteByUID(once->uid());

    EXPECT_EQ(favoriteNames(), (std::vector<String> { "once", "never", "often" })) << "automatic: pins by their own scores";
    auto result = m_favorites->getFavorites(false);
    // A float still tells 1000001 from 1000000, so a single run stays visible beside the pin's
    // weight.
    EXPECT_FLOAT_EQ(weightOf(*result, *once), 1000001);
    EXPECT_FLOAT_EQ(result->weight(gone).value_or(0), 1000000) << "a pin whose action is gone keeps its weight";

    pins->setAutomaticallySortPinnedFavorites(false);
    // Switching the automatic order off leaves a stored order that starts from the current
    // ranking, not from the order of pinning.
    auto order = pins->pinnedFavoritesSortOrder();
    ASSERT_TRUE(order);
    EXPECT_EQ(order->get(once->uid()).intValue(), 0);
    EXPECT_EQ(order->get(never->uid()).intValue(), 1);
    order->set(never->uid(), Value(int64_t(0)));
    // Positions need not be consecutive: 0 and 3 are enough to put never before once, against
    // their weights.
    order->set(once->uid(), Value(int64_t(3)));
    pins->setPinnedFavoritesSortOrder(order);
    EXPECT_EQ(favoriteNames(), (std::vector<String> { "never", "once", "often" })) << "manual: by stored position";

    pins->setAutomaticallySortPinnedFavorites(true);
    EXPECT_FALSE(pins->pinnedFavoritesSortOrder());
}

// A computed result stays in use: changes in the store are applied to it in place, which is why
// the checks below read computed and do not ask for a new one.
TEST_F(FavoritesRanking, TheCachedResultFollowsTheStore)
{
    auto first = addAction("first");
    auto second = addAction("second");
    recordRun(*first, m_now.addingTimeInterval(-hour));
    recordRun(*second, m_now.addingTimeInterval(-hour));
    recordRun(*second, m_now.addingTimeInterval(-2 * hour));
    auto computed = m_favorites->getFavoritesForDomain(SHARED_FAVORITES_DOMAIN_IMESSAGE);
    EXPECT_EQ(m_favorites->getFavorites(false), computed) << "the last computation, whatever its domain";

    auto renamed = KPAction::actionWithUid(second->uid(), "renamed", nullptr, second->slot());
    m_store->updateAction(renamed, nullptr);
    EXPECT_EQ(computed->favorites().front()->name(), "renamed");

    // Removal has to clear the computed list, the weight, the records in memory and the stored
    // list in the suite.
    m_store->removeAction(first, nullptr);
    EXPECT_EQ(computed->favorites().size(), 1u);
    EXPECT_FALSE(computed->weight(first->uid()));
    EXPECT_TRUE(m_favorites->actionUsages(first->uid()).empty());
    EXPECT_FALSE(KPFavoritesDataSource::userDefaults()->dataForKey(KPFavoritesDataSource::actionUsageProperty(first->uid())));
}

// Treated like a store, the favorites answer with the store's top level: a folder's children are not
// among its entries, and what is added or updated goes to the top level.
TEST_F(FavoritesRanking, AsAStoreTheFavoritesAnswerForTheTopLevel)
{
    auto outside = addAction("outside");
    auto folder = KPActionFolder::actionFolderWithUid("folder-uid", "Folder", nullptr);
    folder->setSlot(5);
    m_store->addAction(folder, nullptr);
    // The child's slot 7 is higher than the folder's 5, so the maximum of 5 below shows that
    // nested slots do not count. Looking up by uid does reach the child.
    m_store->addAction(KPAction::actionWithUid("inside-uid", "inside", nullptr, 7), folder.get());
    EXPECT_EQ(m_favorites->allActionEntries()->count(), 2u) << "the action and the folder, not the folder's child";
    EXPECT_EQ(m_favorites->getMaxSlotForFolder(), 5);
    EXPECT_EQ(m_favorites->actionByUID("inside-uid")->name(), "inside");
    // Slot 9 becomes the highest at the top level once the action is added there.
    auto made = m_favorites->actionWithName("made", nullptr, 9);
    m_favorites->addAction(made);
    EXPECT_EQ(m_store->actionFolderForAction(made.get()), nullptr);
    EXPECT_EQ(m_favorites->getMaxSlotForFolder(), 9);
    auto renamed = KPAction::actionWithUid(outside->uid(), "renamed", nullptr, outside->slot());
    EXPECT_TRUE(m_favorites->updateAction(renamed));
    EXPECT_EQ(m_store->actionByUID(outside->uid())->name(), "renamed");
}

// Without a second list, the other actions follow the favorites in the returned one; with it, they
// go there instead. Upper case sorts before lower case, so Zulu comes before alpha.
TEST_F(FavoritesRanking, ChoosersListAcceptingFavoritesThenTheOthersByName)
{
    auto zulu = addAction("Zulu");
    auto alpha = addAction("alpha");
    auto mike = addAction("Mike");
    recordRun(*mike, m_now.addingTimeInterval(-hour));
    auto names = [](const std::vector<RefPtr<KPAction>>& actions) {
        std::vector<String> list;
        for (const auto& action : actions)
            list.push_back(action->name());
        return list;
    };
    EXPECT_EQ(names(m_favorites->favoritesForUTIs(std::nullopt, nullptr)), (std::vector<String> { "Mike", "Zulu", "alpha" }));
    std::vector<RefPtr<KPAction>> others;
    EXPECT_EQ(names(m_favorites->favoritesForUTIs(std::nullopt, &others)), std::vector<String> { "Mike" });
    EXPECT_EQ(names(others), (std::vector<String> { "Zulu", "alpha" }));
}

// One thread records while this one ranks. 400 runs over 8 actions are 50 apiece, exactly the
// limit of stored records, so a lost run would show in the counts at the end.
TEST_F(FavoritesRanking, RecordingAndRankingMayRunAtOnce)
{
    std::vector<RefPtr<KPAction>> actions;
    for (int index = 0; index < 8; ++index)
        actions.push_back(addAction(String("action ") + String::number(int64_t(index))));
    std::atomic<bool> done { false };
    std::thread recorder([&] {
        for (int run = 0; run < 400; ++run)
            m_favorites->registerActionUsage(*actions[run % actions.size()]);
        done = true;
    });
    size_t rankings = 0;
    // The second condition makes sure of one ranking even if the recorder is done before the loop
    // starts.
    while (!done || rankings == 0) {
        auto result = m_favorites->getFavorites(true);
        EXPECT_LE(result->favorites().size(), actions.size());
        ++rankings;
    }
    // The exact counts below hold once recording has ended. A std::thread that is still joinable
    // when destroyed would also end the program.
    recorder.join();
    EXPECT_EQ(m_favorites->getFavorites(true)->favorites().size(), actions.size());
    for (const auto& action : actions)
        EXPECT_EQ(m_favorites->actionUsages(action->uid()).size(), 50u);
}

} // namespace
