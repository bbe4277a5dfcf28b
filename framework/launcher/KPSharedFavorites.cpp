/*
 * Keeps the pinned favorites of one domain and exports the ranked favorites, with their icon
 * images, to a defaults suite from which a widget can draw them. Pins, their frozen order, the
 * exported records and the widget flags sit under keys that carry the domain; image entries and
 * the automatic-sort flag are common to all domains. exportFavorites() is the writing side;
 * favorites() reads the records back and makes this object the loader of their icons, so that
 * loadIcon() can answer from the exported images. Methods that use the suite get it from
 * userDefaults() and cope with null.
 */
#include "launcher/KPSharedFavorites.h"

#include "defaults/UserDefaults.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "image/ImageCodec.h"
#include "launcher/KPFavoritesDataSource.h"
#include "launcher/KPFavoritesDataSourceResult.h"
#include "launcher/KPSharedFavorite.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "model/KPIconDataSource.h"
#include "model/KPSerializer.h"
#include "model/KPSettings.h"
#include "notify/NotificationCenter.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include <algorithm>
#include <map>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPSharedFavorites, b.conforms(KPActionIconLoader::protocolName))

namespace {

constexpr const char* sortOrderName = "pinnedFavorites.sortOrder";
constexpr const char* widgetEnabledName = "widgetEnabled";
constexpr const char* widgetLayoutName = "widgetLayout";
// Caps the exported records only; pins and image entries are not counted against it.
constexpr size_t exportedRecordLimit = 8;

// The empty domain and the default domain's name both become the empty string, so they share one
// set of keys and one shared instance.
String normalizedDomain(const String& domain)
{
    return domain.isEmpty() || domain == SHARED_FAVORITES_DOMAIN_DEFAULT ? String() : domain;
}

} // namespace

RefPtr<KPSharedFavorites> KPSharedFavorites::sharedFavorites(const String& domain)
{
    static std::mutex registryLock;
    static std::map<String, RefPtr<KPSharedFavorites>> registry;
    String name = normalizedDomain(domain);
    // The lock covers both lookup and creation, so two threads asking for the same domain get the
    // same object. The registry holds strong references, so its instances are never released while
    // the program runs.
    std::lock_guard lock(registryLock);
    auto& instance = registry[name];
    if (!instance)
        instance = make<KPSharedFavorites>(name);
    return instance;
}

// Makes a separate instance outside the registry. It has its own cached suite and record list, but
// uses the same stored keys as any other instance of that domain.
RefPtr<KPSharedFavorites> KPSharedFavorites::favoritesWithDomain(const String& domain)
{
    return make<KPSharedFavorites>(domain);
}

KPSharedFavorites::KPSharedFavorites(String domain)
    : m_domain(normalizedDomain(domain))
{
}

KPSharedFavorites::~KPSharedFavorites() = default;

// For widgetEnabled, the domain "work" gives "<prefix>.work.widgetEnabled" and an empty domain
// gives "<prefix>.widgetEnabled". The domain is used as passed, so callers hand in a normalized
// one such as m_domain; the default domain's own name would end up inside the key.
String KPSharedFavorites::composeKey(const String& name, const String& domain)
{
    if (domain.isEmpty())
        return format("%@.%@", { PROP_SHARED_FAVORITES_PREFIX, name });
    return format("%@.%@.%@", { PROP_SHARED_FAVORITES_PREFIX, domain, name });
}

String KPSharedFavorites::propertyPinnedFavorites(const String& domain)
{
    return composeKey(PROP_SHARED_FAVORITES_PINNED_FAVORITES, domain);
}

String KPSharedFavorites::propertyPinnedFavoritesSortOrder(const String& domain)
{
    return composeKey(sortOrderName, domain);
}

String KPSharedFavorites::propertyFavorites(const String& domain)
{
    return composeKey(PROP_SHARED_FAVORITES_FAVORITES, domain);
}

String KPSharedFavorites::propertyWidgetEnabled(const String& domain)
{
    return composeKey(widgetEnabledName, domain);
}

