/*
 * Turns each class's declared fields into one flattened table and uses it to build stored records
 * and copies of objects. The constructor merges the ancestor's fields and answers with the class's
 * own, so an ancestor's table must be attached before a subclass's is built. store(), clone() and
 * copyFields() find the table through of() and let each field's function pointers do the typed
 * work, while copyValue() decides what is cloned and what is shared.
 */
#include "model/KPFieldTable.h"

#include "engine/KPTaskAnswers.h"
#include "forms/KPFormTable.h"
#include "model/KPSerializable.h"
#include "model/KPSerializer.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include <algorithm>
#include <typeinfo>

using namespace Orvex;

KPFieldTable::KPFieldTable(const ClassInfo& declaringClass, std::vector<KPField> ownFields, std::unique_ptr<KPFormTable> form,
    std::unique_ptr<KPTaskAnswers> answers)
    : m_class(declaringClass)
    , m_form(std::move(form))
    , m_answers(std::move(answers))
{
    const KPFieldTable* inherited = declaringClass.superclass() ? of(*declaringClass.superclass()) : nullptr;
    if (inherited) {
        // Inherited fields a, b and own fields b, c end as a, b, c, with b now holding the
        // subclass's declaration.
        m_fields = inherited->fields();
        if (inherited->m_answers) {
            // Made even when the class declares no answers itself, so inherited ones can be read
            // from this table alone.
            if (!m_answers)
                m_answers = std::make_unique<KPTaskAnswers>();
            m_answers->inherit(*inherited->m_answers);
        }
    }
    m_fields.reserve(m_fields.size() + ownFields.size());
    for (auto& field : ownFields) {
        // A class that declares an inherited key again changes the field in place: the stored order stays.
        auto same = std::find_if(m_fields.begin(), m_fields.end(), [&](const KPField& existing) {
            return existing.key == field.key;
        });
        if (same != m_fields.end())
            *same = std::move(field);
        else
            m_fields.push_back(std::move(field));
    }
}

KPFieldTable::~KPFieldTable() = default;

const KPFieldTable* KPFieldTable::of(const ClassInfo& info)
{
    // The class is final, so its type alone tells, without a walk through a cast's hierarchy: every
    // copy and every stored read of a record asks.
    for (const ClassInfo* current = &info; current; current = current->superclass()) {
        const ClassExtension* extension = current->extension();
        if (extension && typeid(*extension) == typeid(KPFieldTable))
            return static_cast<const KPFieldTable*>(extension);
    }
    return nullptr;
}

uint16_t KPFieldTable::flagsOfMember(const ClassInfo& memberClass, std::ptrdiff_t offset) const
{
    for (const auto& field : m_fields) {
        // Both must match, since members of different classes can share an offset; a transient
        // field leaves memberClass null and never matches.
        if (field.memberClass == &memberClass && field.memberOffset == offset)
            return field.flags;
    }
    return 0;
}

const KPField* KPFieldTable::field(const String& key) const
{
    for (const auto& field : m_fields) {
        if (field.key == key)
            return &field;
    }
    return nullptr;
}

RefPtr<Dictionary> KPFieldTable::store(const Object& object, const Value& context)
{
    static const String classKey = String::constant("$class$");
    const KPFieldTable* table = of(object.classInfo());
    std::vector<Dictionary::Entry> entries;
    entries.reserve(1 + (table ? table->m_fields.size() : 0));
    entries.emplace_back(classKey, object.className());
    if (table) {
        KPSerializer serializer;
        for (const auto& field : table->m_fields) {
            // This check has to precede the read below: a transient field has no storedValue
            // function to call.
            if (!field.isStored() || (field.storedWhen && !field.storedWhen(object)))
                continue;
            Value value = field.storedValue(object);
            if (value.isObject() || value.isDate())
                value = serializer.serialize(value, context);
            if (value)
                entries.emplace_back(field.key, std::move(value));
        }
    }
    // Relies on unique field keys, which the constructor ensures by replacing a redeclared key
    // instead of adding it twice.
    return Dictionary::createWithDistinctKeys(std::move(entries));
}

RefPtr<Object> KPFieldTable::clone(const Object& object)
{
    RefPtr<Object> copy = object.classInfo().make();
    if (copy)
        copyFields(object, *copy);
    return copy;
}

void KPFieldTable::copyFields(const Object& from, Object& to)
{
    const KPFieldTable* table = of(from.classInfo());
    // The generated copy functions cast both objects without a check, so a target outside the
    // declaring class is left untouched.
    if (!table || !to.isKindOf(table->declaringClass()))
        return;
    for (const auto& field : table->m_fields) {
        // The condition is asked of the source; when it is false, the target keeps the value it
        // already has.
        if (!field.storedWhen || field.storedWhen(from))
            field.copy(from, to);
    }
}

// Tries cloning first; the contents of a nested list or map are left to its own copy call, so this
// function does not clone objects inside them.
static Value copyFieldElement(const Value& element)
{
    Object* object = element.object();
    if (!object)
        return element;
    if (auto* cloneable = dynamic_cast<const KPCloneable*>(object))
        return cloneable->clone();
    if (auto* array = element.asArray())
        return array->isMutable() ? array->mutableCopy() : array->copy();
    if (auto* dictionary = element.asDictionary())
        return dictionary->isMutable() ? dictionary->mutableCopy() : dictionary->copy();
    return element;
}

Value KPFieldTable::copyValue(const Value& value)
{
    if (auto* array = value.asArray()) {
        std::vector<Value> elements;
        elements.reserve(array->count());
        for (const auto& element : *array)
            elements.push_back(copyFieldElement(element));
        return Array::create(std::move(elements), array->isMutable());
    }
    if (auto* dictionary = value.asDictionary()) {
        std::vector<Dictionary::Entry> entries;
        entries.reserve(dictionary->count());
        for (const auto& [key, element] : *dictionary)
            entries.emplace_back(key, copyFieldElement(element));
        // Keys are carried over unchanged from a single dictionary, so they stay distinct.
        return Dictionary::createWithDistinctKeys(std::move(entries), dictionary->isMutable());
    }
    return copyFieldElement(value);
}
