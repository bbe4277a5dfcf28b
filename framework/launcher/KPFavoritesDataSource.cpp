#include "launcher/KPFavoritesDataSource.h"

#include "defaults/UserDefaults.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "launcher/KPActionUsage.h"
#include "launcher/KPFavoritesDataSourceResult.h"
#include "launcher/KPSharedFavorites.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionEntry.h"
#include "model/KPJSONSerializer.h"
#include "model/KPSerializer.h"
#include "notify/NotificationCenter.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "services/KPLocationManager.h"
#include "time/TimeZone.h"
#include "utilities/KPLocation.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <unordered_map>

using namespace Orvex;

namespace {

constexpr const char* expirePeriodKey = "favoritesOptions.usageExpirePeriod";
constexpr const char* usageLimitKey = "favoritesOptions.usageLimit";
constexpr const char* usageWeightKey = "favoritesOptions.usageWeight";
constexpr const char* timeMatchWeightKey = "favoritesOptions.timeMatchWeight";
constexpr const char* weekDayMatchWeightKey = "favoritesOptions.weekDayMatchWeight";
constexpr const char* locationMatchWeightKey = "favoritesOptions.locationMatchWeight";
constexpr const char* locationMatchRadiusKey = "favoritesOptions.locationMatchRadius";
constexpr double halfHour = 1800;
constexpr int64_t minutesPerDay = 24 * 60;
constexpr float pinnedWeight = 1000000;

RefPtr<Dictionary> optionDefaults()
{
    auto defaults = Dictionary::create();
    defaults->set(expirePeriodKey, Value(int64_t(240)));
    defaults->set(usageLimitKey, Value(int64_t(50)));
    defaults->set(usageWeightKey, Value(1.0));
    defaults->set(timeMatchWeightKey, Value(2.0));
    defaults->set(weekDayMatchWeightKey, Value(2.0));
    defaults->set(locationMatchWeightKey, Value(5.0));
    defaults->set(locationMatchRadiusKey, Value(int64_t(500)));
    return defaults;
}

RefPtr<UserDefaults> openStatisticsSuite()
{
    auto suite = UserDefaults::suite(KPFavoritesProvider::statisticsSuite);
    if (suite)
        suite->registerDefaults(*optionDefaults());
    return suite;
}

int32_t integerOptionIn(UserDefaults* suite, const char* key)
{
    return suite ? static_cast<int32_t>(suite->integerForKey(key)) : optionDefaults()->get(key).intValue();
}

float floatOptionIn(UserDefaults* suite, const char* key)
{
    return suite ? suite->floatForKey(key) : static_cast<float>(optionDefaults()->get(key).doubleValue());
}

int32_t integerOption(const char* key)
{
    auto suite = openStatisticsSuite();
    return suite ? static_cast<int32_t>(suite->integerForKey(key)) : optionDefaults()->get(key).intValue();
}

float floatOption(const char* key)
{
    auto suite = openStatisticsSuite();
    return suite ? suite->floatForKey(key) : static_cast<float>(optionDefaults()->get(key).doubleValue());
}

void setIntegerOption(const char* key, int32_t value)
{
    if (integerOption(key) == value)
        return;
    if (auto suite = openStatisticsSuite())
        suite->setInteger(value, key);
}

void setFloatOption(const char* key, float value)
{
    if (floatOption(key) == value)
        return;
    if (auto suite = openStatisticsSuite())
        suite->setFloat(value, key);
}

// A stored list of records; an exception when it is not JSON.
std::vector<RefPtr<KPActionUsage>> decodeUsages(const Value& stored)
{
    RefPtr<Data> data(stored.as<Data>());
    if (!data && stored.isString())
        data = Data::create(stored.string().utf8());
    std::vector<RefPtr<KPActionUsage>> usages;
    Value decoded = KPJSONSerializer().deSerializeFromNSData(data.get());
    if (auto* list = decoded.as<Array>()) {
        for (const auto& element : *list) {
            if (auto usage = element.asRef<KPActionUsage>())
                usages.push_back(std::move(usage));
        }
    }
    return usages;
}

// The score of a uid: the sum of its counted records' scores, and its latest use in seconds since 2001.
struct FavoriteRank {
    float weight { 0 };
    std::optional<double> latestUse;
};

struct FavoriteWeights {
    float usage;
    float location;
    float time;
    float weekDay;
};

FavoriteWeights favoriteWeightsIn(UserDefaults* options)
{
    return { floatOptionIn(options, usageWeightKey), floatOptionIn(options, locationMatchWeightKey), floatOptionIn(options, timeMatchWeightKey),
        floatOptionIn(options, weekDayMatchWeightKey) };
}

// The uids ranked, ordered by uid, and each one's score beside it.
struct FavoriteRanks {
    std::vector<String> uids;
    std::vector<FavoriteRank> ranks;
};

// The ranking's end: the domain's pins over the scores, the order by weight and latest use, and the
// favorites that the store has and that take part.
RefPtr<KPFavoritesDataSourceResult> rankedResult(FavoriteRanks ranked, const String& domain, KPActionDataSource& store)
{
    auto& [uids, ranks] = ranked;
    auto pins = KPSharedFavorites::sharedFavorites(domain)->pinState();
    bool automatic = pins.automatic;
    auto order = automatic ? nullptr : pins.sortOrder;
    for (const auto& element : *pins.pinned) {
        if (!element.isString())
            continue;
        const String& uid = element.string();
        auto place = std::lower_bound(uids.begin(), uids.end(), uid);
        auto index = place - uids.begin();
        if (place == uids.end() || *place != uid) {
            uids.insert(place, uid);
            ranks.insert(ranks.begin() + index, FavoriteRank {});
        }
        FavoriteRank& rank = ranks[size_t(index)];
        if (automatic)
            rank.weight = pinnedWeight + rank.weight;
        else
            rank.weight = pinnedWeight - static_cast<float>(order ? order->get(uid).intValue() : 0);
    }

    // Every uid takes part in the sort, also those left out below: ties between a rank with a latest use
    // and one without are not ordered, so the order of the others depends on all of them being there.
    std::vector<uint32_t> sorted(uids.size());
    for (size_t index = 0; index < sorted.size(); ++index)
        sorted[index] = static_cast<uint32_t>(index);
    std::stable_sort(sorted.begin(), sorted.end(), [&ranks](uint32_t left, uint32_t right) {
        const FavoriteRank& a = ranks[left];
        const FavoriteRank& b = ranks[right];
        if (a.weight != b.weight)
            return a.weight > b.weight;
        if (a.latestUse && b.latestUse)
            return *a.latestUse > *b.latestUse;
        return false;
    });

    // Actions that are left out of favorites lose their weight too; uids the store lacks keep theirs.
    auto found = store.actionsByUIDs(uids);
    std::vector<RefPtr<KPAction>> actions(uids.size());
    KPFavoritesDataSourceResult::Weights weights;
    weights.reserve(uids.size());
    for (size_t index = 0; index < uids.size(); ++index) {
        RefPtr<KPAction> action(dynamic_cast<KPAction*>(found[index].get()));
        if (action && !action->includeInFavorites())
            continue;
        weights.emplace_back(std::move(uids[index]), ranks[index].weight);
        actions[index] = std::move(action);
    }
    std::vector<RefPtr<KPAction>> favorites;
    favorites.reserve(weights.size());
    for (uint32_t index : sorted) {
        if (actions[index])
            favorites.push_back(std::move(actions[index]));
    }
    return make<KPFavoritesDataSourceResult>(std::move(favorites), std::move(weights));
}

void logException(const Exception& exception)
{
    Log::write("Exception occurred: %@, %@", { exception.description(), exception.userInfo() });
}

} // namespace

