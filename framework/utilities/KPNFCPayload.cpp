/*
 * Reads the text of a tag record as a link, JSON or plain text, depending on its type. value()
 * does the conversion and keeps the result; asURL() and asMap() only view that result as one kind.
 * Records and copies carry just the text and type, so a restored or cloned payload converts the
 * text again on its first read.
 */
#include "utilities/KPNFCPayload.h"

#include "model/KPJSONSerializer.h"
#include "net/URL.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPNFCPayload,
    b.property<&KPNFCPayload::text>("text");
    b.property<&KPNFCPayload::value>("value");
    b.property<&KPNFCPayload::type, &KPNFCPayload::setType>("type");
    b.property<&KPNFCPayload::asURL>("asURL");
    b.property<&KPNFCPayload::asMap>("asMap");
    b.conforms(KPSerializableProtocols::serializable))
// clang-format on

KPNFCPayload::KPNFCPayload(const String& text, int64_t type) : m_text(text)
{
    setType(type);
}

RefPtr<KPNFCPayload> KPNFCPayload::payloadWithPayloadText(const String& text, int64_t type)
{
    return make<KPNFCPayload>(text, type);
}

Value KPNFCPayload::value() const
{
    if (m_value)
        return *m_value;
    Value value;
    if (m_type == linkType || m_type == otherLinkType)
        value = m_text.isNull() ? Value() : Value(URL::create(m_text));
    else if (m_type == jsonType)
        value = m_text.isNull() ? Value() : KPJSONSerializer().deSerializeFromUTF8(m_text.utf8(), true);
    else
        value = m_text;
    // Reached only when reading succeeded, so an exception from the JSON reader leaves nothing
    // kept. A null result is kept too: the optional tells "read as null" from "not read yet".
    m_value = value;
    return value;
}

RefPtr<URL> KPNFCPayload::asURL() const
{
    return value().as<URL>();
}

RefPtr<Dictionary> KPNFCPayload::asMap() const
{
    return value().asDictionary();
}

RefPtr<Dictionary> KPNFCPayload::store(const Value&) const
{
    auto record = Dictionary::create();
    record->set("$class$", className());
    record->set("text", ValueTraits<String>::toValue(m_text));
    record->set("type", static_cast<int32_t>(m_type));
    return record;
}

RefPtr<Object> KPNFCPayload::clone() const
{
    return make<KPNFCPayload>(m_text, m_type);
}

void KPNFCPayload::load(const Dictionary& record)
{
    // An entry that is missing or of the wrong kind leaves the field as it was.
    Value text = record.get("text");
    if (text.isString())
        m_text = text.string();
    Value type = record.get("type");
    if (type.isNumber())
        setType(type.longLongValue());
}
