#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"
#include <vector>

namespace Orvex {
class ClassInfo;
class Object;
} // namespace Orvex

class KPVariableClass;
class KPVariableTypeResolver;

// One property that expressions reach on a value by a dotted path ("$(contact.phones[0].label)"): its
// name and the type of what it gives. A single value of a class has no collection class; the element
// class KPCollectionElementClass stands for the element of the collection being walked.
struct KPVariableProperty {
    Orvex::String name;
    Orvex::RefPtr<KPVariableClass> type;
};

// The vocabulary of properties per value class, as editors offer it after a dot, and the walk that
// completes and types a dotted path while the user types it.
//
// Rows belong to classes by identity: a subclass has no row of its own unless it is listed, and a mutable
// collection class has none. Most value classes come from other layers, so rows and results name classes
// by runtime name and are matched at every lookup against the class registered under that name now: a
// row of a class that is not registered is never found, and a result of such a class has no class. The
// runtime names relied on: "KPObjectFactory", "KPChatConversation", "KPChatMessage", "KPLocation",
// "KPAddress", "KPContact", "KPContactPhone", "KPContactEmail", "KPContactInstantMessage", "KPContactURL",
// "UIImage", "NSString", "NSURL", "KPPasteboardWrapper", "UIColor", "KPDataValueHolder", "KPGroup",
// "EKEvent", "EKReminder", "EKCalendar", "KPCalendarImpl", "HTMLElement" (the HTML parser's element),
// "NSDate", "KPDate", "KPCustomAccount", "KPBarCode", "NSNumber", "NSArray", "NSDictionary",
// "DeviceInformation" (the device-information object), "MPMediaItem", "MPMediaItemCollection",
// "MPMediaQuery", "KPMediaQuery", "FeedItem" (the feed parser's item), "NSTimeZone", "KPNFCPayload",
// "KPPhotoClassificationResult", "NSObject".
//
// The table never changes; each call resolves the names it needs, so any thread may ask.
class KPVariableProperties final {
public:
    KPVariableProperties() = delete;

    // The row of exactly this class, in table order; empty when the class has none. The custom account's
    // row holds "*", which stands for any of the account's own properties and which no lookup matches.
    static std::vector<KPVariableProperty> variableProperties(const Orvex::ClassInfo*);
    // The row of the type's collection class when it has one, else of its element class.
    static std::vector<KPVariableProperty> variablePropertiesForVariableClass(const KPVariableClass*);
    // The type of a property on a value of the type, the element marker replaced by the type's element
    // class; a type without element class when the row has no such property.
    static Orvex::RefPtr<KPVariableClass> propertyClass(const Orvex::String& property, const KPVariableClass*);

    // The property names to offer for the text at the caret, sorted; empty when there are none. The last
    // path of the text is walked (after the last "," and the last unclosed "["). Its root variable is typed
    // by the resolver, else by the learnt types of the shared substitution registry for the action (its
    // system, family and action scopes). The expression walked goes to returnVariable and the type
    // reached to returnVariableType, when they are given.
    static std::vector<Orvex::String> variableProperties(const Orvex::String& text, Orvex::String* returnVariable,
        Orvex::RefPtr<KPVariableClass>* returnVariableType, const KPVariableTypeResolver*, Orvex::Object* action);
};
