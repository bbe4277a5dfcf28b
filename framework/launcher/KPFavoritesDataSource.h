#pragma once

#include "model/KPDataSourceDelegate.h"
#include "model/KPFavoritesProvider.h"
#include "runtime/Date.h"
#include "runtime/String.h"
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace Orvex {
class UserDefaults;
}
class KPAction;
class KPActionBase;
class KPActionIcon;
class KPActionDataSource;
class KPActionUsage;
class KPFavoritesDataSourceResult;
class KPLocation;

// The favorites: the actions a person most likely wants now, ranked from the usage records every finished
// run leaves (who, when, where, moving or not) in the suite "group.61lanterns.orvex.statistics", which
// every executable shares. A record scores by itself and more when it was made here, at this time of day
// on another day, or on this weekday on another day; records older than the expiry period do not count.
// The pinned favorites of the domain come first.
//
// Recording runs on the run thread and ranking on the main thread: one lock guards the usage map, the
// cached result and the suite's records.
class KPFavoritesDataSource final : public KPFavoritesProvider, public KPDataSourceDelegate {
public:
    static constexpr const char* actionUsagePrefix = "actionUsage.";
    static constexpr const char* statisticsFolderName = "Statistics";
    static constexpr const char* usageFileExtension = "actionUsage";
    // What a legacy file that cannot be read as records is renamed with, beside its place.
    static constexpr const char* setAsideExtension = "damaged";

    struct Position {
        Orvex::RefPtr<KPLocation> location;
        int64_t locationState { 0 };
    };
    using PositionReader = std::function<Position()>;

    // The process's favorites: the installed provider (this class unless a test installed another).
    static Orvex::RefPtr<KPFavoritesDataSource> favoritesDataSource();
    // The shared store, taken at first use.
    KPFavoritesDataSource();
    explicit KPFavoritesDataSource(Orvex::RefPtr<KPActionDataSource>);
    ~KPFavoritesDataSource() override;

    Orvex::RefPtr<KPActionDataSource> dataSource();
    // Where a new record's place comes from; by default the location service's last fix and movement.
    void setPositionReader(PositionReader);

    // KPFavoritesProvider
    void registerActionUsage(const KPAction&) override;
    void clearAllUsages() override;
    void reloadUsages() override { loadActionUsages(); }
    Orvex::RefPtr<Orvex::Array> pinnedFavorites() const override;
    void setPinnedFavorites(const Orvex::RefPtr<Orvex::Array>&) override;

    Orvex::RefPtr<KPFavoritesDataSourceResult> getFavorites(bool refresh);
    Orvex::RefPtr<KPFavoritesDataSourceResult> getFavoritesForDomain(const Orvex::String& domain);
    Orvex::RefPtr<KPFavoritesDataSourceResult> getFavorites(bool refresh, const Orvex::String& domain);
    // The ranking of the given records; the cache stays.
    Orvex::RefPtr<KPFavoritesDataSourceResult> getFavoritesForActionUsages(
        const std::vector<Orvex::RefPtr<KPActionUsage>>&, const Orvex::String& domain);
    void refresh();
    bool hasFavorites();
    // The default domain's favorites that accept one of the types (all of them without types), then the
    // other actions that do, by display name: into `others` when given, else after the favorites.
    std::vector<Orvex::RefPtr<KPAction>> favoritesForUTIs(
        const std::optional<std::vector<Orvex::String>>& utis, std::vector<Orvex::RefPtr<KPAction>>* others);
    // The favorite at that index of the cached list, or null.
    Orvex::RefPtr<KPActionBase> actionBySlot(int32_t slot);
    // For callers that treat the favorites like a store: the store's answers, for its top level.
    Orvex::RefPtr<Orvex::Array> allActionEntries();
    Orvex::RefPtr<KPActionBase> actionByUID(const Orvex::String& uid);
    Orvex::RefPtr<KPAction> actionWithName(const Orvex::String& name, Orvex::RefPtr<KPActionIcon>, int32_t slot);
    void addAction(const Orvex::RefPtr<KPActionBase>&);
    bool updateAction(const Orvex::RefPtr<KPActionBase>&);
    void load();
    void storeAction(const Orvex::RefPtr<KPActionBase>&);
    Orvex::RefPtr<KPActionBase> loadAction(const Orvex::String& uid);
    void clearCachedData();
    int32_t getMaxSlotForFolder();

