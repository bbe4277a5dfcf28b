/*
 * Registers the phone entry's properties and creates its instances, leaving locking, comparison
 * and storing to the base class.
 */
#include "utilities/KPContactPhone.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPContactPhone,
    b.property<&KPContactPhone::label, &KPContactPhone::setLabel>("label");
    b.property<&KPContactPhone::phone, &KPContactPhone::setPhone>("phone");
    b.conforms(KPSerializableProtocols::serializable))
// clang-format on

RefPtr<KPContactPhone> KPContactPhone::phoneWithLabel(const String& label, const String& phone)
{
    return make<KPContactPhone>(label, phone);
}

RefPtr<KPContactLabeledValue> KPContactPhone::makeEmpty() const
{
    // The base clone() fills this entry's label and text afterwards.
    return make<KPContactPhone>();
}
