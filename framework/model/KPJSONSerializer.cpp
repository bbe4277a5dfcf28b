/*
 * Converts between object graphs and JSON in two steps: the inherited serialize and deSerialize
 * deal with plain values, JSONWriter and JSONReader with the text. The data and string variants go
 * through the two UTF-8 methods and add only the conversion at the edge. A failed write gives an
 * empty result, a failed read throws.
 */
#include "model/KPJSONSerializer.h"

#include "runtime/Data.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "serialization/JSONReader.h"
#include "serialization/JSONWriter.h"

using namespace Orvex;

std::optional<std::string> KPJSONSerializer::serializeToUTF8(
    const Value& graph, bool prettyPrint, const Value& context) const
{
    Value serialized = serialize(graph, context);
    // A graph that serializes to nothing ends here without a log line; only the writer's failure
    // is logged.
    if (!serialized)
        return std::nullopt;
    SerializationError error;
    auto text = JSONWriter::write(serialized, prettyPrint, &error);
    if (!text)
        Log::write("Unable to serialize JSON: %@", { error.description() });
    return text;
}

RefPtr<Data> KPJSONSerializer::serializeToNSData(const Value& graph, bool prettyPrint, const Value& context) const
{
    auto text = serializeToUTF8(graph, prettyPrint, context);
    if (!text)
        return nullptr;
    return Data::create(std::string_view(*text));
}

String KPJSONSerializer::serializeToString(const Value& graph, bool prettyPrint) const
{
    auto text = serializeToUTF8(graph, prettyPrint, {});
    return text ? String(*text) : String();
}

JSONReadOptions KPJSONSerializer::readOptions()
{
    JSONReader::Options options;
    // A bare value such as 5 at the top is thus an error and ends in the exception.
    options.requireContainer = true;
    return options;
}

Value KPJSONSerializer::deSerializeFromUTF8(std::string_view utf8, bool returnRawData) const
{
    SerializationError error;
    Value parsed = JSONReader::read(utf8, &error, readOptions());
    if (!parsed)
        throw Exception(deserializeExceptionName, {}, error.userInfo());
    return returnRawData ? parsed : deSerialize(parsed);
}

Value KPJSONSerializer::deSerializeFromNSData(const Data* data, bool returnRawData) const
{
    // Only absent data is let off here; data of zero length still goes to the reader.
    if (!data)
        return {};
    return deSerializeFromUTF8(data->asStringView(), returnRawData);
}

Value KPJSONSerializer::deSerializeFromString(const String& text) const
{
    if (text.isNull())
        return {};
    std::string utf8 = text.utf8();
    return deSerializeFromUTF8(utf8);
}
