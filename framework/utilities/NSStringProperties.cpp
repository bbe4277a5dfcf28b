// Registers the text operations that expressions reach by name on a text value ("$(term.urlEncode)") as
// read-only properties of the runtime class NSString, when the library is loaded.

#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "utilities/NSStringAITokens.h"
#include "utilities/NSStringDataValueHolder.h"
#include "utilities/NSStringDownloads.h"
#include "utilities/NSStringExtended.h"
#include "utilities/NSStringTaskPaper.h"

using namespace Orvex;

namespace {

Value wrap(const String& text)
{
    return text.isNull() ? Value() : Value(text);
}
Value wrap(RefPtr<Array> array)
{
    return Value(std::move(array));
}
Value wrap(RefPtr<Dictionary> dictionary)
{
    return Value(std::move(dictionary));
}
Value wrap(Value value)
{
    return value;
}
Value wrap(uint32_t number)
{
    return Value(int64_t(number));
}

template<auto Operation> Value getter(const Value& self)
{
    if (!self.isString())
        return {};
    return wrap(Operation(self.string()));
}

template<auto Operation> void add(const char* name, const char* encoding)
{
    PropertyInfo property;
    property.name = name;
    property.typeEncoding = encoding;
    property.getter = &getter<Operation>;
    Classes::NSString().addProperty(std::move(property));
}

constexpr const char* text = "@\"NSString\"";

struct Registrar {
    Registrar()
    {
        using namespace NSStringExtended;
        add<static_cast<String (*)(const String&)>(trimmedString)>("trimmedString", text);
        add<lines>("lines", "@\"NSArray\"");
        add<asMap>("asMap", "@\"NSDictionary\"");
        add<jsonEscapedString>("jsonEscapedString", text);
        add<urlEncode>("urlEncode", text);
        add<urlDecode>("urlDecode", text);
        add<base64Encode>("base64Encode", text);
        add<base64Decode>("base64Decode", text);
        add<tokenName>("tokenName", text);
        add<tokenValue>("tokenValue", text);
        add<evaluate>("evaluate", "@\"NSNumber\"");
        add<asDate>("asDate", "@\"NSDate\"");
        add<asURL>("asURL", "@\"NSURL\"");
        add<asJSON>("asJSON", "@");
        add<domainForText>("domain", text);
        add<NSStringDataValueHolder::base64DecodedData>("base64DecodedData", "@\"KPDataValueHolder\"");
        add<NSStringDownloads::remoteFolder>("remoteFolder", text);
        add<NSStringTaskPaper::parseTaskPaper>("parseTaskPaper", "@\"NSArray\"");
        add<NSStringAITokens::clippedString4kTokens>("clippedString4kTokens", text);
        add<NSStringAITokens::clippedString4kSafeTokens>("clippedString4kSafeTokens", text);
        add<NSStringAITokens::clippedString8kTokens>("clippedString8kTokens", text);
        add<NSStringAITokens::clippedString8kSafeTokens>("clippedString8kSafeTokens", text);
        add<NSStringAITokens::clippedString16kTokens>("clippedString16kTokens", text);
        add<NSStringAITokens::clippedString16kSafeTokens>("clippedString16kSafeTokens", text);
        add<NSStringAITokens::clippedString32kTokens>("clippedString32kTokens", text);
        add<NSStringAITokens::clippedString32kSafeTokens>("clippedString32kSafeTokens", text);
        add<NSStringAITokens::tokenCount>("tokenCount", "@\"NSNumber\"");
    }
};

const Registrar registrar;

} // namespace
