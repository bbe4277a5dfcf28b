// Registers the text operations that expressions reach by name on a text value ("$(term.urlEncode)") as
// read-only properties of the runtime class NSString, added when the class is first declared.

#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "utilities/NSStringAITokens.h"
#include "utilities/NSStringDataValueHolder.h"
#include "utilities/NSStringDownloads.h"
#include "utilities/NSStringExtended.h"
#include "utilities/NSStringTaskPaper.h"

using namespace Orvex;

namespace {

// The overloads let stringGetter wrap an operation's result by its return type. A null text
// becomes a nil Value here, so that expressions see no value rather than a null String.
Value wrapStringResult(const String& text)
{
    return text.isNull() ? Value() : Value(text);
}
Value wrapStringResult(RefPtr<Array> array)
{
    return Value(std::move(array));
}
Value wrapStringResult(RefPtr<Dictionary> dictionary)
{
    return Value(std::move(dictionary));
}
// Takes results that are already a Value, such as those of asURL and asJSON.
Value wrapStringResult(Value value)
{
    return value;
}

// The operation is a template argument, so each one yields its own plain function whose address
// can serve as the getter with no stored state. A value that is not a string gives nil.
template<auto Operation> Value stringGetter(const Value& self)
{
    if (!self.isString())
        return {};
    return wrapStringResult(Operation(self.string()));
}

// The encoding is passed by hand and not derived from the operation, so it has to be changed
// together with the operation's return type.
template<auto Operation> void addStringProperty(const char* name, const char* encoding)
{
    PropertyInfo property;
    property.name = name;
    property.typeEncoding = encoding;
    property.getter = &stringGetter<Operation>;
    Classes::NSString().addProperty(std::move(property));
}

// An Objective-C type encoding: "@" stands for an object, and the quoted name gives its class. A
// bare "@", as used for asJSON, leaves the class open because it depends on the input.
constexpr const char* textType = "@\"NSString\"";

// The variable exists only so that its initialiser runs addCategory at start-up. The accessor
// Classes::NSString is passed as a function and not called here.
const bool s_registeredNSStringProperties = ClassInfo::addCategory(&Classes::NSString, [](ClassInfo&) {
    using namespace NSStringExtended;
    // The cast selects one signature; a template argument declared `auto` cannot choose between
    // overloads by itself.
    addStringProperty<static_cast<String (*)(const String&)>(trimmedString)>("trimmedString", textType);
    addStringProperty<lines>("lines", "@\"NSArray\"");
    addStringProperty<asMap>("asMap", "@\"NSDictionary\"");
    addStringProperty<jsonEscapedString>("jsonEscapedString", textType);
    addStringProperty<urlEncode>("urlEncode", textType);
    addStringProperty<urlDecode>("urlDecode", textType);
    addStringProperty<base64Encode>("base64Encode", textType);
    addStringProperty<base64Decode>("base64Decode", textType);
    addStringProperty<tokenName>("tokenName", textType);
    addStringProperty<tokenValue>("tokenValue", textType);
    addStringProperty<evaluate>("evaluate", "@\"NSNumber\"");
    addStringProperty<asDate>("asDate", "@\"NSDate\"");
    addStringProperty<asURL>("asURL", "@\"NSURL\"");
    addStringProperty<asJSON>("asJSON", "@");
    // The one entry whose property name differs from its function: expressions must write
    // "domain".
    addStringProperty<domainForText>("domain", textType);
    addStringProperty<NSStringDataValueHolder::base64DecodedData>("base64DecodedData", "@\"KPDataValueHolder\"");
    addStringProperty<NSStringDownloads::remoteFolder>("remoteFolder", textType);
    addStringProperty<NSStringTaskPaper::parseTaskPaper>("parseTaskPaper", "@\"NSArray\"");
    addStringProperty<NSStringAITokens::clippedString4kTokens>("clippedString4kTokens", textType);
    addStringProperty<NSStringAITokens::clippedString4kSafeTokens>("clippedString4kSafeTokens", textType);
    addStringProperty<NSStringAITokens::clippedString8kTokens>("clippedString8kTokens", textType);
    addStringProperty<NSStringAITokens::clippedString8kSafeTokens>("clippedString8kSafeTokens", textType);
    addStringProperty<NSStringAITokens::clippedString16kTokens>("clippedString16kTokens", textType);
    addStringProperty<NSStringAITokens::clippedString16kSafeTokens>("clippedString16kSafeTokens", textType);
    addStringProperty<NSStringAITokens::clippedString32kTokens>("clippedString32kTokens", textType);
    addStringProperty<NSStringAITokens::clippedString32kSafeTokens>("clippedString32kSafeTokens", textType);
    addStringProperty<NSStringAITokens::tokenCount>("tokenCount", "@\"NSNumber\"");
});

} // namespace
