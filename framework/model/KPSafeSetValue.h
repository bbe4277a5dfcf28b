#pragma once

#include "model/KPClassHolder.h"
#include "runtime/ClassInfo.h"
#include "runtime/Value.h"
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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
        // What canSafeSetValue against the type comes to for the most common types, told inline.
        enum class Check : uint8_t { Any, Number, Text, Other } check { Check::Any };

        bool accepts(const Orvex::Value& value) const
        {
            switch (check) {
            case Check::Any:
                return true;
            case Check::Number:
                return value.isNil() || value.isNumber();
            case Check::Text:
                return value.isString() || canSafeSetValue(value, *type);
            case Check::Other:
                break;
            }
            return canSafeSetValue(value, *type);
        }
    };
    // Open addressing over a power of two of slots: a record's keys are most often the very texts the
    // class declared, so a probe mostly ends at the first slot by comparing buffers.
    class RecordProperties {
    public:
        // Room for that many names without growing: each size the table passes through is a block size
        // the allocator may not have served yet, and it prepares four blocks of a new size at once.
        void reserve(size_t count);
        void add(const Orvex::String& name, RecordProperty);
        // The answers for the key, or null when the class has no property of that name.
        const RecordProperty* find(const Orvex::String& key) const
        {
            if (m_slots.empty())
                return nullptr;
            for (size_t i = key.hash() & m_mask;; i = (i + 1) & m_mask) {
                const Slot& slot = m_slots[i];
                if (slot.name.isNull())
                    return nullptr;
                if (slot.name == key)
                    return &slot.answers;
            }
        }

    private:
        struct Slot {
            Orvex::String name;
            RecordProperty answers;
        };
        // Filled to three quarters at most, so that a large class's table stays within 4 KB.
        static bool hasRoom(size_t count, size_t slots) { return count * 4 <= slots * 3; }
        void grow();
        std::vector<Slot> m_slots;
        size_t m_mask { 0 };
        size_t m_count { 0 };
    };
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