// Everything a record is compared with, taken once per ranking: now's day, minute and weekday in the
// device's zone, and the current fix. Zone offsets are looked up once per hour of records.
class KPFavoritesDataSource::Matcher {
public:
    Matcher(Date now, RefPtr<KPLocation> here, int32_t radius)
        : m_now(now)
        , m_zone(TimeZone::current())
        , m_here(std::move(here))
        , m_radius(radius)
    {
        double seconds = now.timeIntervalSince1970();
        if (std::fabs(seconds) <= 1e15) {
            m_firstHour = static_cast<int64_t>(std::floor(seconds / 3600)) - cachedHoursBack;
            m_firstSecond = m_firstHour * 3600;
            m_windowSeconds = cachedHours * 3600;
            m_localHours.assign(cachedHours, LocalHour {});
        }
        auto [day, minute] = localDayAndMinute(now);
        m_today = day;
        m_minute = minute;
        // Now's own hour was worked out before today was known.
        for (auto& hour : m_localHours) {
            if (hour.secondOfDay >= 0) {
                hour.relation[0] = relationToToday(hour.day);
                hour.relation[1] = relationToToday(hour.day + 1);
            }
        }
        // The seconds of the day whose minute lies within half an hour of now's: 61 minutes from here on,
        // around midnight too.
        if (m_localHours.size() && m_minute >= 0 && m_minute < minutesPerDay)
            m_matchStart = ((m_minute - halfHourMinutes + minutesPerDay) % minutesPerDay) * 60;
        if (m_here) {
            m_hereLatitude = m_here->latitude();
            m_hereLongitude = m_here->longitude();
            m_longitudeScale = std::cos(m_hereLatitude * M_PI / 180);
        }
    }

    // The score of a uid's records that are not older than the expiry period (in hours), newest first.
    FavoriteRank rank(const UsageList& usages, double expiry, const FavoriteWeights& weights)
    {
        m_nearness.clear();
        if (m_here) {
            for (const auto& place : usages.places)
                m_nearness.push_back(nearness(place.latitude, place.longitude));
        }
        float total = 0;
        double latest = 0;
        bool counted = false;
        for (size_t index = usages.facts.size(); index-- > 0;) {
            const UsageList::Facts& facts = usages.facts[index];
            if (!(std::fabs(m_now.timeIntervalSince(facts.date)) / 3600 <= expiry))
                continue;
            bool located;
            if (facts.place == UsageList::noPlace)
                located = matchesLocation(*usages.records[index]);
            else
                located = m_here && isDifferentTime(facts.date) && isNear(m_nearness[facts.place], usages.records[index]->location());
            total += score(facts.date, located, weights);
            double when = facts.date.timeIntervalSinceReferenceDate();
            if (!counted || latest < when)
                latest = when;
            counted = true;
        }
        FavoriteRank rank;
        rank.weight = total;
        if (counted)
            rank.latestUse = latest;
        return rank;
    }

