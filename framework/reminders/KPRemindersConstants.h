#pragma once

#include <cstdint>

// The names the reminders manager exports: notifications, the keys of the notes block and of list
// settings, relative due dates, priorities, property names of the grouping, group keys and the
// sections of the lists screen.

inline constexpr const char* NOTIFICATION_REMINDER_STORE_CHANGED = "com.61lanterns.orvex.reminders.storeChanged";
inline constexpr const char* NOTIFICATION_REMINDER_STORE_EXTERNALLY_CHANGED
    = "com.61lanterns.orvex.reminders.storeExternallyChanged";
inline constexpr const char* NOTIFICATION_CALENDAR_CHANGED = "com.61lanterns.orvex.reminders.calendarChanged";
inline constexpr const char* NOTIFICATION_REMINDER_ACTION_FINISHED_IN_BACKGROUND
    = "com.61lanterns.orvex.reminders.reminderActionFinishedInBackground";
inline constexpr const char* NOTIFICATION_REMINDER_COUNTER_CHANGED = "com.61lanterns.orvex.reminders.counterChanged";

inline constexpr const char* PROP_SHOW_COMPLETED_REMINDERS = "showCompletedReminders";
inline constexpr const char* PROP_SELECTED_CALENDAR_IDENTIFIER = "selectedCalendarIdentifier";
inline constexpr const char* PROP_CALENDAR_SETTINGS_REMINDER_EXTERNAL_IDENTIFIER
    = "calendarSettingsReminderExternalIdentifier";

// The notes block.
inline constexpr const char* KEY_ACTION = "action";
inline constexpr const char* KEY_ACTION_TIMESTAMP = "actionTimestamp";
// The signature of the action by the machine that wrote it (KPReminderActionTrust).
inline constexpr const char* KEY_ACTION_SIGNATURE = "actionSignature";
inline constexpr const char* KEY_FLAGGED = "flagged";
inline constexpr const char* KEY_RELATIVE_DUE_DATE = "relativeDueDate";
inline constexpr const char* KEY_LOCATION_ALARM = "locationAlarm";
inline constexpr const char* KEY_TITLE_CHANGED = "titleChanged";
inline constexpr const char* KEY_CUSTOM_DATA = "customData";
inline constexpr const char* KEY_TAGS = "tags";

inline constexpr int32_t RELATIVE_DUE_DATE_NONE = 0;
inline constexpr int32_t RELATIVE_DUE_DATE_TODAY = -1;
inline constexpr int32_t RELATIVE_DUE_DATE_TOMORROW = -2;
inline constexpr int32_t RELATIVE_DUE_DATE_WEEKEND = -3;

inline constexpr uint64_t REMINDER_PRIORITY_NONE = 0;
inline constexpr uint64_t REMINDER_PRIORITY_LOW = 9;
inline constexpr uint64_t REMINDER_PRIORITY_MEDIUM = 5;
inline constexpr uint64_t REMINDER_PRIORITY_HIGH = 1;

inline constexpr const char* REMINDER_PROPERTY_CALENDAR = "calendar";
inline constexpr const char* REMINDER_PROPERTY_DUE_DATE_COMPONENTS = "dueDateComponents";
inline constexpr const char* REMINDER_PROPERTY_PRIORITY = "priority";

// List settings and the settings reminder.
inline constexpr const char* CALENDAR_SETTINGS_REMINDER_TITLE = "$$$ com.61lanterns.orvex.calendarSettings $$$";
inline constexpr const char* CALENDAR_SETTINGS_REMINDER_NOTES = "PLEASE DO NOT REMOVE OR ALTER THIS!!!";
inline constexpr const char* KEY_ICON_NAME = "iconName";
inline constexpr const char* KEY_DISPLAY_ORDER = "displayOrder";
inline constexpr const char* CALENDAR_TEMPLATE_MARK = "//template";

// Reminder actions and the hidden list actions.
inline constexpr const char* REMINDER_ACTION_UID_PREFIX = "reminder:";
inline constexpr const char* ARG_CALENDAR_IDENTIFIER = "calendarIdentifier";
inline constexpr const char* ARG_REMINDER = "reminder";

// The Today layout's groups.
inline constexpr const char* REMINDER_GROUP_ID_NEARBY = "nearby";
inline constexpr const char* REMINDER_GROUP_ID_TODAY = "today";
inline constexpr const char* REMINDER_GROUP_ID_OVERDUE = "overdue";

// The sections of the lists screen.
inline constexpr int64_t REMINDER_GROUP_INDEX_CUSTOM = 0;
inline constexpr int64_t REMINDER_GROUP_INDEX_LDEFAULT = 1;
inline constexpr int64_t REMINDER_GROUP_INDEX_TEMPLATES = 2;

// List types (`calendarType`).
inline constexpr int64_t KPCalendarTypeList = 0;
inline constexpr int64_t KPCalendarTypeSmartList = 1;
inline constexpr int64_t KPCalendarTypeTemplate = 3;
