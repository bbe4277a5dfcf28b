/*
 * Gives one spelling to each string key that chat code shares, grouped by the record or task it
 * belongs to. KPChatConversation uses the record keys both as property names and as the keys of
 * what it stores and pastes. Since the strings end up in stored data, changing one leaves earlier
 * data unread under the new name. Several constants have the same string, so a key has meaning
 * only together with the kind of record or task it is read from.
 */
#pragma once

// The keys of the chat's stored records and of its tasks' properties, and the name of the chat screen's
// notification, as other programs and stored records know them.
inline constexpr const char* PROP_CHAT_MESSAGE_UID = "uid";
// An empty contact is left out of the JSON form and written as "Me" in the text form.
inline constexpr const char* PROP_CHAT_MESSAGE_CONTACT = "contact";
inline constexpr const char* PROP_CHAT_MESSAGE_DATE = "date";
inline constexpr const char* PROP_CHAT_MESSAGE_MESSAGE = "message";
// In a message record this holds an array of text variants; the same string in a conversation
// record holds the message records.
inline constexpr const char* PROP_CHAT_MESSAGE_MESSAGES = "messages";
// A position in the variants; pasting brings it into range, so 7 with three variants becomes 2.
inline constexpr const char* PROP_CHAT_MESSAGE_MESSAGE_INDEX = "messageIndex";
inline constexpr const char* PROP_CHAT_MESSAGE_LIKED = "liked";
inline constexpr const char* PROP_CHAT_MESSAGE_DRAFT = "draft";
// A number, which pasting limits to the range from KPChatMessage::Message to
// KPChatMessage::FunctionResult.
inline constexpr const char* PROP_CHAT_MESSAGE_TYPE = "type";
inline constexpr const char* PROP_CHAT_MESSAGE_IMAGE = "image";
inline constexpr const char* PROP_CHAT_MESSAGE_CUSTOM_DATA = "customData";
inline constexpr const char* PROP_CHAT_MESSAGE_UNREAD = "unread";
inline constexpr const char* PROP_CHAT_MESSAGE_TYPING = "typing";
inline constexpr const char* PROP_CHAT_MESSAGE_TEMPORARY = "temporary";
// The picture as text inside the record; of the two image keys, this is the one a paste reads.
inline constexpr const char* PROP_CHAT_MESSAGE_IMAGE_AS_BASE64_ENCODED_STRING = "imageAsBase64EncodedString";
// A pasted uid is kept when it is shaped like a UUID; otherwise a new one is made.
inline constexpr const char* PROP_CHAT_CONVERSATION_UID = "uid";
inline constexpr const char* PROP_CHAT_CONVERSATION_MESSAGES = "messages";
inline constexpr const char* PROP_CHAT_CONVERSATION_CUSTOM_DATA = "customData";

inline constexpr const char* TASK_PROP_CHAT_REFRESH_WORKFLOW_ARGUMENT_LIST = "refreshWorkflowArgumentList";
inline constexpr const char* TASK_PROP_CHAT_REFRESH_WORKFLOW_UID = "refreshWorkflowUID";
inline constexpr const char* TASK_PROP_CHAT_REFRESH_WORKFLOW_DISPLAY_NAME = "refreshWorkflowDisplayName";
inline constexpr const char* TASK_PROP_CHAT_REFRESH_TIME_INTERVAL = "refreshTimeInterval";
inline constexpr const char* TASK_PROP_CHAT_COMMAND_WORKFLOW_ARGUMENT_LIST = "commandWorkflowArgumentList";
inline constexpr const char* TASK_PROP_CHAT_COMMAND_WORKFLOW_UID = "commandWorkflowUID";
inline constexpr const char* TASK_PROP_CHAT_COMMAND_WORKFLOW_DISPLAY_NAME = "commandWorkflowDisplayName";
inline constexpr const char* TASK_PROP_CHAT_STARTUP_COMMANDS = "startCommands";
inline constexpr const char* TASK_PROP_CHAT_FINAL_ACTIVITY = "finalCommand";
inline constexpr const char* TASK_PROP_CHAT_INCOMING_COLOR = "incomingColor";
inline constexpr const char* TASK_PROP_CHAT_OUTGOING_COLOR = "outgoingColor";
inline constexpr const char* TASK_PROP_CHAT_HISTORY = "history";
inline constexpr const char* TASK_PROP_CHAT_FAVORITE_PROMPTS = "favoritePrompts";
inline constexpr const char* TASK_PROP_CHAT_MESSAGE_PLACEHOLDER = "messagePlaceholder";
inline constexpr const char* TASK_PROP_CHAT_CAN_SEND_IMAGES = "canSendImages";
inline constexpr const char* TASK_PROP_CHAT_OPEN_LAST_CONVERSATION = "openLastConversation";
inline constexpr const char* TASK_PROP_CHAT_AUTO_SAVE_CONVERSATIONS = "autoSaveConversations";
inline constexpr const char* TASK_PROP_CHAT_LIMIT_MESSAGE_BUBBLE_SIZE = "limitMessageBubbleSize";
inline constexpr const char* TASK_PROP_CHAT_LIMIT_MESSAGE_BUBBLE_SIZE_VARIABLE = "limitMessageBubbleSizeVariable";
inline constexpr const char* TASK_PROP_CHAT_VOICE_INPUT_ENABLED = "voiceInputEnabled";
inline constexpr const char* TASK_PROP_CHAT_SHOW_LIMIT_PROGRESS = "showLimitProgress";
// Equal to the tag KPChatCommandListEditing gives its editors, which is a literal there, so
// nothing in the code ties the two together.
inline constexpr const char* TASK_PROP_CHAT_COMMAND_LIST = "commandList";

// Several keys from here on repeat the strings of the record keys; each use should take the
// constant of its own task, so that one can change without the other.
inline constexpr const char* TASK_PROP_ADD_CHAT_MESSAGE_CONVERSATION = "conversation";
inline constexpr const char* TASK_PROP_ADD_CHAT_MESSAGE_CONTACT = "contact";
inline constexpr const char* TASK_PROP_ADD_CHAT_MESSAGE_DATE = "date";
inline constexpr const char* TASK_PROP_ADD_CHAT_MESSAGE_MESSAGE = "message";
inline constexpr const char* TASK_PROP_ADD_CHAT_MESSAGE_IMAGE = "image";
inline constexpr const char* TASK_PROP_ADD_CHAT_MESSAGE_LIKED = "liked";
inline constexpr const char* TASK_PROP_ADD_CHAT_MESSAGE_DRAFT = "draft";
inline constexpr const char* TASK_PROP_ADD_CHAT_MESSAGE_DRAFTS = "drafts";
inline constexpr const char* TASK_PROP_ADD_CHAT_MESSAGE_TYPE = "type";
inline constexpr const char* TASK_PROP_ADD_CHAT_MESSAGE_CUSTOM_DATA = "customData";
inline constexpr const char* TASK_PROP_ADD_CHAT_CONTACT_TYPING_INDICATOR_CONTACT = "contact";
inline constexpr const char* TASK_PROP_ADD_CHAT_CONTACT_TYPING_INDICATOR_MESSAGE = "message";
inline constexpr const char* TASK_PROP_ADD_CHAT_CONTACT_TYPING_INDICATOR_PERSISTENT = "persistent";
inline constexpr const char* TASK_PROP_REMOVE_CHAT_CONTACT_TYPING_INDICATOR_CONTACT = "contact";

inline constexpr const char* NOTIFICATION_SELECTED_CHAT_CONVERSATION = "selectedChatConversation";