    // The time and weekday matches of one date, its local day worked out once.
    [[gnu::always_inline]] std::pair<bool, bool> matchesTimeAndWeekDay(Date date)
    {
        // In an hour around now, the hour's start tells the day, and the second of the day the time.
        double seconds = date.timeIntervalSince1970();
        if (std::fabs(seconds) <= 1e15 && m_matchStart >= 0) {
            auto whole = static_cast<int64_t>(seconds);
            if (static_cast<double>(whole) > seconds)
                --whole;
            auto since = static_cast<uint64_t>(whole - m_firstSecond);
            if (since < m_windowSeconds) {
                uint64_t index = since / 3600;
                const LocalHour& hour = m_localHours[size_t(index)].secondOfDay < 0 ? startHour(index, date) : m_localHours[size_t(index)];
                int64_t second = hour.secondOfDay + int64_t(since - index * 3600);
                bool nextDay = second >= 86400;
                DayRelation relation = hour.relation[nextDay];
                if (relation == DayRelation::Today)
                    return { false, false };
                int64_t intoWindow = second - (nextDay ? 86400 : 0) - m_matchStart;
                if (intoWindow < 0)
                    intoWindow += 86400;
                return { intoWindow < matchWindow, relation == DayRelation::SameWeekDay };
            }
        }
        return matchesTimeAndWeekDayOfAnyDate(date);
    }

    // Adds one record's score to its uid's rank.
    void score(const KPActionUsage& record, const FavoriteWeights& weights, FavoriteRank& rank)
    {
        rank.weight += score(record.date(), matchesLocation(record), weights);
        double when = record.date().timeIntervalSinceReferenceDate();
        rank.latestUse = std::max(rank.latestUse.value_or(when), when);
    }

    bool isDifferentTime(Date date) const { return std::fabs(m_now.timeIntervalSince(date)) > halfHour; }
    bool isDifferentDay(Date date) { return localDayAndMinute(date).first != m_today; }

    bool matchesLocation(const KPActionUsage& usage)
    {
        const RefPtr<KPLocation>& location = usage.location();
        if (!m_here || !location || !isDifferentTime(usage.date()))
            return false;
        return isNear(nearness(location->latitude(), location->longitude()), location);
    }

    bool matchesTime(Date date)
    {
        auto [day, minute] = localDayAndMinute(date);
        if (day == m_today)
            return false;
        return isWithinHalfAnHour(minute);
    }

    bool matchesWeekDay(Date date)
    {
        int64_t day = localDayAndMinute(date).first;
        return day != m_today && ((day - m_today) % 7) == 0;
    }

private:
    enum class Nearness : uint8_t { Outside, Inside, Edge };

    // One record's score: by itself, and for the place, the time of day and the weekday it matches.
    [[gnu::always_inline]] float score(Date date, bool located, const FavoriteWeights& weights)
    {
        float score = weights.usage;
        if (located)
            score += weights.location;
        auto [timeMatch, weekDayMatch] = matchesTimeAndWeekDay(date);
        if (timeMatch)
            score += weights.time;
        if (weekDayMatch)
            score += weights.weekDay;
        return score;
    }

    bool isNear(Nearness nearness, const RefPtr<KPLocation>& location) const
    {
        return nearness == Nearness::Inside || (nearness == Nearness::Edge && m_here->isEqual(location.get(), m_radius));
    }

    // Where a place lies against the radius around the fix; at the edge only the exact distance tells.
    Nearness nearness(double latitude, double longitude) const
    {
        // No path between two latitudes is shorter than the meridian between them, and no degree of a
        // meridian is shorter than at the equator (110,574 m).
        if (std::fabs(latitude - m_hereLatitude) * 110500 > m_radius)
            return Nearness::Outside;
        // Most other places lie clearly inside or outside the radius: a flat-earth distance tells those apart.
        constexpr double metresPerDegree = 111195;
        double dx = (longitude - m_hereLongitude) * metresPerDegree * m_longitudeScale;
        double dy = (latitude - m_hereLatitude) * metresPerDegree;
        double squared = dx * dx + dy * dy;
        if (std::fabs(longitude - m_hereLongitude) < 1 && std::fabs(m_hereLatitude) < 80) {
            if (squared > m_radius * m_radius * 1.21)
                return Nearness::Outside;
            if (squared < m_radius * m_radius * 0.81)
                return Nearness::Inside;
        }
        return Nearness::Edge;
    }

    enum class DayRelation : uint8_t { Today, SameWeekDay, OtherDay };
    // The local start of one hour: its day and the second of that day, and how that day and the next
    // (where the hour ends after midnight) stand to today.
    struct LocalHour {
        int64_t day { 0 };
        int64_t secondOfDay { -1 };
        DayRelation relation[2] { DayRelation::OtherDay, DayRelation::OtherDay };
    };

    DayRelation relationToToday(int64_t day) const
    {
        if (day == m_today)
            return DayRelation::Today;
        return ((day - m_today) % 7) == 0 ? DayRelation::SameWeekDay : DayRelation::OtherDay;
    }

    [[gnu::noinline]] std::pair<bool, bool> matchesTimeAndWeekDayOfAnyDate(Date date)
    {
        auto [day, minute] = localDayAndMinute(date);
        if (day == m_today)
            return { false, false };
        return { isWithinHalfAnHour(minute), ((day - m_today) % 7) == 0 };
    }

    // Whether a local minute of the day lies within half an hour of now's, across midnight too.
    bool isWithinHalfAnHour(int64_t minute) const
    {
        int64_t distance = std::llabs(minute - m_minute);
        if (distance >= minutesPerDay)
            distance %= minutesPerDay;
        return std::min(distance, minutesPerDay - distance) <= halfHour / 60;
    }

