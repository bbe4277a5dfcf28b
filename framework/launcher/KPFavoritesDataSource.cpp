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

// The ranking's end: the domain's pins over the scores, the order by weight and latest use, and the
// favorites that the store has and that take part. The ranks come ordered by uid.
RefPtr<KPFavoritesDataSourceResult> rankedResult(std::vector<std::pair<String, FavoriteRank>> ranks, const String& domain, KPActionDataSource& store)
{
    auto byUID = [](const std::pair<String, FavoriteRank>& entry, const String& uid) { return entry.first < uid; };
    auto pins = KPSharedFavorites::sharedFavorites(domain)->pinState();
    bool automatic = pins.automatic;
    auto order = automatic ? nullptr : pins.sortOrder;
    for (const auto& element : *pins.pinned) {
        if (!element.isString())
            continue;
        const String& uid = element.string();
        auto place = std::lower_bound(ranks.begin(), ranks.end(), uid, byUID);
        if (place == ranks.end() || place->first != uid)
            place = ranks.insert(place, { uid, FavoriteRank {} });
        FavoriteRank& rank = place->second;
        if (automatic)
            rank.weight = pinnedWeight + rank.weight;
        else
            rank.weight = pinnedWeight - static_cast<float>(order ? order->get(uid).intValue() : 0);
    }

    std::stable_sort(ranks.begin(), ranks.end(), [](const auto& a, const auto& b) {
        if (a.second.weight != b.second.weight)
            return a.second.weight > b.second.weight;
        if (a.second.latestUse && b.second.latestUse)
            return *a.second.latestUse > *b.second.latestUse;
        return false;
    });

    std::vector<RefPtr<KPAction>> favorites;
    favorites.reserve(ranks.size());
    std::map<String, float> weights;
    for (const auto& [uid, rank] : ranks) {
        RefPtr<KPAction> action(dynamic_cast<KPAction*>(store.actionByUID(uid).get()));
        if (action && !action->includeInFavorites())
            continue;
        weights.emplace(uid, rank.weight);
        if (action)
            favorites.push_back(std::move(action));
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
        m_firstHour = static_cast<int64_t>(std::floor(now.timeIntervalSince1970() / 3600)) - cachedHoursBack;
        m_hourOffsets.assign(cachedHours, unknownOffset);
        auto [day, minute] = localDayAndMinute(now);
        m_today = day;
        m_minute = minute;
        m_longitudeScale = m_here ? std::cos(m_here->latitude() * M_PI / 180) : 1;
    }

    // The time and weekday matches of one date, its local day worked out once.
    std::pair<bool, bool> matchesTimeAndWeekDay(Date date)
    {
        auto [day, minute] = localDayAndMinute(date);
        if (day == m_today)
            return { false, false };
        int64_t distance = std::llabs(minute - m_minute) % minutesPerDay;
        return { std::min(distance, minutesPerDay - distance) <= halfHour / 60, ((day - m_today) % 7) == 0 };
    }

    // Adds one record's score to its uid's rank.
    void score(const KPActionUsage& record, const FavoriteWeights& weights, FavoriteRank& rank)
    {
        UsageList::Facts facts { record.date(), 0, 0, false };
        score(facts, record, weights, rank);
    }
    void score(const UsageList::Facts& facts, const KPActionUsage& record, const FavoriteWeights& weights, FavoriteRank& rank)
    {
        float score = weights.usage;
        if (facts.located ? matchesLocation(facts, record) : matchesLocation(record))
            score += weights.location;
        auto [timeMatch, weekDayMatch] = matchesTimeAndWeekDay(facts.date);
        if (timeMatch)
            score += weights.time;
        if (weekDayMatch)
            score += weights.weekDay;
        rank.weight += score;
        double when = facts.date.timeIntervalSinceReferenceDate();
        rank.latestUse = std::max(rank.latestUse.value_or(when), when);
    }

    bool isDifferentTime(Date date) const { return std::fabs(m_now.timeIntervalSince(date)) > halfHour; }
    bool isDifferentDay(Date date) { return localDayAndMinute(date).first != m_today; }

    bool matchesLocation(const KPActionUsage& usage)
    {
        UsageList::Facts facts { usage.date(), 0, 0, static_cast<bool>(usage.location()) };
        if (usage.location()) {
            facts.latitude = usage.location()->latitude();
            facts.longitude = usage.location()->longitude();
        }
        return matchesLocation(facts, usage);
    }

    // The record is read only when its place lies at the edge of the radius.
    bool matchesLocation(const UsageList::Facts& facts, const KPActionUsage& record)
    {
        if (!m_here || !facts.located || !isDifferentTime(facts.date))
            return false;
        // No path between two latitudes is shorter than the meridian between them, and no degree of a
        // meridian is shorter than at the equator (110,574 m).
        if (std::fabs(facts.latitude - m_here->latitude()) * 110500 > m_radius)
            return false;
        // Most other records lie clearly inside or outside the radius: a flat-earth distance tells those apart.
        constexpr double metresPerDegree = 111195;
        double dx = (facts.longitude - m_here->longitude()) * metresPerDegree * m_longitudeScale;
        double dy = (facts.latitude - m_here->latitude()) * metresPerDegree;
        double squared = dx * dx + dy * dy;
        if (std::fabs(facts.longitude - m_here->longitude()) < 1 && std::fabs(m_here->latitude()) < 80) {
            if (squared > m_radius * m_radius * 1.21)
                return false;
            if (squared < m_radius * m_radius * 0.81)
                return true;
        }
        return m_here->isEqual(record.location().get(), m_radius);
    }

    bool matchesTime(Date date)
    {
        auto [day, minute] = localDayAndMinute(date);
        if (day == m_today)
            return false;
        int64_t distance = std::llabs(minute - m_minute) % minutesPerDay;
        return std::min(distance, minutesPerDay - distance) <= halfHour / 60;
    }

    bool matchesWeekDay(Date date)
    {
        int64_t day = localDayAndMinute(date).first;
        return day != m_today && ((day - m_today) % 7) == 0;
    }

private:
    std::pair<int64_t, int64_t> localDayAndMinute(Date date)
    {
        double seconds = date.timeIntervalSince1970();
        if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15)
            return localDayAndMinuteOfAnyDate(date);
        // Whole seconds and integer division: the same day and minute as dividing the real number, without
        // a call to floor for each record.
        auto whole = static_cast<int64_t>(seconds);
        if (static_cast<double>(whole) > seconds)
            --whole;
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

    int64_t offsetForHour(int64_t hour, Date date)
    {
        if (int64_t index = hour - m_firstHour; index >= 0 && index < cachedHours) {
            int64_t& cached = m_hourOffsets[size_t(index)];
            if (cached == unknownOffset)
                cached = m_zone ? m_zone->secondsFromGMTForDate(date) : 0;
            return cached;
        }
        auto found = m_offsets.find(hour);
        if (found == m_offsets.end())
            found = m_offsets.emplace(hour, m_zone ? m_zone->secondsFromGMTForDate(date) : 0).first;
        return found->second;
    }

    std::pair<int64_t, int64_t> localDayAndMinuteOfAnyDate(Date date)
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
    int32_t m_radius;
    int64_t m_today { 0 };
    int64_t m_minute { 0 };
    double m_longitudeScale { 1 };
    // The zone's offset for each hour around now (the expiry period's records fall there), looked up once;
    // other hours in the map.
    static constexpr int64_t cachedHoursBack = 24 * 30;
    static constexpr int64_t cachedHours = cachedHoursBack + 48;
    static constexpr int64_t unknownOffset = std::numeric_limits<int64_t>::min();
    int64_t m_firstHour { 0 };
    std::vector<int64_t> m_hourOffsets;
    std::unordered_map<int64_t, int64_t> m_offsets;
};