String KPSharedFavorites::propertyWidgetLayout(const String& domain)
{
    return composeKey(widgetLayoutName, domain);
}

String KPSharedFavorites::propertyImageFile(const String& domain)
{
    return composeKey(PROP_SHARED_FAVORITES_IMAGE_FILE, domain);
}

// There is no domain in this key, so all domains share one entry per icon file name.
// exportFavorites() has to allow for that before it removes any.
String KPSharedFavorites::composeImageFileKey(const String& fileName)
{
    return format("%@.%@[%@]", { PROP_SHARED_FAVORITES_PREFIX, PROP_SHARED_FAVORITES_IMAGE_FILE, fileName });
}

RefPtr<UserDefaults> KPSharedFavorites::userDefaults()
{
    // Opening the suite's file is the costly part of a read, so the opened suite is kept for as long as
    // the data root stays the same.
    String root = Paths::documentsFolder();
    std::lock_guard lock(m_suiteLock);
    // A failed open leaves m_suite null, so the next call tries again.
    if (!m_suite || root != m_suiteRoot) {
        m_suite = UserDefaults::suite(suiteName);
        m_suiteRoot = root;
        // The default is registered anew on each suite that is opened; until a value is stored,
        // the automatic-sort flag therefore reads as true.
        if (m_suite)
            m_suite->registerDefaults(*Dictionary::create({ { automaticallySortKey, Value(true) } }));
    }
    return m_suite;
}

// MARK: Pins

RefPtr<Array> KPSharedFavorites::pinnedFavorites()
{
    auto suite = userDefaults();
    if (!suite)
        return Array::create();
    suite->synchronize();
    auto list = suite->arrayForKey(propertyPinnedFavorites(m_domain));
    // Callers get a mutable copy they can edit; nothing is stored until it is passed to
    // setPinnedFavorites().
    return list ? list->mutableCopy() : Array::create();
}

KPSharedFavorites::PinState KPSharedFavorites::pinState()
{
    // Reads pins, flag and order after a single synchronize. Without a suite the answer is no
    // pins, automatic sorting and no order. Unlike pinnedFavorites(), the list is handed out
    // without a copy, so treat it as read-only.
    PinState state { Array::create(), true, nullptr };
    auto suite = userDefaults();
    if (!suite)
        return state;
    suite->synchronize();
    if (auto list = suite->arrayForKey(propertyPinnedFavorites(m_domain)))
        state.pinned = list;
    state.automatic = suite->boolForKey(automaticallySortKey);
    if (auto order = suite->dictionaryForKey(propertyPinnedFavoritesSortOrder(m_domain)))
        state.sortOrder = order;
    return state;
}

void KPSharedFavorites::setPinnedFavorites(const RefPtr<Array>& list)
{
    if (auto suite = userDefaults()) {
        // A null list is stored as an empty array; the key is not removed.
        suite->setObject(Value(list ? list : Array::create()), propertyPinnedFavorites(m_domain));
        suite->synchronize();
    }
}

void KPSharedFavorites::addPinnedFavoriteByUID(const String& uid)
{
    auto list = pinnedFavorites();
    if (list->contains(Value(uid)))
        return;
    list->append(Value(uid));
    setPinnedFavorites(list);
    // Announces only the step from no pins to one, and only if the data source reports no
    // favorites. The post comes after the write, so an observer that reads the pins already finds
    // the new one.
    if (list->count() == 1 && !KPFavoritesDataSource::favoritesDataSource()->hasFavorites())
        NotificationCenter::defaultCenter().post(NOTIFICATION_FAVORITES_AVAILABLE);
}

void KPSharedFavorites::removePinnedFavoriteByUID(const String& uid)
{
    auto list = pinnedFavorites();
    if (!list->contains(Value(uid)))
        return;
    list->removeValue(Value(uid));
    setPinnedFavorites(list);
}

bool KPSharedFavorites::isPinnedFavoriteByUID(const String& uid)
{
    return pinnedFavorites()->contains(Value(uid));
}