    [[gnu::always_inline]] std::pair<int64_t, int64_t> localDayAndMinute(Date date)
    {
        double seconds = date.timeIntervalSince1970();
        if (!(std::fabs(seconds) <= 1e15))
            return localDayAndMinuteOfAnyDate(date);
        // Whole seconds and integer division: the same day and minute as dividing the real number, without
        // a call to floor for each record.
        auto whole = static_cast<int64_t>(seconds);
        if (static_cast<double>(whole) > seconds)
            --whole;
        // An hour around now: its local start is worked out once, the record lies that many seconds later.
        auto since = static_cast<uint64_t>(whole - m_firstSecond);
        if (since >= m_windowSeconds)
            return localDayAndMinuteAwayFromNow(whole, date);
        uint64_t index = since / 3600;
        const LocalHour& hour = m_localHours[size_t(index)].secondOfDay < 0 ? startHour(index, date) : m_localHours[size_t(index)];
        int64_t second = hour.secondOfDay + int64_t(since - index * 3600);
        if (second >= 86400)
            return { hour.day + 1, (second - 86400) / 60 };
        return { hour.day, second / 60 };
    }

    [[gnu::noinline]] const LocalHour& startHour(uint64_t index, Date date)
    {
        LocalHour& hour = m_localHours[size_t(index)];
        int64_t local = (m_firstHour + int64_t(index)) * 3600 + (m_zone ? m_zone->secondsFromGMTForDate(date) : 0);
        hour.day = floorDivision(local, 86400);
        hour.secondOfDay = local - hour.day * 86400;
        hour.relation[0] = relationToToday(hour.day);
        hour.relation[1] = relationToToday(hour.day + 1);
        return hour;
    }

    [[gnu::noinline]] std::pair<int64_t, int64_t> localDayAndMinuteAwayFromNow(int64_t whole, Date date)
    {
        int64_t hour = floorDivision(whole, 3600);
        int64_t offset = offsetForHour(hour, date);
        int64_t local = whole + offset;
        int64_t day = floorDivision(local, 86400);
        return { day, (local - day * 86400) / 60 };
    }

    static int64_t floorDivision(int64_t value, int64_t divisor)
    {
        int64_t quotient = value / divisor;
        return quotient - ((value % divisor) < 0 ? 1 : 0);
    }

    // The offsets of hours away from now.
    int64_t offsetForHour(int64_t hour, Date date)
    {
        auto found = m_offsets.find(hour);
        if (found == m_offsets.end())
            found = m_offsets.emplace(hour, m_zone ? m_zone->secondsFromGMTForDate(date) : 0).first;
        return found->second;
    }

    [[gnu::noinline]] std::pair<int64_t, int64_t> localDayAndMinuteOfAnyDate(Date date)
    {
        double seconds = date.timeIntervalSince1970();
        auto hour = static_cast<int64_t>(std::floor(seconds / 3600));
        int64_t offset = offsetForHour(hour, date);
        double local = seconds + double(offset);
        auto day = static_cast<int64_t>(std::floor(local / 86400));
        auto minute = static_cast<int64_t>(std::floor((local - double(day) * 86400) / 60));
        return { day, minute };
    }

    Date m_now;
    RefPtr<TimeZone> m_zone;
    RefPtr<KPLocation> m_here;
    double m_hereLatitude { 0 };
    double m_hereLongitude { 0 };
    int32_t m_radius;
    int64_t m_today { 0 };
    int64_t m_minute { 0 };
    double m_longitudeScale { 1 };
    // The local start of each hour around now (the expiry period's records fall there), worked out once
    // from the zone's offset at the hour's first record; other hours' offsets in the map.
    static constexpr int64_t cachedHoursBack = 24 * 30;
    static constexpr int64_t cachedHours = cachedHoursBack + 48;
    int64_t m_firstHour { 0 };
    int64_t m_firstSecond { 0 };
    // Zero when now lies too far from 1970 for whole seconds: every hour's offset is then in the map.
    uint64_t m_windowSeconds { 0 };
    std::vector<LocalHour> m_localHours;
    // Where the time of day window starts, in seconds of the day; negative when now's minute is not a
    // minute of a day.
    int64_t m_matchStart { -1 };
    static constexpr int64_t halfHourMinutes = static_cast<int64_t>(halfHour / 60);
    static constexpr int64_t matchWindow = (2 * halfHourMinutes + 1) * 60;
    std::unordered_map<int64_t, int64_t> m_offsets;
    // Where each place of the list being ranked lies.
    std::vector<Nearness> m_nearness;
};

void KPFavoritesDataSource::UsageList::assign(const std::vector<RefPtr<KPActionUsage>>& newestFirst)
{
    stored.clear();
    storedCount = 0;
    records.assign(newestFirst.rbegin(), newestFirst.rend());
    facts.clear();
    places.clear();
    facts.reserve(records.size());
    for (const auto& record : records)
        facts.push_back({ record->date(), placeOf(*record) });
}

void KPFavoritesDataSource::UsageList::append(const RefPtr<KPActionUsage>& record)
{
    stored.clear();
    storedCount = 0;
    records.push_back(record);
    facts.push_back({ record->date(), placeOf(*record) });
}

