/*
 * Registers the link entry's properties and creates its instances; the link stays plain text and
 * is not checked here.
 */
#include "utilities/KPContactURL.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPContactURL,
    b.property<&KPContactURL::label, &KPContactURL::setLabel>("label");
    b.property<&KPContactURL::url, &KPContactURL::setUrl>("url");
    b.conforms(KPSerializableProtocols::serializable))
// clang-format on

RefPtr<KPContactURL> KPContactURL::urlWithLabel(const String& label, const String& url)
{
    return make<KPContactURL>(label, url);
}

// Gives the base clone() a blank entry of this class to fill.
RefPtr<KPContactLabeledValue> KPContactURL::makeEmpty() const
{
    return make<KPContactURL>();
}