void KPSharedFavorites::togglePinnedFavoriteByUID(const String& uid)
{
    if (isPinnedFavoriteByUID(uid))
        removePinnedFavoriteByUID(uid);
    else
        addPinnedFavoriteByUID(uid);
}

void KPSharedFavorites::addPinnedFavorite(const KPAction& action)
{
    addPinnedFavoriteByUID(action.uid());
}

void KPSharedFavorites::removePinnedFavorite(const KPAction& action)
{
    removePinnedFavoriteByUID(action.uid());
}

bool KPSharedFavorites::isPinnedFavorite(const KPAction& action)
{
    return isPinnedFavoriteByUID(action.uid());
}

void KPSharedFavorites::togglePinnedFavorite(const KPAction& action)
{
    togglePinnedFavoriteByUID(action.uid());
}

RefPtr<Dictionary> KPSharedFavorites::pinnedFavoritesSortOrder()
{
    auto suite = userDefaults();
    if (!suite)
        return nullptr;
    suite->synchronize();
    auto order = suite->dictionaryForKey(propertyPinnedFavoritesSortOrder(m_domain));
    // Null means that no order is stored, which is different from an empty order.
    return order ? order->mutableCopy() : nullptr;
}

void KPSharedFavorites::setPinnedFavoritesSortOrder(const RefPtr<Dictionary>& order)
{
    auto suite = userDefaults();
    if (!suite)
        return;
    if (order)
        suite->setObject(Value(order), propertyPinnedFavoritesSortOrder(m_domain));
    else
        suite->removeObjectForKey(propertyPinnedFavoritesSortOrder(m_domain));
    suite->synchronize();
}

void KPSharedFavorites::updatePinnedFavoritesSortOrder(const std::vector<RefPtr<KPAction>>& actions)
{
    auto pinned = pinnedFavorites();
    auto order = Dictionary::create();
    // The position counts unpinned actions as well, so the numbers can have gaps: for A, B, C with
    // A and C pinned, A gets 0 and C gets 2. Only their relative order matters here. A pin that is
    // not among the actions gets no entry.
    int64_t position = 0;
    for (const auto& action : actions) {
        if (pinned->contains(Value(action->uid())))
            order->set(action->uid(), Value(position));
        ++position;
    }
    setPinnedFavoritesSortOrder(order);
}

void KPSharedFavorites::updatePinnedFavoritesSortOrderForCurrentFavorites()
{
    updatePinnedFavoritesSortOrder(KPFavoritesDataSource::favoritesDataSource()->getFavorites(true)->favorites());
}

bool KPSharedFavorites::automaticallySortPinnedFavorites()
{
    auto suite = userDefaults();
    // Without a suite the answer is true, which matches the registered default and pinState().
    return !suite || suite->boolForKey(automaticallySortKey);
}

void KPSharedFavorites::setAutomaticallySortPinnedFavorites(bool automatic)
{
    // Setting the same value again must not touch the stored order; otherwise a repeated "off"
    // would replace the frozen order with the current ranking.
    if (automatic == automaticallySortPinnedFavorites())
        return;
    // The order to freeze is the one shown now, ranked while the flag is still on.
    std::vector<RefPtr<KPAction>> present;
    if (!automatic)
        present = KPFavoritesDataSource::favoritesDataSource()->getFavorites(true)->favorites();
    if (auto suite = userDefaults())
        suite->setBool(automatic, automaticallySortKey);
    if (automatic)
        setPinnedFavoritesSortOrder(nullptr);
    else
        updatePinnedFavoritesSortOrder(present);
}

// MARK: Widget export

std::vector<RefPtr<KPSharedFavorite>> KPSharedFavorites::actionsToFavorites(const KPFavoritesDataSourceResult& result)
{
    // Keeps the result's order and stops at the limit, so ten favorites give the first eight. An
    // action without a weight is exported with 0.
    std::vector<RefPtr<KPSharedFavorite>> records;
    for (const auto& action : result.favorites()) {
        if (records.size() == exportedRecordLimit)
            break;
        records.push_back(make<KPSharedFavorite>(*action, result.weight(action->uid()).value_or(0)));
    }
    return records;
}