void KPFavoritesDataSource::UsageList::keepNewest(size_t count)
{
    if (records.size() <= count)
        return;
    std::string bytes = std::move(stored);
    size_t held = storedCount;
    assign({ records.rbegin(), records.rbegin() + static_cast<std::ptrdiff_t>(count) });
    stored = std::move(bytes);
    storedCount = held;
}

uint32_t KPFavoritesDataSource::UsageList::placeOf(const KPActionUsage& record)
{
    const RefPtr<KPLocation>& location = record.location();
    if (!location)
        return noPlace;
    Place place { location->latitude(), location->longitude() };
    // A person's runs come from a few places, often in turn: the latest few are looked through, the same
    // bits make the same place.
    constexpr size_t looked = 8;
    for (size_t index = places.size(); index-- > 0 && places.size() - index <= looked;) {
        if (std::bit_cast<uint64_t>(places[index].latitude) == std::bit_cast<uint64_t>(place.latitude)
            && std::bit_cast<uint64_t>(places[index].longitude) == std::bit_cast<uint64_t>(place.longitude))
            return static_cast<uint32_t>(index);
    }
    places.push_back(place);
    return static_cast<uint32_t>(places.size() - 1);
}

RefPtr<KPFavoritesDataSource> KPFavoritesDataSource::favoritesDataSource()
{
    auto installed = KPFavoritesProvider::favorites();
    if (auto* favorites = dynamic_cast<KPFavoritesDataSource*>(installed.get()))
        return RefPtr<KPFavoritesDataSource>(favorites);
    // A test installed a provider of its own: the ranking works beside it on the same records.
    static RefPtr<KPFavoritesDataSource> beside = make<KPFavoritesDataSource>();
    return beside;
}

KPFavoritesDataSource::KPFavoritesDataSource()
{
    loadActionUsages();
}

KPFavoritesDataSource::KPFavoritesDataSource(RefPtr<KPActionDataSource> store)
    : m_dataSource(std::move(store))
{
    loadActionUsages();
}

KPFavoritesDataSource::~KPFavoritesDataSource()
{
    if (m_dataSource)
        m_dataSource->removeDelegate(this);
}

RefPtr<KPActionDataSource> KPFavoritesDataSource::dataSource()
{
    std::call_once(m_delegateOnce, [this] {
        std::lock_guard lock(m_lock);
        if (!m_dataSource)
            m_dataSource = KPActionDataSource::dataSource();
        m_dataSource->addDelegate(this);
    });
    return m_dataSource;
}

void KPFavoritesDataSource::setPositionReader(PositionReader reader)
{
    std::lock_guard lock(m_lock);
    m_positionReader = std::move(reader);
}

UserDefaults* KPFavoritesDataSource::suite()
{
    // Opening the suite's file is the costly part of a read: the records, the options and every ranking
    // go through one opened suite, for as long as its folder stays the same (a restore may move it).
    String root = Paths::preferencesFolder();
    std::lock_guard lock(m_lock);
    if (!m_suite || root != m_suiteRoot) {
        m_suite = openStatisticsSuite();
        m_suiteRoot = root;
    }
    return m_suite.get();
}

KPFavoritesDataSource::Position KPFavoritesDataSource::position()
{
    PositionReader reader;
    {
        std::lock_guard lock(m_lock);
        reader = m_positionReader;
    }
    if (reader)
        return reader();
    auto service = KPLocationManager::locationManager();
    return { service->location(), service->locationState() };
}

// MARK: Records

void KPFavoritesDataSource::registerActionUsage(const KPAction& action)
{
    if (!action.includeInFavorites())
        return;
    dataSource();
    Position here = position();
    // The list holds the record as a load of the suite reads it back (its date to the microsecond, a
    // place as its stored text reads), so that a ranking from the list here and one from the suite's
    // records agree.
    auto usage = make<KPActionUsage>(action.uid(), KPSerializer::dateAsStored(Date::now()), here.location, here.locationState);
    if (here.location) {
        try {
            if (auto read = decodeUsages(Value(String("[" + usage->storedJSON() + "]"))); read.size() == 1)
                usage = read.front();
        } catch (const Exception& exception) {
            logException(exception);
        }
    }
    bool first = false;
    {
        std::lock_guard lock(m_lock);
        auto& list = m_usages[action.uid()];
        // Only the newest records up to the limit are written; the list here keeps the others until the
        // records are next loaded. The limit is read in the write's transaction: every run takes the
        // shared file's locks once, not twice.
        UserDefaults* stored = suite();
        std::string written;
        size_t limit = 0;
        bool appended = false;
        auto store = [&] {
            limit = static_cast<size_t>(std::max(integerOptionIn(stored, usageLimitKey), 0));
            // Another process may have recorded a run of the action since this one read its records:
            // the write starts from the records stored now, read in its transaction.
            Value current = stored->objectForKey(actionUsageProperty(action.uid()));
            auto* data = current.as<Data>();
            if (!data || list.stored.empty() || list.stored != data->asStringView()) {
                std::vector<RefPtr<KPActionUsage>> usages;
                if (current) {
                    try {
                        usages = decodeUsages(current);
                    } catch (const Exception& exception) {
                        logException(exception);
                    }
                }
                if (usages.size() > limit)
                    usages.resize(limit);
                list.assign(usages);
            }
            list.append(usage);
            appended = true;
            written = storeActionUsages(list.records.rbegin(), list.records.rend(), action.uid(), stored, limit);
        };
        bool committed = stored && stored->performTransaction(store);
        if (!appended)
            list.append(usage);
        if (committed && !written.empty()) {
            list.stored = std::move(written);
            list.storedCount = std::min(limit, list.records.size());
        }
        first = m_usages.size() == 1 && list.records.size() == 1;
    }
    if (first)
        NotificationCenter::defaultCenter().post(NOTIFICATION_FAVORITES_AVAILABLE);
}

