/*
 * Answers the computed "s:" names from a constant table whose rows give a name, the type of the
 * value and the function that makes it. A read finds its row through a map built once and runs the
 * function again each time, with the system context and the current run as its input. The type
 * descriptions and the list of names come from the same table, so one new row serves them all.
 * Assignments reach only the clipboard. The search links are put together from a second table and
 * the hosts in the settings.
 */
#include "engine/KPSystemVariables.h"

#include "crypto/UUID.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPImageMaskDataSource.h"
#include "engine/KPPasteboardWrapper.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "image/Image.h"
#include "model/KPActionAccess.h"
#include "model/KPSettings.h"
#include "model/KPVariableClass.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "services/KPLocationManager.h"
#include "tasks/media/KPTask_ApplyPhotoFilter.h"
#include "tasks/media/KPTask_ChooseMedia.h"
#include "tasks/media/KPTask_ChooseVideo.h"
#include "tasks/media/KPTask_ControlMediaPlayback.h"
#include "tasks/media/KPTask_MediaQuery.h"
#include "tasks/media/KPTask_PlayMediaItems.h"
#include "tasks/personal/KPTask_AddReminder.h"
#include "tasks/personal/KPTask_OpenMap.h"
#include "tasks/personal/KPTask_RouteTravelTime.h"
#include "tasks/textweb/KPTask_Call.h"
#include "tasks/textweb/KPTask_CloudShare.h"
#include "tasks/textweb/KPTask_FilesTransfer.h"
#include "tasks/textweb/KPTask_OpenURL.h"
#include "tasks/textweb/KPTask_SMS.h"
#include "time/TimeZone.h"
#include "types/TypeIdentifiers.h"
#include "ui/Pasteboard.h"
#include "utilities/KPDate.h"
#include "utilities/KPGroup.h"
#include "utilities/KPLocation.h"
#include "utilities/KPObjectFactory.h"
#include "utilities/KPValueHolder.h"
#include "utilities/NSDictionaryExtended.h"
#include "utilities/NSStringExtended.h"
#include <algorithm>
#include <unordered_map>

using namespace Orvex;

