/*
 * Turns a text into a new data holder, taking either its UTF-8 bytes or the bytes that its Base64
 * form decodes to. Both ways end in one helper that wraps the bytes; a null text or undecodable
 * Base64 gives a null value.
 */
#include "utilities/NSStringDataValueHolder.h"

#include "crypto/Base64.h"
#include "runtime/Data.h"
#include "utilities/KPDataValueHolder.h"

using namespace Orvex;

namespace NSStringDataValueHolder {

static Value makeHolder(std::vector<uint8_t> bytes)
{
    return Value(KPDataValueHolder::holderWithData(Value(Data::create(std::move(bytes), false)), String()));
}

Value asData(const String& text)
{
    if (text.isNull())
        return {};
    std::string bytes = text.utf8();
    return makeHolder(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

Value base64DecodedData(const String& text)
{
    if (text.isNull())
        return {};
    auto bytes = Base64::decode(text.view(), Base64::Decoding::IgnoreUnknownCharacters);
    if (!bytes)
        return {};
    return makeHolder(std::move(*bytes));
}

} // namespace NSStringDataValueHolder