// Works by elimination: candidates starts with the keys that may be removed, each key still in use
// is struck off, and the rest are deleted at the end. With the widget disabled nothing is struck
// off, so the domain's records and layout go and only the enabled flag is written.
void KPSharedFavorites::exportFavorites(const KPFavoritesDataSourceResult& result)
{
    auto suite = userDefaults();
    if (!suite)
        return;
    suite->synchronize();
    const KPSettings& settings = KPSettings::getInstance();
    bool enabled = settings.widgetEnabled();
    suite->setBool(enabled, propertyWidgetEnabled(m_domain));

    // Only this domain's export and the image entries may go; the image entries serve every domain, so
    // they go only while no other domain has an export that may show them.
    String favoritesKey = propertyFavorites(m_domain);
    String layoutKey = propertyWidgetLayout(m_domain);
    // An empty file name composes to a key ending in "[]". Dropping the last character leaves the
    // part up to "[", with which every image key begins.
    String imagePrefix = composeImageFileKey("").substring(0, composeImageFileKey("").length() - 1);
    std::vector<String> candidates { favoritesKey, layoutKey };
    // Set when another domain's records key is found. From a named domain, the default domain's
    // "<prefix>.<favorites name>" counts as well, since it has the same start and ending.
    bool imagesShared = false;
    for (const auto& key : suite->allKeys()) {
        if (key.startsWith(imagePrefix))
            candidates.push_back(key);
        else if (key != favoritesKey && key.startsWith(PROP_SHARED_FAVORITES_PREFIX)
            && key.endsWith(String(".") + PROP_SHARED_FAVORITES_FAVORITES))
            imagesShared = true;
    }

    if (enabled) {
        auto records = Array::create();
        for (const auto& record : actionsToFavorites(result))
            records->append(Value(record));
        suite->setObject(KPSerializer().serialize(Value(records), Value()), favoritesKey);
        std::erase(candidates, favoritesKey);
        // Images are exported for every favorite in the result, not just for those within the
        // record limit.
        for (const auto& action : result.favorites()) {
            if (auto icon = action->decoratedActionIcon())
                exportActionIconImage(icon->fileName(), icon->type(), *suite, candidates);
            auto apps = action->decorationAppUIDs();
            String app = action->decorationAppUID();
            if (!app.isEmpty() && action->decorateWithAppIcon() >= 1) {
                exportActionIconImage(app, KPActionIconTypeAppIcon, *suite, candidates);
                // Level 2 also exports the next-to-last app: for apps a, b, c the index is 3 - 2 =
                // 1, which is b. The count check keeps the unsigned subtraction from wrapping.
                if (apps && apps->count() >= 2 && action->decorateWithAppIcon() >= 2)
                    exportActionIconImage(apps->at(apps->count() - 2).string(), KPActionIconTypeAppIcon, *suite, candidates);
            }
        }
        suite->setInteger(settings.widgetLayout(), layoutKey);
        std::erase(candidates, layoutKey);
    }

    for (const auto& key : candidates) {
        // While another domain has an export, unused image entries stay; this domain's own
        // leftover keys are still removed.
        if (imagesShared && key.startsWith(imagePrefix))
            continue;
        suite->removeObjectForKey(key);
    }
    suite->synchronize();
}

