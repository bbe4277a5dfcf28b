#pragma once

#include "model/KPSerializable.h"
#include "runtime/Object.h"
#include "runtime/Value.h"
#include <optional>

namespace Orvex {
class Dictionary;
class URL;
} // namespace Orvex

// The text of an NFC tag record and how to read it: type 1 or 2 a link, 4 JSON, anything else plain
// text. Tags come from outside, so JSON is read as plain data: a "$class$" entry in it stays an entry
// and never makes an object. Stored as "$class$", "text" and "type".
class KPNFCPayload final : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPNFCPayload, Orvex::Object)
public:
    static constexpr int64_t linkType = 1;
    static constexpr int64_t otherLinkType = 2;
    static constexpr int64_t jsonType = 4;

    KPNFCPayload() = default;
    KPNFCPayload(const Orvex::String& text, int64_t type);
    static Orvex::RefPtr<KPNFCPayload> payloadWithPayloadText(const Orvex::String& text, int64_t type);

    const Orvex::String& text() const { return m_text; }
    int64_t type() const { return m_type; }
    void setType(int64_t type) { m_type = type; }

    // The text read by its type, made on first read and kept. Invalid JSON raises "Unable to
    // deserialize JSON." at every read.
    Orvex::Value value() const;
    Orvex::RefPtr<Orvex::URL> asURL() const;
    Orvex::RefPtr<Orvex::Dictionary> asMap() const;

    Orvex::String description() const override { return m_text; }

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;
    // The text is read-only, so the record is read as a whole.
    bool loadsWholeRecord() const override { return true; }
    void load(const Orvex::Dictionary& record) override;

private:
    Orvex::String m_text;
    int64_t m_type { 0 };
    mutable std::optional<Orvex::Value> m_value;
};
