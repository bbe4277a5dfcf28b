/*
 * Registers the e-mail entry with the runtime under the properties "label" and "email", and
 * creates entries, either filled from a label and an address or empty for the base class.
 */
#include "utilities/KPContactEmail.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPContactEmail,
    b.property<&KPContactEmail::label, &KPContactEmail::setLabel>("label");
    b.property<&KPContactEmail::email, &KPContactEmail::setEmail>("email");
    b.conforms(KPSerializableProtocols::serializable))
// clang-format on

RefPtr<KPContactEmail> KPContactEmail::emailWithLabel(const String& label, const String& email)
{
    return make<KPContactEmail>(label, email);
}

RefPtr<KPContactLabeledValue> KPContactEmail::makeEmpty() const
{
    return make<KPContactEmail>();
}
