#pragma once

// Marker protocol: an object that adopts it accepts any key, like a dictionary, so type-checked
// assignment lets every key through to its key-value setter. Classes adopt it by name
// (b.conforms(KPLikeDictionary::protocolName)); it has no methods.
class KPLikeDictionary {
public:
    static constexpr const char* protocolName = "KPLikeDictionary";

protected:
    virtual ~KPLikeDictionary() = default;
};
