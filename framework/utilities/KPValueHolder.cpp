/*
 * Keeps an identity, a value and a weak link to a context, and gives the kinds built on it
 * copying, storing, comparing and key forwarding. One lock guards these three fields; it is held
 * for single reads and writes and released before any overridable method is called, because it is
 * not recursive. Equality and hash rest on the identity, not on the value. A separate table for
 * the whole process, with its own lock, maps holder class names to factories.
 */
#include "utilities/KPValueHolder.h"

#include "crypto/UUID.h"
#include "engine/KPActionContext.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Log.h"
#include <unordered_map>

using namespace Orvex;

ORVEX_DEFINE_CLASS(
    KPValueHolder, b.property<&KPValueHolder::valueID, &KPValueHolder::setValueID>("valueID");
    b.property<static_cast<Value (KPValueHolder::*)() const>(&KPValueHolder::value), &KPValueHolder::setValue>("value");
    b.conforms(KPSerializableProtocols::serializable))

namespace {

struct FactoryRegistry {
    std::mutex mutex;
    std::unordered_map<String, KPValueHolder::PlainValueFactory> factories;
};

FactoryRegistry& factoryRegistry()
{
    // Built on first use, so a registration made during static initialisation finds the table
    // ready whatever order the files are initialised in.
    static FactoryRegistry registry;
    return registry;
}

} // namespace

KPValueHolder::KPValueHolder(Value valueID) : m_valueID(std::move(valueID))
{
}

Value KPValueHolder::value(const Value& object)
{
    // This calls the overridable value(), so a lazy kind may load here. Only one level is
    // unwrapped: a holder held by a holder is returned as it is.
    if (auto* holder = object.as<KPValueHolder>())
        return holder->value();
    return object;
}

String KPValueHolder::newUUID()
{
    return UUID::createString();
}

bool KPValueHolder::isFileNameSafeID(const Value& valueID)
{
    return valueID.isString() && UUID::isUUIDShaped(valueID.string());
}

RefPtr<Object> KPValueHolder::clone() const
{
    // Made from the runtime class, so a derived holder is copied into its own kind.
    RefPtr<Object> made = classInfo().make();
    auto* holder = dynamic_cast<KPValueHolder*>(made.get());
    if (!holder)
        return nullptr;
    // Reading through value() may make a lazy kind load first. The identity is set last, so it
    // stands even if an override of setValue changes it.
    holder->setValue(value());
    holder->setValueID(valueID());
    return made;
}

void KPValueHolder::setContext(KPActionContext* context)
{
    RefPtr<KPActionContext> current;
    {
        std::lock_guard lock(m_lock);
        // The strong reference keeps the old context alive through the comparison and the reset. A
        // context that is already gone reads as null, so binding after that resets nothing; going
        // from one live context to another, or to null, does.
        current = m_context.strongRef();
    }
    if (current.get() == context)
        return;
    // Reset runs outside the lock, since overrides may call accessors that take it.
    if (current)
        reset();
    std::lock_guard lock(m_lock);
    m_context = context;
}

RefPtr<KPActionContext> KPValueHolder::context() const
{
    std::lock_guard lock(m_lock);
    return m_context.strongRef();
}

RefPtr<Dictionary> KPValueHolder::store(const Value&) const
{
    auto record = Dictionary::create();
    record->set("$class$", className());
    record->set("valueID", valueID());
    return record;
}

void KPValueHolder::loadCompleted()
{
    if (!valueIDNamesFiles())
        return;
    Value identity = valueID();
    // A missing identity stays missing. Anything else must be a UUID-shaped text, so a stored
    // number such as 42 is replaced too.
    if (!identity || isFileNameSafeID(identity))
        return;
    String fresh = newUUID();
    Log::write(
        "Replaced the stored identity %@ of a %@ by %@: it cannot name a file", { identity, className(), fresh });
    setValueID(fresh);
}

bool KPValueHolder::isEqual(const Object& other) const
{
    if (this == &other)
        return true;
    // Comparing the class records demands the same exact class, which is also what makes the cast
    // below valid.
    if (&other.classInfo() != &classInfo())
        return false;
    return isEqualToHolder(static_cast<const KPValueHolder*>(&other));
}

bool KPValueHolder::isEqualToHolder(const KPValueHolder* other) const
{
    if (other == this)
        return true;
    if (!other)
        return false;
    Value mine = valueID();
    Value theirs = other->valueID();
    return mine.isEqual(theirs);
}

size_t KPValueHolder::hash() const
{
    Value identity = valueID();
    // Holders without an identity are equal, so they must share a hash, here 0. Changing the
    // identity changes the hash, so it must stay fixed while the holder is a key in a hashed
    // collection.
    return identity ? identity.hash() : 0;
}

Value KPValueHolder::valueForUndefinedKey(const String& key) const
{
    Value loaded = value();
    if (!loaded)
        return {};
    return loaded.valueForKey(key);
}

void KPValueHolder::setValueForUndefinedKey(const Value& newValue, const String& key)
{
    Value loaded = value();
    // Without a value the write is dropped silently, just as a read gives an empty value.
    if (loaded)
        loaded.setValueForKey(newValue, key);
}

Value KPValueHolder::valueID() const
{
    std::lock_guard lock(m_lock);
    return m_valueID;
}

void KPValueHolder::setValueID(Value valueID)
{
    std::lock_guard lock(m_lock);
    m_valueID = std::move(valueID);
}

String KPValueHolder::valueIDText() const
{
    Value identity = valueID();
    return identity ? identity.description() : String();
}

Value KPValueHolder::value() const
{
    std::lock_guard lock(m_lock);
    return m_value;
}

void KPValueHolder::setValue(Value value)
{
    std::lock_guard lock(m_lock);
    m_value = std::move(value);
}

KPValueHolder::PlainValueFactory KPValueHolder::registerPlainValueFactory(
    const String& holderClassName, PlainValueFactory factory)
{
    auto& registry = factoryRegistry();
    std::lock_guard lock(registry.mutex);
    // Indexing creates an empty slot for a new name, so the first registration answers null.
    // Registering the answer again restores the earlier state.
    auto& slot = registry.factories[holderClassName];
    PlainValueFactory previous = slot;
    slot = factory;
    return previous;
}

KPValueHolder::PlainValueFactory KPValueHolder::plainValueFactory(const String& holderClassName)
{
    auto& registry = factoryRegistry();
    std::lock_guard lock(registry.mutex);
    auto found = registry.factories.find(holderClassName);
    return found == registry.factories.end() ? nullptr : found->second;
}
