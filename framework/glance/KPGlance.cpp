#include "glance/KPGlance.h"

#include "model/KPOpaqueRecord.h"
#include "model/KPSerializer.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPGlance, b.property<&KPGlance::glanceObjects>("glanceObjects");
                   b.conforms(KPSerializableProtocols::serializable))

namespace {

constexpr const char* objectsKey = "glanceObjects";

} // namespace

KPGlance::KPGlance() : m_glanceObjects(Array::create())
{
}

KPGlance::~KPGlance() = default;

void KPGlance::setGlanceObjects(RefPtr<Array> objects)
{
    m_glanceObjects = objects ? std::move(objects) : Array::create();
}

void KPGlance::load(const Dictionary& record)
{
    m_record = KPOpaqueRecord::create(record);
    Value objects = KPSerializer().deSerialize(record.get(objectsKey));
    setGlanceObjects(objects.asArray());
}

RefPtr<Dictionary> KPGlance::store(const Value& context) const
{
    auto* kept = static_cast<KPOpaqueRecord*>(m_record.get());
    auto record = kept ? kept->store(context) : Dictionary::create();
    record->set("$class$", className());
    record->set(objectsKey, KPSerializer().serialize(m_glanceObjects, context));
    return record;
}

RefPtr<Object> KPGlance::clone() const
{
    auto copy = make<KPGlance>();
    copy->load(*store({}));
    return copy;
}
