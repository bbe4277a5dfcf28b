#pragma once

// The names under which every executable finds the shared state: keys of the app-group suites and the
// folders of the containers and the framework's bundle data. The contexts' suite keys
// (ACTION_CONTEXT_USER_DEFAULTS_KEY_SYSTEM, ACTION_CONTEXT_USER_DEFAULTS_KEY_FAMILY) live with the
// contexts' other names in engine/KPActionContextConstants.h.

// "group.61lanterns.orvex.actionDataSource"
inline constexpr const char* ACTION_DATA_SOURCE_KEY_INDEX = "actionDataSource_index";
inline constexpr const char* ACTION_DATA_SOURCE_KEY_MODIFICATION_DATE = "actionDataSource_modificationDate";
inline constexpr const char* ACTION_DATA_SOURCE_KEY_USER_APP_DIRECTORY = "$userAppDirectory";

// "group.61lanterns.orvex.scheduler"
inline constexpr const char* PROP_ACTION_UIDS = "com.61lanterns.orvex.actionUIDs";
inline constexpr const char* PROP_ACTION_PERFORM_DATES = "com.61lanterns.orvex.actionPerformDates";

// "group.61lanterns.orvex.statistics": one action's usage records under the prefix and its uid.
inline constexpr const char* PROP_APREFIX_ACTION_USAGE = "actionUsage.";

// "group.61lanterns.orvex.sharedFavorites": keys are the prefix, the domain when there is one, and the name.
inline constexpr const char* PROP_SHARED_FAVORITES_PREFIX = "com.61lanterns.orvex.widget";

// Folders: image values in their container (and in backups), and the framework's read-only data with
// the weather service's icons in it.
inline constexpr const char* FOLDER_IMAGES = "Images";
inline constexpr const char* FOLDER_APP_DATA = "App Data";
inline constexpr const char* FOLDER_WEATHER_ICONS = "Weather Icons";
