#pragma once

#include "model/KPSerializable.h"
#include "runtime/Object.h"

// One code read by the bar-code scanner: the decoded text and the kind of code (the scanner's code
// type identifier). Codes compare and hash by their text alone, so a set of scanned codes keeps one
// per text whatever the kind. Stored as "$class$", "type" and "code".
class KPBarCode final : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPBarCode, Orvex::Object)
public:
    KPBarCode() = default;
    KPBarCode(const Orvex::String& code, const Orvex::String& type);
    static Orvex::RefPtr<KPBarCode> codeWithCode(const Orvex::String& code, const Orvex::String& type);

    const Orvex::String& type() const { return m_type; }
    void setType(Orvex::String type) { m_type = std::move(type); }
    const Orvex::String& code() const { return m_code; }
    void setCode(Orvex::String code) { m_code = std::move(code); }

    bool isEqualToCode(const KPBarCode*) const;
    bool isEqual(const Orvex::Object&) const override;
    size_t hash() const override { return m_code.hash(); }
    Orvex::String description() const override { return m_code; }

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    // A code offers no copy of its own: copies of collections keep the same code object.
    Orvex::RefPtr<Orvex::Object> clone() const override;

private:
    Orvex::String m_type;
    Orvex::String m_code;
};
