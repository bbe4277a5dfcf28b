#pragma once

#include "model/KPClassHolder.h"
#include "runtime/ClassInfo.h"
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace Orvex {
class Value;
}

// Checks a value against the declared type of the property it is about to be assigned to, for
// assignments that come from user-built workflows. Keeps, per class, the parsed types of every
// declared property of the class and its superclasses; safe to use from several run threads at once.
class KPSafeSetValue final : public Orvex::Object {
    ORVEX_OBJECT(KPSafeSetValue, Orvex::Object)
public:
    // Property name to parsed type, for the properties whose type can be checked.
    using PropertyTypes = std::unordered_map<Orvex::String, Orvex::RefPtr<KPClassHolder>>;

    static KPSafeSetValue& instance();

    // The parsed types of the class's properties, made at the first call for the class. The table
    // stays as it is for the life of the process, so it can be read without a lock: a caller checking
    // every property of an object takes the lock once.
    const PropertyTypes& propertyTypes(const Orvex::ClassInfo&);

    // What assigning a record's entry needs about the key: the property key-value coding finds for it
    // on the class (null for none) and that property's parsed type from propertyTypes (null when it has
    // none that can be checked).
    struct RecordProperty {
        const Orvex::PropertyInfo* property { nullptr };
        const KPClassHolder* type { nullptr };
    };
    using RecordProperties = std::unordered_map<Orvex::String, RecordProperty>;
    // Every property name of the class and its superclasses with both answers, so that loading a record
    // looks each key up once. Made at the first call for the class and kept, as propertyTypes is.
    const RecordProperties& recordProperties(const Orvex::ClassInfo&);

    // The parsed type of the property of that name on the object's class, or null when the class has
    // no such property or one whose type cannot be checked (untyped objects, structures).
    Orvex::RefPtr<KPClassHolder> propertyClass(const Orvex::String& name, const Orvex::Value& object);
    // Every declared property of the class and of its superclasses, the root's first.
    std::vector<const Orvex::PropertyInfo*> propertiesForClass(const Orvex::ClassInfo&) const;
    // The holder for a property's type encoding: the class text of an object type ("@\"NSString\""),
    // "NSNumber" for the number encodings, null for anything else.
    Orvex::RefPtr<KPClassHolder> classHolderForClassName(std::string_view typeEncoding) const;
    bool isNumberClass(std::string_view typeEncoding) const;
    bool canSafeSetValue(const Orvex::Value& value, const Orvex::String& key, const Orvex::Value& object);
    // The same check against a property type already looked up.
    static bool canSafeSetValue(const Orvex::Value& value, const KPClassHolder& propertyClass);

    KPSafeSetValue();

private:
    const PropertyTypes& propertyTypesLocked(const Orvex::ClassInfo&);

    std::mutex m_propertyTypeMapLock;
    // Node-based, and nothing is ever removed: a table handed out stays where it is.
    std::unordered_map<const Orvex::ClassInfo*, PropertyTypes> m_propertyTypeMap;
    std::unordered_map<const Orvex::ClassInfo*, RecordProperties> m_recordPropertyMap;
    std::unordered_map<std::string, Orvex::RefPtr<KPClassHolder>> m_holdersByEncoding;
    const std::unordered_set<std::string_view> m_numberClassNames;
};
