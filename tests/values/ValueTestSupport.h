#pragma once

#include "model/KPJSONSerializer.h"
#include "runtime/Dictionary.h"
#include <gtest/gtest.h>

namespace ValueTest {

// The value written as JSON text and read back, as a saved action or variable is.
inline Orvex::Value roundTrip(const Orvex::Value& value, Orvex::String* json = nullptr)
{
    KPJSONSerializer serializer;
    Orvex::String text = serializer.serializeToString(value, false);
    EXPECT_FALSE(text.isNull());
    if (json)
        *json = text;
    return serializer.deSerializeFromString(text);
}

// The keys of a record in their order.
inline std::vector<std::string> keysOf(const Orvex::Dictionary& record)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : record)
        keys.push_back(key.string().utf8());
    return keys;
}

} // namespace ValueTest