std::vector<RefPtr<KPActionUsage>> KPFavoritesDataSource::actionUsages(const String& uid)
{
    std::lock_guard lock(m_lock);
    auto found = m_usages.find(uid);
    if (found == m_usages.end())
        return {};
    return { found->second.records.rbegin(), found->second.records.rend() };
}

void KPFavoritesDataSource::storeActionUsages(const String& uid)
{
    std::lock_guard lock(m_lock);
    auto list = actionUsages(uid);
    UserDefaults* stored = suite();
    storeActionUsages(list, uid, stored, static_cast<size_t>(std::max(integerOptionIn(stored, usageLimitKey), 0)));
}

void KPFavoritesDataSource::storeActionUsages(
    const std::vector<RefPtr<KPActionUsage>>& usages, const String& uid, UserDefaults* stored, size_t limit)
{
    storeActionUsages(usages.begin(), usages.end(), uid, stored, limit);
}

template<typename Iterator>
std::string KPFavoritesDataSource::storeActionUsages(Iterator newest, Iterator end, const String& uid, UserDefaults* stored, size_t limit)
{
    if (!stored)
        return {};
    if (static_cast<size_t>(end - newest) > limit)
        end = newest + static_cast<std::ptrdiff_t>(limit);
    // The compact JSON of the list is its records' own texts joined, so each record is written once.
    // Records differ in length by a few characters at most: room for each at the newest one's length
    // and a little more makes one pass enough.
    std::string text;
    if (newest != end)
        text.reserve(size_t(end - newest) * ((*newest)->storedJSON().size() + 8) + 2);
    text += '[';
    for (auto usage = newest; usage != end; ++usage) {
        const std::string& record = (*usage)->storedJSON();
        if (record.empty())
            return {};
        if (usage != newest)
            text += ',';
        text += record;
    }
    text += ']';
    if (stored->writeData(text, actionUsageProperty(uid)) == UserDefaults::WriteResult::Failed)
        return {};
    return text;
}

void KPFavoritesDataSource::clearActionUsages(const KPAction& action)
{
    if (suite())
        suite()->removeObjectForKey(actionUsageProperty(action.uid()));
}

void KPFavoritesDataSource::loadActionUsages()
{
    std::lock_guard lock(m_lock);
    std::map<String, UsageList> previous;
    previous.swap(m_usages);
    UserDefaults* stored = suite();
    if (!stored)
        return;
    auto limit = static_cast<size_t>(std::max(integerOptionIn(stored, usageLimitKey), 0));
    String prefix = actionUsagePrefix;
    for (const auto& key : stored->allKeys()) {
        if (!key.startsWith(prefix))
            continue;
        String uid = key.substring(prefix.length());
        Value value = stored->objectForKey(key);
        auto* data = value.as<Data>();
        // The bytes this process read or wrote last time (its own run's record, most often) give the
        // records it holds already.
        auto kept = data ? previous.find(uid) : previous.end();
        if (kept != previous.end() && !kept->second.stored.empty() && kept->second.stored == data->asStringView()
            && kept->second.records.size() >= std::min(limit, kept->second.storedCount)) {
            UsageList& list = m_usages[uid] = std::move(kept->second);
            list.keepNewest(std::min(limit, list.storedCount));
            continue;
        }
        try {
            auto usages = decodeUsages(value);
            size_t count = usages.size();
            if (usages.size() > limit)
                usages.resize(limit);
            UsageList& list = m_usages[uid];
            list.assign(usages);
            if (data) {
                list.stored = data->asStringView();
                list.storedCount = count;
            }
        } catch (const Exception& exception) {
            logException(exception);
        }
    }
    migrateLegacyFiles();
}

void KPFavoritesDataSource::migrateLegacyFiles()
{
    String folder = Paths::join(Paths::documentsFolder(), statisticsFolderName);
    if (!FileSystem::fileExists(folder))
        return;
    auto entries = FileSystem::subpathsOfDirectory(folder);
    if (!entries)
        return;
    auto limit = static_cast<size_t>(std::max(integerOptionIn(suite(), usageLimitKey), 0));
    for (const auto& entry : *entries) {
        if (PathText::pathExtension(entry) != usageFileExtension)
            continue;
        String path = Paths::join(folder, entry);
        String uid = PathText::deletingPathExtension(PathText::lastPathComponent(entry));
        auto data = FileSystem::readFile(path);
        if (!data) {
            Log::write("Unable to load action usage. File does not exist: %@", { entry });
            continue;
        }
        try {
            auto usages = decodeUsages(Value(data));
            if (usages.size() > limit)
                usages.resize(limit);
            storeActionUsages(usages, uid, suite());
            m_usages[uid].assign(usages);
            FileSystem::removeItem(path);
        } catch (const Exception& exception) {
            // The records the suite holds for the uid stay; the file is kept aside for a person to look at.
            logException(exception);
            FileSystem::moveItem(path, path + "." + setAsideExtension);
        }
    }
}

