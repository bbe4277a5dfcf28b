#pragma once

#include "runtime/ClassInfo.h"
#include "runtime/Value.h"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Orvex {
class Dictionary;
}

class KPFormTable;
struct KPTaskAnswers;

// One stored field of a class. A field is a declared property (key-value access, type-checked loading)
// that the class's stored form writes under its key and its copies copy; a transient field is only
// copied, and cannot be read or assigned by key.
struct KPField {
    enum Flag : uint16_t {
        Transient = 1 << 0,
        // Holds macro text or variable references: changing it drops what was compiled from it.
        Expanded = 1 << 1,
    };

    Orvex::String key;
    const Orvex::PropertyInfo* property { nullptr };
    // The member that holds the field, for the generic setter: its class and its offset there (-1 for a
    // field not held by a plain member).
    const Orvex::ClassInfo* memberClass { nullptr };
    std::ptrdiff_t memberOffset { -1 };
    uint16_t flags { 0 };
    // The value for the stored form, before serialization; nil leaves the key out.
    Orvex::Value (*storedValue)(const Orvex::Object&) { nullptr };
    // When set, the field is stored and copied only while it answers true.
    bool (*storedWhen)(const Orvex::Object&) { nullptr };
    void (*copy)(const Orvex::Object& from, Orvex::Object& to) { nullptr };

    bool isStored() const { return !(flags & Transient); }
    bool isExpanded() const { return flags & Expanded; }
};

// The declarative table of a class: its fields in stored order and the steps of its editor form. Declared with KPFieldTableBuilder inside ORVEX_DEFINE_CLASS, attached to the class and read by the
// shared code that stores, loads, copies and describes objects. Read-only once the class is declared.
class KPFieldTable final : public Orvex::ClassExtension {
public:
    KPFieldTable(const Orvex::ClassInfo&, std::vector<KPField> ownFields, std::unique_ptr<KPFormTable> form,
        std::unique_ptr<KPTaskAnswers> answers = nullptr);
    ~KPFieldTable() override;

    // The table of the class, else of its nearest ancestor that has one; null when none has.
    static const KPFieldTable* of(const Orvex::ClassInfo&);

    const Orvex::ClassInfo& declaringClass() const { return m_class; }
    // The fields of the declaring class and of its ancestors, the root's first: the stored key order.
    const std::vector<KPField>& fields() const { return m_fields; }
    const KPField* field(const Orvex::String& key) const;
    // The form steps of the declaring class alone, or null; each ancestor keeps its own.
    const KPFormTable* form() const { return m_form.get(); }
    // The class answers of a task class: its own, the unset ones filled from its ancestors'; null when
    // neither it nor an ancestor declares any.
    const KPTaskAnswers* answers() const { return m_answers.get(); }
    // The flags of the field held by the member at that offset of that class; 0 for none.
    uint16_t flagsOfMember(const Orvex::ClassInfo& memberClass, std::ptrdiff_t offset) const;

    // The record of the object: "$class$" with its class name, then every stored field in order.
    static Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Object&, const Orvex::Value& context);
    // A new instance of the object's class (its plain initialiser) with every field copied.
    static Orvex::RefPtr<Orvex::Object> clone(const Orvex::Object&);
    static void copyFields(const Orvex::Object& from, Orvex::Object& to);

    // How a field's value is copied: a cloneable object is cloned; a list or map becomes a new one of
    // the same flavour whose cloneable elements are cloned and whose lists and maps are copied; anything
    // else is shared.
    static Orvex::Value copyValue(const Orvex::Value&);

private:
    const Orvex::ClassInfo& m_class;
    std::vector<KPField> m_fields;
    std::unique_ptr<KPFormTable> m_form;
    std::unique_ptr<KPTaskAnswers> m_answers;
};