    void loadActionUsages();
    // Writes the first `usageLimit` records of the uid's list.
    void storeActionUsages(const Orvex::String& uid);
    void storeActionUsages(const std::vector<Orvex::RefPtr<KPActionUsage>>& usages, const Orvex::String& uid) { storeActionUsages(usages, uid, suite()); }
    void clearActionUsages(const KPAction&);
    std::vector<Orvex::RefPtr<KPActionUsage>> actionUsages(const Orvex::String& uid);

    static Orvex::RefPtr<Orvex::UserDefaults> userDefaults();
    static void synchronize();
    static Orvex::String actionUsageProperty(const Orvex::String& uid);
    static Orvex::String statisticsFolder();
    static Orvex::String statisticsFileForActionUID(const Orvex::String& uid);

    // The options, stored in the statistics suite.
    static int32_t usageExpirePeriod();
    static void setUsageExpirePeriod(int32_t hours);
    static int32_t usageLimit();
    static void setUsageLimit(int32_t);
    static float usageWeight();
    static void setUsageWeight(float);
    static float timeMatchWeight();
    static void setTimeMatchWeight(float);
    static float weekDayMatchWeight();
    static void setWeekDayMatchWeight(float);
    static float locationMatchWeight();
    static void setLocationMatchWeight(float);
    static int32_t locationMatchRadius();
    static void setLocationMatchRadius(int32_t metres);
    static void resetFavoritesCalculationDefaults();

    // Matches of one record against now, in the device's zone. The time of day matches within half an
    // hour either side, across midnight too.
    bool isMatchesLocation(const KPActionUsage&);
    bool isMatchesTime(const KPActionUsage&);
    bool isMatchesWeekDay(const KPActionUsage&);

    // KPDataSourceDelegate
    void dataSourceActionRemoved(KPActionDataSource*, const Orvex::RefPtr<Orvex::Object>&) override;
    void dataSourceActionUpdated(KPActionDataSource*, const Orvex::RefPtr<Orvex::Object>&, bool,
        const Orvex::RefPtr<Orvex::Object>&, const Orvex::RefPtr<Orvex::Object>&) override;

private:
    // Writes the first `limit` records of the list.
    void storeActionUsages(const std::vector<Orvex::RefPtr<KPActionUsage>>&, const Orvex::String& uid, Orvex::UserDefaults*,
        size_t limit = std::numeric_limits<size_t>::max());
    // The same from the records between the iterators, newest first.
    // Answers the bytes written, empty when nothing was.
    template<typename Iterator>
    std::string storeActionUsages(Iterator newest, Iterator end, const Orvex::String& uid, Orvex::UserDefaults*, size_t limit);
    class Matcher;
    // One uid's records, oldest first so that a run's record is appended, and beside them, in one array,
    // what the ranking reads of each: its date and which of the list's distinct places it was made at. The
    // ranking then touches no record object, only where a place lies at the edge of the radius, and
    // measures each place once.
    struct UsageList {
        static constexpr uint32_t noPlace = std::numeric_limits<uint32_t>::max();
        struct Place {
            double latitude { 0 };
            double longitude { 0 };
        };
        struct Facts {
            Orvex::Date date;
            uint32_t place { noPlace };
        };
        std::vector<Orvex::RefPtr<KPActionUsage>> records;
        std::vector<Facts> facts;
        std::vector<Place> places;
        // The bytes the suite held for the uid when this process last read or wrote them, and how many
        // records they hold, of which the list holds the newest: a load that finds the same bytes again
        // keeps the list rather than decoding them. Empty when not known.
        std::string stored;
        size_t storedCount { 0 };

        // Both forget the stored bytes.
        void assign(const std::vector<Orvex::RefPtr<KPActionUsage>>& newestFirst);
        void append(const Orvex::RefPtr<KPActionUsage>&);
        // Keeps the newest `count` records.
        void keepNewest(size_t count);

    private:
        uint32_t placeOf(const KPActionUsage&);
    };
    Orvex::UserDefaults* suite();
    void migrateLegacyFiles();
    Position position();

    std::recursive_mutex m_lock;
    Orvex::RefPtr<Orvex::UserDefaults> m_suite;
    Orvex::String m_suiteRoot;
    std::map<Orvex::String, UsageList> m_usages;
    Orvex::RefPtr<KPFavoritesDataSourceResult> m_cachedResult;
    Orvex::RefPtr<KPActionDataSource> m_dataSource;
    std::once_flag m_delegateOnce;
    PositionReader m_positionReader;
};