namespace {

// What a computation may use: the system context and the run where the lookup began, if any.
struct Request {
    // Both fields are borrowed for the length of one computation and must not be kept.
    const KPSystemActionContext& system;
    // Null when the context stack is empty or does not begin with a run, so a computation has to
    // test it before use.
    KPRuntimeActionContext* run;
};

using ClassAccessor = ClassInfo& (*)();
using Computation = Value (*)(const Request&);

// `collectionClass` is null for a single value, while `elementClass` is required. The classes are
// given as functions, so they are asked for only when the types are built.
struct Row {
    const char* name;
    ClassAccessor collectionClass;
    ClassAccessor elementClass;
    Computation compute;
};

// Null outside a run, which the call-back links then refuse.
String runUID(const Request& request)
{
    return request.run ? request.run->valueForVariable(VAR_UID).string() : String();
}

// Name to number for the numbers below the count; numbers without a name are left out.
RefPtr<Dictionary> numberedNames(size_t count, String (*nameOf)(int64_t))
{
    // Numbers are kept, not closed up: with a count of 3 and the names "A", null and "C", the map
    // is A to 0 and C to 2. Where two numbers share a name, the later one stays.
    auto map = Dictionary::create();
    for (size_t number = 0; number < count; ++number) {
        String name = nameOf(static_cast<int64_t>(number));
        if (!name.isNull())
            map->set(name, static_cast<int32_t>(number));
    }
    return map;
}

// The tasks map a value to its name, but a workflow picks by name: 1 to "X" becomes "X" to 1. The
// map must not be null, since it is dereferenced unchecked.
RefPtr<Dictionary> swapped(const RefPtr<Dictionary>& namesByValue)
{
    return NSDictionaryExtended::dictionaryBySwappingKeysAndValues(*namesByValue);
}

Value photoSources(const Request&)
{
    // Without captures the lambda converts to the plain function pointer that `numberedNames`
    // takes.
    auto nameOf = [](int64_t source) { return KPTask_ChooseMedia::chooseMediaSourceName(source); };
    return numberedNames(KPTask_ChooseMedia::chooseMediaSourceCount(), nameOf);
}

Value videoSources(const Request&)
{
    auto sources = KPTask_ChooseVideo::chooseMediaSources();
    auto names = KPTask_ChooseVideo::chooseMediaSourceNames();
    auto map = Dictionary::create();
    // The two arrays are paired by index and the loop ends with the shorter one: three sources
    // with two names give two entries.
    for (size_t i = 0; i < sources->count() && i < names->count(); ++i)
        map->set(names->at(i), sources->at(i));
    return map;
}

Value alerts(const Request&)
{
    auto map = Dictionary::create();
    for (const auto& alert : *KPTask_AddReminder::listAlerts())
        map->set(KPTask_AddReminder::alertAsString(alert.intValue()), alert);
    return map;
}

// The service's last fix; a run sees it only when its action was granted location access.
Value currentLocation(const Request& request)
{
    if (request.run) {
        RefPtr<Object> action = request.run->action();
        // Read by key, so the action's class need not be known here. A missing action, a missing
        // value and a value that is not an array all leave `kinds` null, which counts as not
        // granted.
        Value granted = action ? Value(action).valueForKey("accessGranted") : Value();
        RefPtr<Array> kinds = granted.asRef<Array>();
        bool hasLocationAccess = kinds && std::any_of(kinds->begin(), kinds->end(), [](const Value& kind) {
            return kind.isEqual(Value(static_cast<int64_t>(KPActionAccess::Location)));
        });
        if (!hasLocationAccess)
            return {};
    }
    // The manager may have no location; the result is then an empty value, not a value that wraps
    // a null pointer.
    RefPtr<KPLocation> location = KPLocationManager::locationManager()->location();
    return location ? Value(location) : Value();
}

// The mode is a template argument because a table row holds a plain function pointer, which cannot
// carry a bound parameter. Each mode thus becomes a function of its own.
template<int64_t mode> Value dateNow(const Request&)
{
    return KPDate::date(mode);
}

// Marks the rows whose value is a single object and not a collection.
constexpr ClassAccessor none = nullptr;

// Names stand here without their prefix and must be unique: `rowsByName` keeps the first of two
// equal names, so the second would be listed but not computed. The row order is the order in which
// `dynamicVariableNames` lists them. The lambdas must stay free of captures to fit `Computation`.
const Row rows[] = {
    { VAR_SYSTEM_DATE, none, &KPDate::staticClass, &dateNow<KPDate::DateOnly> },
    { VAR_SYSTEM_DATE_TIME, none, &KPDate::staticClass, &dateNow<KPDate::DateAndTime> },
    { VAR_SYSTEM_TIME, none, &KPDate::staticClass, &dateNow<KPDate::Time> },
    { VAR_SYSTEM_LOCATION, none, &KPLocation::staticClass, &currentLocation },
    { VAR_SYSTEM_CLIPBOARD, none, &KPPasteboardWrapper::staticClass,
        [](const Request&) -> Value {
            // Hands out a wrapper around the pasteboard; the content is not taken out at this
            // point.
            return KPPasteboardWrapper::wrapperWithPasteboard(Pasteboard::generalPasteboard());
        } },
    { VAR_SYSTEM_UUID, none, &Classes::NSString, [](const Request&) -> Value { return UUID::createString(); } },
    { VAR_SYSTEM_X_CALLBACK, none, &Classes::NSString,
        [](const Request& request) -> Value { return KPActionPerformer::sys_var_x_callback(runUID(request)); } },
    { VAR_SYSTEM_RESUME_ACTION, none, &Classes::NSString,
        [](const Request& request) -> Value { return KPActionPerformer::sys_var_resumeAction(runUID(request)); } },
    { VAR_SYSTEM_SESSION_UID, none, &Classes::NSString,
        [](const Request& request) -> Value { return runUID(request); } },
    { VAR_SYSTEM_BROWSERS, &Dictionary::staticClass, &Classes::NSNumber,
        [](const Request&) -> Value {
            // The names are the keys of this map and the numbers its values, so the row's element
            // class is the number. The other rows made from numbered names follow the same
            // pattern.
            return numberedNames(KPTask_OpenURL::browserTypeCount(), &KPTask_OpenURL::browserTypeName);
        } },
    { VAR_SYSTEM_CALL_TYPES, &Dictionary::staticClass, &Classes::NSNumber,
        [](const Request&) -> Value {
            return numberedNames(KPTask_Call::callTypeCount(), &KPTask_Call::callTypeName);
        } },
    { VAR_SYSTEM_SMS_TYPES, &Dictionary::staticClass, &Classes::NSNumber,
        [](const Request&) -> Value { return numberedNames(KPTask_SMS::smsTypeCount(), &KPTask_SMS::smsTypeName); } },
    { VAR_SYSTEM_ALERTS, &Dictionary::staticClass, &Classes::NSNumber, &alerts },
    { VAR_SYSTEM_PHOTO_SOURCES, &Dictionary::staticClass, &Classes::NSNumber, &photoSources },
    { VAR_SYSTEM_VIDEO_SOURCES, &Dictionary::staticClass, &Classes::NSNumber, &videoSources },
    { VAR_SYSTEM_SEARCH_ENGINES, &Dictionary::staticClass, &Classes::NSString,
        [](const Request&) -> Value { return KPSystemVariables::searchEngines(); } },
    { VAR_SYSTEM_SHARE_TYPES, &Dictionary::staticClass, &Classes::NSNumber,
        [](const Request&) -> Value {
            return numberedNames(KPTask_CloudShare::shareTypeCount(), &KPTask_CloudShare::shareTypeName);
        } },
    { VAR_SYSTEM_CLOUD_SERVICES, &Dictionary::staticClass, &Classes::NSNumber,
        [](const Request&) -> Value {
            return numberedNames(KPTask_FilesTransfer::cloudServiceCount(), &KPTask_FilesTransfer::cloudServiceName);
        } },
    { VAR_SYSTEM_PHOTO_FILTERS, &Dictionary::staticClass, &Classes::NSString,
        [](const Request&) -> Value { return swapped(KPTask_ApplyPhotoFilter::filterNamesMap()); } },
    { VAR_SYSTEM_TRANSPORT_TYPES, &Dictionary::staticClass, &Classes::NSNumber,
        [](const Request&) -> Value { return swapped(KPTask_RouteTravelTime::directionsTransportTypeNameMap()); } },
    { VAR_SYSTEM_SHUFFLE_MODES, &Dictionary::staticClass, &Classes::NSNumber,
        [](const Request&) -> Value { return swapped(KPTask_PlayMediaItems::shuffleModeNamesMap()); } },
    { VAR_SYSTEM_MEDIA_QUERY_TYPES, &Dictionary::staticClass, &Classes::NSNumber,
        [](const Request&) -> Value { return swapped(KPTask_MediaQuery::mediaQueryTypeNamesMap()); } },
    { VAR_SYSTEM_MEDIA_PLAYER_ACTIONS, &Dictionary::staticClass, &Classes::NSNumber,
        [](const Request&) -> Value { return swapped(KPTask_ControlMediaPlayback::mediaPlayerActionNamesMap()); } },
    { VAR_SYSTEM_MAP_TYPES, &Dictionary::staticClass, &Classes::NSNumber,
        [](const Request&) -> Value { return swapped(KPTask_OpenMap::mapTypeNameDict()); } },
    { VAR_SYSTEM_IMAGE_MASKS, &Dictionary::staticClass, &Image::staticClass,
        [](const Request& request) -> Value { return request.system.imageMaskDataSource(); } },
    { VAR_OBJECT_FACTORY, none, &KPObjectFactory::staticClass,
        [](const Request& request) -> Value { return request.system.objectFactory(); } },
    { VAR_TIME_ZONE, none, &TimeZone::staticClass, [](const Request&) -> Value { return TimeZone::current(); } },
};

// Describes variables that have a type but no computation. They are not in `rowsByName`, so
// `isDynamicVariable` is false for them and they are not answered from the table.
struct StoredRow {
    const char* name;
    ClassAccessor collectionClass;
    ClassAccessor elementClass;
};

const StoredRow storedRows[] = {
    { "phoneGroups", &Array::staticClass, &KPGroup::staticClass },
    { "emailGroups", &Array::staticClass, &KPGroup::staticClass },
    { "savedLocations", &Array::staticClass, &KPLocation::staticClass },
    { "savedParkings", &Array::staticClass, &KPLocation::staticClass },
    { VAR_SYSTEM_NEW_PHOTO_DATES, &Dictionary::staticClass, &Classes::NSDate },
    { VAR_SYSTEM_NEW_VIDEO_DATES, &Dictionary::staticClass, &Classes::NSDate },
};

// The "s:" names of the rows with the types of their values.
template<typename Table> RefPtr<Dictionary> typesOf(const Table& table)
{
    // Serves both tables because `Row` and `StoredRow` use the same names for the fields read
    // here.
    auto types = Dictionary::create();
    for (const auto& row : table) {
        // Only the collection accessor may be null; the element accessor is called without a test.
        auto* collection = row.collectionClass ? &row.collectionClass() : nullptr;
        types->set(KPSystemActionContext::prefixedVariable(row.name),
            KPVariableClass::variableClass(collection, &row.elementClass()));
    }
    return types;
}

// The rows by their "s:" names.
const std::unordered_map<String, const Row*>& rowsByName()
{
    // Built on the first call, once even with several threads. The pointers stay valid because
    // `rows` is a constant that lives as long as the program.
    static const auto byName = [] {
        std::unordered_map<String, const Row*> map;
        for (const auto& row : rows)
            map.emplace(KPSystemActionContext::prefixedVariable(row.name), &row);
        return map;
    }();
    return byName;
}

// One item per element that a pasteboard can take; images and URLs under their public types, texts
// under plain text or HTML as they look.
std::vector<RefPtr<Dictionary>> itemsOf(const Array& list)
{
    // Elements of other kinds are skipped without an error: a list of an image, the number 5 and
    // the text "hi" gives two items, in that order.
    std::vector<RefPtr<Dictionary>> items;
    for (const auto& element : list) {
        // Lists read from variables keep their images in holders.
        Value value = KPValueHolder::value(element);
        if (value.as<Image>())
            items.push_back(Dictionary::create({ { kUTTypeImage, value } }));
        else if (value.as<URL>())
            items.push_back(Dictionary::create({ { kUTTypeURL, value } }));
        else if (value.isString())
            items.push_back(Dictionary::create({ { NSStringExtended::utiForText(value.string()), value } }));
    }
    return items;
}

// An empty or null value clears the pasteboard. An image, a URL and a text each have their own
// setter, and a list gives one item for each element it can use. Whatever is left, such as a
// number, is put there as its description, so that test must stay last.
void setClipboard(const Value& assigned)
{
    auto pasteboard = Pasteboard::generalPasteboard();
    // Unwrapped first, because the type tests below must see the image itself and not the holder
    // around it.
    Value value = KPValueHolder::value(assigned);
    if (!value || value.isNull())
        pasteboard->setItems({});
    else if (auto image = value.asRef<Image>())
        pasteboard->setImage(image);
    else if (auto url = value.asRef<URL>())
        pasteboard->setURL(url);
    else if (value.isString())
        pasteboard->setString(value.string());
    else if (auto* list = value.asArray())
        pasteboard->addItems(itemsOf(*list));
    else
        pasteboard->setString(value.description());
}

// `name` is the key both in the resulting map and in the hosts of the settings, so renaming an
// engine cuts it off from its saved host. `pathAndQuery` has to begin with a slash, as it is
// joined directly to the host.
struct SearchEngine {
    const char* name;
    const char* host;
    const char* pathAndQuery;
};

// The engines' public hosts; the settings may name others.
constexpr SearchEngine searchEngineRows[] = {
    { "Amazon", "www.amazon.com", "/s?field-keywords=$(term.urlEncode)" },
    { "AppStore", "itunes.apple.com", "/WebObjects/MZSearch.woa/wa/search?media=software&term=$(term.urlEncode)" },
    { "Ask", "www.ask.com", "/web?q=$(term.urlEncode)" },
    { "Bing", "www.bing.com", "/search?q=$(term.urlEncode)" },
    { "Clusty", "clusty.com", "/search?query=$(term.urlEncode)" },
    { "Dogpile", "www.dogpile.com", "/search/web?q=$(term.urlEncode)" },
    { "DuckDuckGo", "duckduckgo.com", "/?q=$(term.urlEncode)" },
    { "Flickr", "www.flickr.com", "/search/?q=$(term.urlEncode)" },
    { "Google", "www.google.com", "/search?q=$(term.urlEncode)" },
    { "IMDb", "www.imdb.com", "/find?q=$(term.urlEncode)" },
    { "Twitter", "twitter.com", "/search/?q=$(term.urlEncode)" },
    { "Webopeadia", "www.webopedia.com", "/sgsearch/results?q=$(term.urlEncode)" },
    { "Wolfram Alpha", "www.wolframalpha.com", "/input/?i=$(term.urlEncode)" },
    { "Yahoo", "search.yahoo.com", "/search?p=$(term.urlEncode)" },
    { "Yandex", "yandex.com", "/yandsearch?text=$(term.urlEncode)" },
    { "Yelp", "www.yelp.com", "/search?find_desc=$(term.urlEncode)" },
    { "iStockphoto", "www.istockphoto.com", "/photos/$(term.urlEncode)" },
    { "prodly", "prodly.com", "/product/search?query=$(term.urlEncode)" },
};

} // namespace

