#pragma once

// The answer of the intents extension, as one JSON object a line, which the answer view reads:
//
//   { "code": 4 | 5, "message": TEXT, "actionName": TEXT (failures),
//     "userActivity": { "activityType": "com.61lanterns.Orvex.SiriShortcuts.Action",
//                       "userInfo": { "actionURL": TEXT, "content": …, "contentType": 0…5 } } }
//
// "content" is Base64 text for the bytes of types 0 (a PNG glance tile) and 1 (a JPEG image), text for
// 2 (plain text), 3 (HTML) and 4 (a link), and [latitude, longitude] for 5.
namespace IntentResponseKeys {

inline constexpr const char* activityType = "com.61lanterns.Orvex.SiriShortcuts.Action";
inline constexpr const char* code = "code";
inline constexpr const char* message = "message";
inline constexpr const char* actionName = "actionName";
inline constexpr const char* userActivity = "userActivity";
inline constexpr const char* activityTypeKey = "activityType";
inline constexpr const char* userInfo = "userInfo";
inline constexpr const char* actionURL = "actionURL";
inline constexpr const char* content = "content";
inline constexpr const char* contentType = "contentType";

inline constexpr long long codeSuccess = 4;
inline constexpr long long codeFailure = 5;

enum ContentType : long long {
    GlanceImage = 0,
    Image = 1,
    Text = 2,
    HTMLText = 3,
    WebPage = 4,
    Map = 5,
};

} // namespace IntentResponseKeys