void KPFavoritesDataSource::clearAllUsages()
{
    std::lock_guard lock(m_lock);
    if (UserDefaults* stored = suite()) {
        stored->performTransaction([&] {
            for (const auto& key : stored->allKeys()) {
                if (key.startsWith(actionUsagePrefix))
                    stored->removeObjectForKey(key);
            }
        });
    }
    m_usages.clear();
    m_cachedResult = nullptr;
}

bool KPFavoritesDataSource::hasFavorites()
{
    std::lock_guard lock(m_lock);
    return !m_usages.empty();
}

RefPtr<Array> KPFavoritesDataSource::pinnedFavorites() const
{
    return KPSharedFavorites::sharedFavorites()->pinnedFavorites();
}

void KPFavoritesDataSource::setPinnedFavorites(const RefPtr<Array>& list)
{
    KPSharedFavorites::sharedFavorites()->setPinnedFavorites(list ? list : Array::create());
}

// MARK: Ranking

RefPtr<KPFavoritesDataSourceResult> KPFavoritesDataSource::getFavorites(bool refresh)
{
    return getFavorites(refresh, String());
}

void KPFavoritesDataSource::refresh()
{
    getFavorites(true);
}

RefPtr<KPFavoritesDataSourceResult> KPFavoritesDataSource::getFavoritesForDomain(const String& domain)
{
    return getFavorites(true, domain);
}

RefPtr<KPFavoritesDataSourceResult> KPFavoritesDataSource::getFavorites(bool refresh, const String& domain)
{
    {
        std::lock_guard lock(m_lock);
        if (m_cachedResult && !refresh)
            return m_cachedResult;
    }
    Position here = position();
    FavoriteRanks ranked;
    {
        // The records are scored where they lie, under the lock: nothing is copied or allocated per record.
        std::lock_guard lock(m_lock);
        UserDefaults* options = suite();
        double expiry = integerOptionIn(options, expirePeriodKey);
        FavoriteWeights weights = favoriteWeightsIn(options);
        Matcher matcher(Date::now(), here.location, integerOptionIn(options, locationMatchRadiusKey));
        ranked.uids.reserve(m_usages.size());
        ranked.ranks.reserve(m_usages.size());
        for (const auto& [uid, usages] : m_usages) {
            FavoriteRank rank = matcher.rank(usages, expiry, weights);
            if (rank.latestUse) {
                ranked.uids.push_back(uid);
                ranked.ranks.push_back(rank);
            }
        }
    }
    auto result = rankedResult(std::move(ranked), domain, *dataSource());
    std::lock_guard lock(m_lock);
    m_cachedResult = result;
    return result;
}

RefPtr<KPFavoritesDataSourceResult> KPFavoritesDataSource::getFavoritesForActionUsages(
    const std::vector<RefPtr<KPActionUsage>>& usages, const String& domain)
{
    UserDefaults* options = suite();
    Matcher matcher(Date::now(), position().location, integerOptionIn(options, locationMatchRadiusKey));
    FavoriteWeights weights = favoriteWeightsIn(options);
    std::map<String, FavoriteRank> byUID;
    FavoriteRank* rank = nullptr;
    const String* rankedUID = nullptr;
    for (const auto& record : usages) {
        // A uid's records come together: its rank is looked up once for them all.
        if (!rankedUID || record->uid() != *rankedUID) {
            rank = &byUID[record->uid()];
            rankedUID = &record->uid();
        }
        matcher.score(*record, weights, *rank);
    }
    FavoriteRanks ranked;
    for (auto& [uid, rank] : byUID) {
        ranked.uids.push_back(uid);
        ranked.ranks.push_back(rank);
    }
    return rankedResult(std::move(ranked), domain, *dataSource());
}

std::vector<RefPtr<KPAction>> KPFavoritesDataSource::favoritesForUTIs(
    const std::optional<std::vector<String>>& utis, std::vector<RefPtr<KPAction>>* others)
{
    std::vector<RefPtr<KPAction>> answer;
    std::vector<String> taken;
    for (const auto& favorite : getFavorites(true)->favorites()) {
        if (utis && !favorite->isAvailableForUTIs(*utis))
            continue;
        answer.push_back(favorite);
        taken.push_back(favorite->uid());
    }
    std::vector<RefPtr<KPAction>> rest;
    RefPtr<Array> entries = dataSource()->allActionEntries();
    if (!entries)
        entries = Array::create();
    for (const auto& element : *entries) {
        auto* entry = element.as<KPActionEntry>();
        if (!entry || (utis && !entry->isAvailableForUTIs(*utis)))
            continue;
        if (std::find(taken.begin(), taken.end(), entry->actionUID()) != taken.end())
            continue;
        if (RefPtr<KPAction> action(dynamic_cast<KPAction*>(entry->action().get())); action)
            rest.push_back(std::move(action));
    }
    std::stable_sort(rest.begin(), rest.end(), [](const auto& a, const auto& b) { return a->displayName() < b->displayName(); });
    auto& target = others ? *others : answer;
    target.insert(target.end(), rest.begin(), rest.end());
    return answer;
}

RefPtr<KPActionBase> KPFavoritesDataSource::actionBySlot(int32_t slot)
{
    auto favorites = getFavorites(false)->favorites();
    if (slot < 0 || static_cast<size_t>(slot) >= favorites.size())
        return nullptr;
    return favorites[static_cast<size_t>(slot)];
}

RefPtr<Array> KPFavoritesDataSource::allActionEntries()
{
    return dataSource()->actionEntries();
}

