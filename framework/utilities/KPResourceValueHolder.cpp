/*
 * Keeps a resource's name and type identifier beside the base holder's identity and value, and
 * answers the share sheet from them. Name, type and the restoring flag share one lock, apart from
 * the base's own, and each accessor holds it just long enough to copy or replace a field. Storing
 * builds the base record, adds type and name, and adds the value last if it is of a kind that can
 * be kept. Reading a record must run between loadStarted and loadCompleted, or a restored name
 * could infer a type.
 */
#include "utilities/KPResourceValueHolder.h"

#include "model/KPSerializer.h"
#include "net/URL.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(
    KPResourceValueHolder, b.property<&KPResourceValueHolder::name, &KPResourceValueHolder::setName>("name");
    b.property<&KPResourceValueHolder::uti, &KPResourceValueHolder::setUti>("uti");
    b.property<&KPResourceValueHolder::mimeType>("mimeType"); b.conforms(ActivityItemSource::protocolName))

KPResourceValueHolder::KPResourceValueHolder(Value valueID, String name, String uti)
    : KPValueHolder(std::move(valueID))
    , m_name(std::move(name))
{
    // Called from a constructor, this stays with this class's setUti: an override in a derived
    // class does not run yet.
    setUti(std::move(uti));
}

KPResourceValueHolder::KPResourceValueHolder(String name, String uti) : m_name(std::move(name))
{
    setUti(std::move(uti));
}

RefPtr<KPResourceValueHolder> KPResourceValueHolder::holderWithName(const String& name, const String& uti)
{
    return make<KPResourceValueHolder>(name, uti);
}

String KPResourceValueHolder::name() const
{
    std::lock_guard lock(m_resourceLock);
    return m_name;
}

void KPResourceValueHolder::setName(String name)
{
    std::lock_guard lock(m_resourceLock);
    // The type is inferred just once: as soon as one is set, later names leave it alone. The check
    // and both writes share the lock, so no reader sees the new type with the old name.
    bool infer = !name.isEmpty() && m_uti.isEmpty() && !m_restoring;
    if (infer)
        m_uti = NSStringExtended::utiForText(name);
    m_name = std::move(name);
}

void KPResourceValueHolder::assignName(String name)
{
    std::lock_guard lock(m_resourceLock);
    m_name = std::move(name);
}

String KPResourceValueHolder::uti() const
{
    std::lock_guard lock(m_resourceLock);
    return m_uti;
}

void KPResourceValueHolder::setUti(String uti)
{
    std::lock_guard lock(m_resourceLock);
    m_uti = std::move(uti);
}

String KPResourceValueHolder::mimeType() const
{
    String type = uti();
    return type.isNull() ? String() : NSStringExtended::mimeTypeForUti(type);
}

String KPResourceValueHolder::activitySubject() const
{
    return name();
}

Value KPResourceValueHolder::activityPlaceholderItem() const
{
    return value();
}

Value KPResourceValueHolder::activityItem() const
{
    return value();
}

String KPResourceValueHolder::activityDataTypeIdentifier() const
{
    return uti();
}

RefPtr<Object> KPResourceValueHolder::clone() const
{
    RefPtr<Object> made = KPValueHolder::clone();
    // The fields are written directly, since setName on the copy could infer a type that this
    // resource does not have.
    if (auto* copy = dynamic_cast<KPResourceValueHolder*>(made.get())) {
        std::lock_guard lock(m_resourceLock);
        std::lock_guard copyLock(copy->m_resourceLock);
        copy->m_name = m_name;
        copy->m_uti = m_uti;
    }
    return made;
}

RefPtr<Dictionary> KPResourceValueHolder::storeResource(const Value& context) const
{
    RefPtr<Dictionary> record = KPValueHolder::store(context);
    std::lock_guard lock(m_resourceLock);
    if (!m_uti.isNull())
        record->set("uti", m_uti);
    if (!m_name.isNull())
        record->set("name", m_name);
    return record;
}

RefPtr<Dictionary> KPResourceValueHolder::store(const Value& context) const
{
    // The lock taken in there is released again before value() runs, which derived kinds may
    // override.
    RefPtr<Dictionary> record = storeResource(context);
    // Texts and links are what resources carry between runs; other values are not kept.
    Value held = value();
    // Numbers pass as well as texts and URLs; for anything else the record simply has no "value"
    // key.
    if (held.isString() || held.isNumber() || held.as<URL>())
        record->set("value", KPSerializer().serialize(held, context));
    return record;
}

void KPResourceValueHolder::loadStarted()
{
    std::lock_guard lock(m_resourceLock);
    m_restoring = true;
}

void KPResourceValueHolder::loadCompleted()
{
    KPValueHolder::loadCompleted();
    std::lock_guard lock(m_resourceLock);
    m_restoring = false;
}
