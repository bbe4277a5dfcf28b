#pragma once

#include "model/KPSerializer.h"
#include <optional>
#include <string>

namespace Orvex {
class Data;
struct JSONReadOptions;
}

// The serializer with the step to and from JSON. Reading malformed JSON raises the exception named
// "Unable to deserialize JSON." with the reader's error information; absent data gives nil.
class KPJSONSerializer final : public KPSerializer {
public:
    Orvex::RefPtr<Orvex::Data> serializeToNSData(
        const Orvex::Value& graph, bool prettyPrint, const Orvex::Value& context) const;
    Orvex::String serializeToString(const Orvex::Value& graph, bool prettyPrint) const;

    Orvex::Value deSerializeFromNSData(const Orvex::Data* data) const { return deSerializeFromNSData(data, false); }
    Orvex::Value deSerializeFromNSData(const Orvex::Data* data, bool returnRawData) const;
    Orvex::Value deSerializeFromString(const Orvex::String& text) const;

    // The UTF-8 bytes as they are, for callers that hold text already.
    std::optional<std::string> serializeToUTF8(
        const Orvex::Value& graph, bool prettyPrint, const Orvex::Value& context) const;
    Orvex::Value deSerializeFromUTF8(std::string_view utf8, bool returnRawData = false) const;
    // What the reader is asked for here: a container at the top.
    static Orvex::JSONReadOptions readOptions();

    static constexpr const char* deserializeExceptionName = "Unable to deserialize JSON.";
};
