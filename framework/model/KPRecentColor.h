#pragma once

#include "model/KPSerializable.h"
#include "runtime/Color.h"
#include "runtime/Date.h"

// One entry of a recently-used colour list: a colour and when it was used. Entries are equal when their
// colours are; the time plays no part.
class KPRecentColor final : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPRecentColor, Orvex::Object)
public:
    KPRecentColor() = default;
    KPRecentColor(Orvex::RefPtr<Orvex::Color> color, Orvex::Date timestamp)
        : m_color(std::move(color))
        , m_timestamp(timestamp)
    {
    }
    static Orvex::RefPtr<KPRecentColor> colorWithColor(Orvex::RefPtr<Orvex::Color>, Orvex::Date timestamp);

    const Orvex::RefPtr<Orvex::Color>& color() const { return m_color; }
    Orvex::Date timestamp() const { return m_timestamp; }

    bool isEqual(const Orvex::Object&) const override;
    bool isEqualToColor(const KPRecentColor&) const;
    size_t hash() const override;

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;

private:
    // For the serializer only: the entry is otherwise fixed once made.
    void setColor(Orvex::RefPtr<Orvex::Color> color) { m_color = std::move(color); }
    void setTimestamp(Orvex::Date timestamp) { m_timestamp = timestamp; }

    Orvex::RefPtr<Orvex::Color> m_color;
    Orvex::Date m_timestamp;
};
