#pragma once

#include "runtime/Object.h"
#include <optional>
#include <vector>

namespace Orvex {
class ClassInfo;
}

// One declared object type of a property, parsed from the text inside its type encoding: a class name
// ("NSString"), a class with protocols ("NSObject<KPSerializable><KPCloneable>") or protocols alone
// ("<KPSerializable>"). Immutable once made.
class KPClassHolder final : public Orvex::Object {
    ORVEX_OBJECT(KPClassHolder, Orvex::Object)
public:
    static Orvex::RefPtr<KPClassHolder> holderWithString(const Orvex::String& typeText);
    explicit KPClassHolder(const Orvex::String& typeText);

    // The class named by the type, or null when it names none or a class this process does not have.
    const Orvex::ClassInfo* holdingClass() const { return m_holdingClass; }
    // The known protocols named by the type, in order; absent when the type names no protocol part,
    // present but possibly empty when it has one.
    const std::optional<std::vector<Orvex::String>>& holdingProtocols() const { return m_holdingProtocols; }
    const Orvex::String& string() const { return m_string; }

    bool isEqual(const Orvex::Object&) const override;
    bool isEqualToHolder(const KPClassHolder&) const;
    size_t hash() const override { return m_string.hash(); }
    Orvex::String description() const override { return m_string; }

private:
    const Orvex::ClassInfo* m_holdingClass { nullptr };
    std::optional<std::vector<Orvex::String>> m_holdingProtocols;
    Orvex::String m_string;
};
