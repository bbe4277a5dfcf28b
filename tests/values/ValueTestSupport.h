#pragma once

#include "model/KPJSONSerializer.h"
#include "runtime/Dictionary.h"
#include <gtest/gtest.h>

namespace ValueTest {

// The identifier of Alice's card in the contacts fixture folder (tests/fixtures/vcards).
constexpr const char* aliceID = "4E3A1F0C-7C55-4F8B-9F1E-0D6B2C9A1E01";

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