namespace KPSystemVariables {

RefPtr<Dictionary> dynamicVariables()
{
    // Makes a new dictionary at each call, unlike the names and the lookup map, which are built
    // once.
    return typesOf(rows);
}

RefPtr<Dictionary> systemVariables()
{
    return typesOf(storedRows);
}

const std::vector<String>& dynamicVariableNames()
{
    // Built once, so the returned reference stays valid and callers can keep it while they go
    // through the names.
    static const auto names = [] {
        std::vector<String> list;
        for (const auto& row : rows)
            list.push_back(KPSystemActionContext::prefixedVariable(row.name));
        return list;
    }();
    return names;
}

bool isDynamicVariable(const String& name)
{
    // Expects the full "s:" form; a name without its prefix is not found.
    return rowsByName().contains(name);
}

Value valueForDynamicVariable(const KPSystemActionContext& system, const String& name, const Array& contextStack)
{
    auto found = rowsByName().find(name);
    if (found == rowsByName().end())
        return {};
    // Only the first entry of the stack is looked at. If it is some other kind of context, the
    // computation proceeds as it does outside a run. The test for an empty stack has to come
    // before `first`.
    KPRuntimeActionContext* run = contextStack.isEmpty() ? nullptr : contextStack.first().as<KPRuntimeActionContext>();
    return found->second->compute(Request { system, run });
}

void setValueForDynamicVariable(const String& name, const Value& value)
{
    // The other computed names are read-only: assigning to one does nothing and reports nothing.
    if (name == KPSystemActionContext::prefixedVariable(VAR_SYSTEM_CLIPBOARD))
        setClipboard(value);
}

RefPtr<Dictionary> searchEngines()
{
    auto hosts = KPSettings::getInstance().searchEngineHosts();
    auto map = Dictionary::create();
    for (const auto& engine : searchEngineRows) {
        // A host from the settings is trimmed, so one of only spaces counts as missing and the
        // built-in host is used. The same happens when the settings have no hosts at all.
        String host = hosts ? hosts->get(engine.name).string().trimmed() : String();
        if (host.isEmpty())
            host = engine.host;
        // Only the host can be replaced, so it must be given without a scheme and must understand
        // the table's path. The "$(term.urlEncode)" part is left in the link as text; no search
        // term is filled in here.
        map->set(engine.name, "https://" + host + engine.pathAndQuery);
    }
    return map;
}

} // namespace KPSystemVariables