RefPtr<KPActionBase> KPFavoritesDataSource::actionByUID(const String& uid)
{
    return dataSource()->actionByUID(uid);
}

RefPtr<KPAction> KPFavoritesDataSource::actionWithName(const String& name, RefPtr<KPActionIcon> icon, int32_t slot)
{
    return dataSource()->actionWithName(name, std::move(icon), slot);
}

void KPFavoritesDataSource::addAction(const RefPtr<KPActionBase>& action)
{
    dataSource()->addAction(action, nullptr);
}

bool KPFavoritesDataSource::updateAction(const RefPtr<KPActionBase>& action)
{
    return dataSource()->updateAction(action, nullptr);
}

void KPFavoritesDataSource::load()
{
    dataSource()->load();
}

void KPFavoritesDataSource::storeAction(const RefPtr<KPActionBase>& action)
{
    dataSource()->storeAction(action);
}

RefPtr<KPActionBase> KPFavoritesDataSource::loadAction(const String& uid)
{
    return dataSource()->loadAction(uid);
}

void KPFavoritesDataSource::clearCachedData()
{
    dataSource()->clearCachedData();
}

int32_t KPFavoritesDataSource::getMaxSlotForFolder()
{
    return dataSource()->getMaxSlotForFolder(nullptr);
}

bool KPFavoritesDataSource::isMatchesLocation(const KPActionUsage& usage)
{
    return Matcher(Date::now(), position().location, locationMatchRadius()).matchesLocation(usage);
}

bool KPFavoritesDataSource::isMatchesTime(const KPActionUsage& usage)
{
    return Matcher(Date::now(), nullptr, 0).matchesTime(usage.date());
}

bool KPFavoritesDataSource::isMatchesWeekDay(const KPActionUsage& usage)
{
    return Matcher(Date::now(), nullptr, 0).matchesWeekDay(usage.date());
}

// MARK: Store changes

void KPFavoritesDataSource::dataSourceActionRemoved(KPActionDataSource*, const RefPtr<Object>& object)
{
    auto* action = dynamic_cast<KPAction*>(object.get());
    if (!action)
        return;
    std::lock_guard lock(m_lock);
    m_usages.erase(action->uid());
    if (m_cachedResult)
        m_cachedResult->removeFavorite(*action);
    clearActionUsages(*action);
}

void KPFavoritesDataSource::dataSourceActionUpdated(
    KPActionDataSource*, const RefPtr<Object>& object, bool, const RefPtr<Object>&, const RefPtr<Object>&)
{
    RefPtr<KPAction> action(dynamic_cast<KPAction*>(object.get()));
    std::lock_guard lock(m_lock);
    if (action && m_cachedResult)
        m_cachedResult->updateFavorite(action);
}

// MARK: Suite and options

RefPtr<UserDefaults> KPFavoritesDataSource::userDefaults()
{
    return openStatisticsSuite();
}

void KPFavoritesDataSource::synchronize()
{
    if (auto suite = userDefaults())
        suite->synchronize();
}

String KPFavoritesDataSource::actionUsageProperty(const String& uid)
{
    return String(actionUsagePrefix) + uid;
}

String KPFavoritesDataSource::statisticsFolder()
{
    return KPActionDataSource::ensurePathExists(Paths::join(Paths::documentsFolder(), statisticsFolderName));
}

String KPFavoritesDataSource::statisticsFileForActionUID(const String& uid)
{
    return uid + "." + usageFileExtension;
}

int32_t KPFavoritesDataSource::usageExpirePeriod() { return integerOption(expirePeriodKey); }
void KPFavoritesDataSource::setUsageExpirePeriod(int32_t value) { setIntegerOption(expirePeriodKey, value); }
int32_t KPFavoritesDataSource::usageLimit() { return integerOption(usageLimitKey); }
void KPFavoritesDataSource::setUsageLimit(int32_t value) { setIntegerOption(usageLimitKey, value); }
float KPFavoritesDataSource::usageWeight() { return floatOption(usageWeightKey); }
void KPFavoritesDataSource::setUsageWeight(float value) { setFloatOption(usageWeightKey, value); }
float KPFavoritesDataSource::timeMatchWeight() { return floatOption(timeMatchWeightKey); }
void KPFavoritesDataSource::setTimeMatchWeight(float value) { setFloatOption(timeMatchWeightKey, value); }
float KPFavoritesDataSource::weekDayMatchWeight() { return floatOption(weekDayMatchWeightKey); }
void KPFavoritesDataSource::setWeekDayMatchWeight(float value) { setFloatOption(weekDayMatchWeightKey, value); }
float KPFavoritesDataSource::locationMatchWeight() { return floatOption(locationMatchWeightKey); }
void KPFavoritesDataSource::setLocationMatchWeight(float value) { setFloatOption(locationMatchWeightKey, value); }
int32_t KPFavoritesDataSource::locationMatchRadius() { return integerOption(locationMatchRadiusKey); }
void KPFavoritesDataSource::setLocationMatchRadius(int32_t value) { setIntegerOption(locationMatchRadiusKey, value); }

void KPFavoritesDataSource::resetFavoritesCalculationDefaults()
{
    setUsageExpirePeriod(240);
    setUsageLimit(50);
    setUsageWeight(1);
    setTimeMatchWeight(2);
    setWeekDayMatchWeight(2);
    setLocationMatchWeight(5);
    setLocationMatchRadius(500);
}
