#pragma once

#include "runtime/Value.h"
#include <vector>

namespace Orvex {
class Array;
class Dictionary;
} // namespace Orvex

class KPSystemActionContext;

// Names of the computed system variables, without the "s:" prefix.
inline constexpr const char* VAR_SYSTEM_DATE = "date";
inline constexpr const char* VAR_SYSTEM_DATE_TIME = "dateTime";
inline constexpr const char* VAR_SYSTEM_TIME = "time";
inline constexpr const char* VAR_SYSTEM_LOCATION = "location";
inline constexpr const char* VAR_SYSTEM_CLIPBOARD = "clipboard";
inline constexpr const char* VAR_SYSTEM_UUID = "uuid";
inline constexpr const char* VAR_SYSTEM_X_CALLBACK = "x-callback";
inline constexpr const char* VAR_SYSTEM_RESUME_ACTION = "resumeAction";
inline constexpr const char* VAR_SYSTEM_SESSION_UID = "sessionUID";
inline constexpr const char* VAR_SYSTEM_BROWSERS = "browsers";
inline constexpr const char* VAR_SYSTEM_CALL_TYPES = "callTypes";
inline constexpr const char* VAR_SYSTEM_SMS_TYPES = "smsTypes";
inline constexpr const char* VAR_SYSTEM_ALERTS = "alerts";
inline constexpr const char* VAR_SYSTEM_PHOTO_SOURCES = "photoSources";
inline constexpr const char* VAR_SYSTEM_VIDEO_SOURCES = "videoSources";
inline constexpr const char* VAR_SYSTEM_SEARCH_ENGINES = "searchEngines";
inline constexpr const char* VAR_SYSTEM_SHARE_TYPES = "shareTypes";
inline constexpr const char* VAR_SYSTEM_CLOUD_SERVICES = "cloudServices";
inline constexpr const char* VAR_SYSTEM_PHOTO_FILTERS = "photoFilters";
inline constexpr const char* VAR_SYSTEM_TRANSPORT_TYPES = "transportTypes";
inline constexpr const char* VAR_SYSTEM_SHUFFLE_MODES = "shuffleModes";
inline constexpr const char* VAR_SYSTEM_MEDIA_QUERY_TYPES = "mediaQueryTypes";
inline constexpr const char* VAR_SYSTEM_MEDIA_PLAYER_ACTIONS = "mediaPlayerActions";
inline constexpr const char* VAR_SYSTEM_MAP_TYPES = "mapTypes";
inline constexpr const char* VAR_SYSTEM_IMAGE_MASKS = "imageMasks";
inline constexpr const char* VAR_OBJECT_FACTORY = "objectFactory";
inline constexpr const char* VAR_TIME_ZONE = "timeZone";

// Stored system variables that the media tasks keep: dates of the last run keyed by album title.
inline constexpr const char* VAR_SYSTEM_NEW_PHOTO_DATES = "newPhotoDates";
inline constexpr const char* VAR_SYSTEM_NEW_VIDEO_DATES = "newVideoDates";

// The computed "s:" variables the system context serves: dates, the clipboard, identifiers, the links
// that call a run back, the option tables of tasks, image masks, the object factory and the time zone.
// Every value but the two providers of the system context is made anew at each read.
namespace KPSystemVariables {

// The computed names with "s:" and the type of their values (KPVariableClass), in table order.
Orvex::RefPtr<Orvex::Dictionary> dynamicVariables();
// The types of six stored system variables that tasks and screens keep.
Orvex::RefPtr<Orvex::Dictionary> systemVariables();
const std::vector<Orvex::String>& dynamicVariableNames();
bool isDynamicVariable(const Orvex::String& name);

// The value of a computed name; the run is the first context on the stack, where the lookup began.
// Nothing for a name outside the table, and for the run's own values outside a run.
Orvex::Value valueForDynamicVariable(
    const KPSystemActionContext&, const Orvex::String& name, const Orvex::Array& contextStack);
// Only "s:clipboard" takes values; other names ignore them.
void setValueForDynamicVariable(const Orvex::String& name, const Orvex::Value&);

// Search engine name to its https query template ending in "$(term.urlEncode)"; the hosts are settings.
Orvex::RefPtr<Orvex::Dictionary> searchEngines();

} // namespace KPSystemVariables