// Stores one icon's file data under its image key and strikes the key off oldProperties. The early
// returns leave the key on that list, so an entry whose file can no longer be found is removed by
// the caller, unless images are shared.
void KPSharedFavorites::exportActionIconImage(
    const String& fileName, int64_t iconType, UserDefaults& suite, std::vector<String>& oldProperties)
{
    // Names come from stored actions: only a plain name inside an icon folder is read.
    if (!Paths::isPlainFileName(fileName))
        return;
    String key = composeImageFileKey(fileName);
    auto type = static_cast<KPActionIconType>(iconType);
    String path = KPIconDataSource::resolveIconPath(fileName, type, true);
    // The second lookup is used when the first gives no path or one that is not on disk.
    if (path.isEmpty() || !FileSystem::fileExists(path))
        path = KPIconDataSource::resolveIconPath(fileName, type, false);
    if (path.isEmpty())
        return;
    if (type == KPActionIconTypeGlyph) {
        String extension = PathText::pathExtension(path);
        path = format("%@@2x", { PathText::deletingPathExtension(path) });
        if (!extension.isEmpty())
            path = path + "." + extension;
    }
    if (!FileSystem::fileExists(path))
        return;
    auto modified = FileSystem::modificationDate(path);
    auto stored = suite.dictionaryForKey(key);
    Value timestamp = stored ? stored->get(PROP_SHARED_FAVORITES_IMAGE_FILE_TIMESTAMP) : Value();
    // The file is read only if it is newer than the stored copy or there is no valid timestamp. An
    // icon used by several favorites is thus normally read once per export, as the later calls
    // find an equal date.
    if (modified && (!timestamp.isDate() || timestamp.date() < *modified)) {
        if (auto data = FileSystem::readFile(path)) {
            suite.setObject(Value(Dictionary::create({ { PROP_SHARED_FAVORITES_IMAGE_FILE_DATA, Value(data) },
                                { PROP_SHARED_FAVORITES_IMAGE_FILE_TIMESTAMP, Value(*modified) } })),
                key);
        }
    }
    // Reached also when the stored copy was current and nothing was written, so that a good entry
    // is not deleted.
    std::erase(oldProperties, key);
}

bool KPSharedFavorites::widgetEnabled()
{
    auto suite = userDefaults();
    // Answers the flag as last exported to the suite, not the current setting; without a suite it
    // is false.
    return suite && suite->boolForKey(propertyWidgetEnabled(m_domain));
}

int64_t KPSharedFavorites::widgetLayout()
{
    auto suite = userDefaults();
    return suite ? suite->integerForKey(propertyWidgetLayout(m_domain)) : 0;
}

std::vector<RefPtr<KPSharedFavorite>> KPSharedFavorites::favorites(bool reload)
{
    // m_lock is held during the load, which takes m_suiteLock inside userDefaults(). Keep that
    // order: code holding m_suiteLock must not call favorites(). The returned vector is a copy, so
    // a later reload does not change it, but the records in it are shared.
    std::lock_guard lock(m_lock);
    if (!m_favoritesRead || reload)
        loadFavorites();
    return m_favorites;
}

// The caller must hold m_lock, since the cached list is cleared and refilled in place.
void KPSharedFavorites::loadFavorites()
{
    m_favorites.clear();
    // Set before the suite is checked, so a missing export counts as an empty list and is not
    // looked for again until a reload is asked for.
    m_favoritesRead = true;
    auto suite = userDefaults();
    auto records = suite ? suite->arrayForKey(propertyFavorites(m_domain)) : nullptr;
    if (!records)
        return;
    for (const auto& record : *records) {
        // Entries that are not valid records are skipped; the others keep their stored order.
        if (auto favorite = KPSharedFavorite::fromRecord(record)) {
            // With this object as loader, a read-back icon gets its image from the suite through
            // loadIcon().
            if (favorite->actionIcon())
                favorite->actionIcon()->setActionIconLoader(RefPtr<Object>(this));
            m_favorites.push_back(std::move(favorite));
        }
    }
}

RefPtr<Image> KPSharedFavorites::loadIcon(const KPActionIcon& icon)
{
    auto suite = userDefaults();
    // Looks up by file name alone, with the key that exportActionIconImage() wrote; the icon's
    // type plays no part. A missing suite, entry or data gives null.
    auto entry = suite ? suite->dictionaryForKey(composeImageFileKey(icon.fileName())) : nullptr;
    auto* data = entry ? entry->get(PROP_SHARED_FAVORITES_IMAGE_FILE_DATA).as<Data>() : nullptr;
    return data ? ImageCodec::decode(data->span()) : nullptr;
}
