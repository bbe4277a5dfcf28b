#pragma once

#include "model/KPSerializable.h"
#include "runtime/Object.h"
#include <vector>

class KPAction;
class KPActionIcon;

// One favorite as the widget export writes it: enough to draw and run it without the store. Stored as
// "$class$" "KPWSharedFavorite" with "uid", "displayName", "actionIcon" (class "KPWActionIcon"),
// "decorationAppUIDs" and "weight".
class KPSharedFavorite final : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPSharedFavorite, Orvex::Object)
public:
    static constexpr const char* storedClassName = "KPWSharedFavorite";
    static constexpr const char* storedIconClassName = "KPWActionIcon";

    KPSharedFavorite() = default;
    KPSharedFavorite(const KPAction&, float weight);
    ~KPSharedFavorite() override;
    // A record read back from the export; null when it is not one.
    static Orvex::RefPtr<KPSharedFavorite> fromRecord(const Orvex::Value&);

    const Orvex::String& uid() const { return m_uid; }
    const Orvex::String& displayName() const { return m_displayName; }
    const Orvex::RefPtr<KPActionIcon>& actionIcon() const { return m_actionIcon; }
    const std::vector<Orvex::String>& decorationAppUIDs() const { return m_decorationAppUIDs; }
    float weight() const { return m_weight; }
    // "orvex://<uid>".
    Orvex::String performURL() const;

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;

private:
    Orvex::String m_uid;
    Orvex::String m_displayName;
    Orvex::RefPtr<KPActionIcon> m_actionIcon;
    std::vector<Orvex::String> m_decorationAppUIDs;
    float m_weight { 0 };
};