void KPFavoritesDataSource::UsageList::assign(const std::vector<RefPtr<KPActionUsage>>& newestFirst)
{
    records.assign(newestFirst.rbegin(), newestFirst.rend());
    facts.clear();
    facts.reserve(records.size());
    for (const auto& record : records) {
        const RefPtr<KPLocation>& place = record->location();
        facts.push_back({ record->date(), place ? place->latitude() : 0, place ? place->longitude() : 0, static_cast<bool>(place) });
    }
}

void KPFavoritesDataSource::UsageList::append(const RefPtr<KPActionUsage>& record)
{
    const RefPtr<KPLocation>& place = record->location();
    records.push_back(record);
    facts.push_back({ record->date(), place ? place->latitude() : 0, place ? place->longitude() : 0, static_cast<bool>(place) });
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
    auto usage = make<KPActionUsage>(action.uid(), Date::now(), here.location, here.locationState);
    bool first = false;
    {
        std::lock_guard lock(m_lock);
        auto& list = m_usages[action.uid()];
        list.append(usage);
        // Only the newest records up to the limit are written; the list here keeps the others until the
        // records are next loaded. The limit is read in the write's transaction: every run takes the
        // shared file's locks once, not twice.
        UserDefaults* stored = suite();
        auto store = [&] {
            storeActionUsages(list.records.rbegin(), list.records.rend(), action.uid(), stored,
                static_cast<size_t>(std::max(integerOptionIn(stored, usageLimitKey), 0)));
        };
        if (stored)
            stored->performTransaction(store);
        else
            store();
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
void KPFavoritesDataSource::storeActionUsages(Iterator newest, Iterator end, const String& uid, UserDefaults* stored, size_t limit)
{
    if (!stored)
        return;
    if (static_cast<size_t>(end - newest) > limit)
        end = newest + static_cast<std::ptrdiff_t>(limit);
    // The compact JSON of the list is its records' own texts joined, so each record is written once.
    size_t length = 2;
    for (auto usage = newest; usage != end; ++usage)
        length += (*usage)->storedJSON().size() + 1;
    std::string text;
    text.reserve(length);
    text += '[';
    for (auto usage = newest; usage != end; ++usage) {
        const std::string& record = (*usage)->storedJSON();
        if (record.empty())
            return;
        if (text.size() > 1)
            text += ',';
        text += record;
    }
    text += ']';
    stored->setObject(Value(Data::create(std::string_view(text))), actionUsageProperty(uid));
}

void KPFavoritesDataSource::clearActionUsages(const KPAction& action)
{
    if (suite())
        suite()->removeObjectForKey(actionUsageProperty(action.uid()));
}

void KPFavoritesDataSource::loadActionUsages()
{
    std::lock_guard lock(m_lock);
    m_usages.clear();
    UserDefaults* stored = suite();
    if (!stored)
        return;
    auto limit = static_cast<size_t>(std::max(integerOptionIn(stored, usageLimitKey), 0));
    String prefix = actionUsagePrefix;
    for (const auto& key : stored->allKeys()) {
        if (!key.startsWith(prefix))
            continue;
        try {
            auto usages = decodeUsages(stored->objectForKey(key));
            if (usages.size() > limit)
                usages.resize(limit);
            m_usages[key.substring(prefix.length())].assign(usages);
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
    std::vector<std::pair<String, FavoriteRank>> ranks;
    {
        // The records are scored where they lie, under the lock: nothing is copied or allocated per record.
        std::lock_guard lock(m_lock);
        UserDefaults* options = suite();
        Date now = Date::now();
        double expiry = integerOptionIn(options, expirePeriodKey);
        FavoriteWeights weights = favoriteWeightsIn(options);
        Matcher matcher(now, here.location, integerOptionIn(options, locationMatchRadiusKey));
        ranks.reserve(m_usages.size());
        for (const auto& [uid, usages] : m_usages) {
            FavoriteRank rank;
            for (size_t index = usages.facts.size(); index-- > 0;) {
                const UsageList::Facts& facts = usages.facts[index];
                if (std::fabs(now.timeIntervalSince(facts.date)) / 3600 <= expiry)
                    matcher.score(facts, *usages.records[index], weights, rank);
            }
            if (rank.latestUse)
                ranks.emplace_back(uid, rank);
        }
    }
    auto result = rankedResult(std::move(ranks), domain, *dataSource());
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
    return rankedResult({ byUID.begin(), byUID.end() }, domain, *dataSource());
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
