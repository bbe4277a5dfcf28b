/*
 * Finds the help page for a value class, a task class or a workflow type. Value classes and
 * workflow types are looked up in two constant tables, and a key without a row gives null. Task
 * classes have no table: their page name is worked out from the class name, so a name comes back
 * even when no such page exists. Several keys can share a page, so a page name does not lead back
 * to a single key.
 */
#include "services/KPHelpSupport.h"

using namespace Orvex;

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid. Keys are whole class names: a subclass needs a row of its own, as NSMutableArray has
// beside NSArray.
const Dictionary& KPHelpSupport::type2HelpFileMap()
{
    static const RefPtr<Dictionary> map = Dictionary::create(
        {
            { "EKEvent", "type-event" },
            { "EKReminder", "type-reminder" },
            { "MPMediaItem", "type-mediaitem" },
            { "MPMediaItemCollection", "type-mediaitemcollection" },
            { "NSArray", "type-array" },
            { "NSData", "type-data" },
            { "NSDate", "type-date" },
            { "NSDictionary", "type-map" },
            { "NSMutableArray", "type-array" },
            { "NSMutableDictionary", "type-map" },
            { "NSNumber", "type-number" },
            { "NSObject", "type-unknown" },
            { "NSString", "type-string" },
            { "NSURL", "type-url" },
            { "DeviceInformation", "type-deviceinfo" },
            { "KPAddress", "type-address" },
            { "KPChatConversation", "type-chat-conversation" },
            { "KPChatMessage", "type-chat-message" },
            { "KPContact", "type-contact" },
            { "KPContactEmail", "type-contact-email" },
            { "KPContactInstantMessage", "type-contact-instant-message" },
            { "KPContactPhone", "type-contact-phone" },
            { "KPContactURL", "type-contact-url" },
            { "KPCustomAccount", "type-account" },
            { "KPDataValueHolder", "type-data" },
            { "KPDate", "type-date" },
            { "KPGroup", "type-group" },
            { "HTMLElement", "type-httpelement" },
            { "KPImageValueHolder", "type-image" },
            { "KPLocation", "type-location" },
            { "KPMediaItemCollectionValueHolder", "type-mediaitemcollection" },
            { "KPMediaItemValueHolder", "type-mediaitem" },
            { "KPMediaQuery", "type-mediaquery" },
            { "KPNFCPayload", "type-nfcpayload" },
            { "KPPasteboardWrapper", "type-clipboard" },
            { "KPPhotoClassificationResult", "type-photoclassificationresult" },
            { "KPURLValueHolder", "type-url" },
            { "UIImage", "type-image" },
        },
        false);
    return *map;
}

// Each key is a single bit, but the lookup takes the whole number: 8 gives "workflow-background",
// while a combination such as 1 + 8 = 9 has no row and gives null.
const Dictionary& KPHelpSupport::helpFileForWorkflowTypeMap()
{
    static const RefPtr<Dictionary> map = Dictionary::create(
        {
            { 1, "workflow-main" },
            { 4, "workflow-installation" },
            { 8, "workflow-background" },
            { 16, "workflow-menu" },
            { 32, "workflow-clear-glance" },
            { 64, "tasks" },
            { 128, "workflow-widget" },
            { 256, "workflow-drop" },
            { 512, "workflow-imessage" },
            { 1024, "tasks" },
            { 2048, "tasks" },
        },
        false);
    return *map;
}

String KPHelpSupport::helpFileForType(const String& className)
{
    return type2HelpFileMap().get(className).string();
}

// The first two characters are dropped whatever they are, so the caller must pass a name with a
// two-letter prefix. Every underscore is replaced: "KPTask_A_B" gives "task-a-b".
String KPHelpSupport::helpFileForTaskType(const String& taskClassName)
{
    if (taskClassName.length() < 3)
        return taskClassName;
    return taskClassName.substring(2).replaceAll("_", "-").lowercased();
}

String KPHelpSupport::helpFileForWorkflowType(int64_t workflowType)
{
    return helpFileForWorkflowTypeMap().get(workflowType).string();
}
