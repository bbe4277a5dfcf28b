#pragma once

#include "engine/KPDynamicVariable.h"

// Reads a bundle by key: its localized strings ("$l") or the entries of its information dictionary
// ("$b"). The bundle is a folder; the framework's resources folder when none is given. Assignments are
// ignored.
class KPBundleDynamicVariable final : public KPDynamicVariable {
    ORVEX_OBJECT(KPBundleDynamicVariable, KPDynamicVariable)
public:
    static Orvex::RefPtr<KPBundleDynamicVariable> providerWithBundle(
        const Orvex::String& bundlePath, bool localizableStrings);

    Orvex::String bundlePath() const;
    bool localizableStrings() const { return m_localizableStrings; }

    Orvex::Value valueForUndefinedKey(const Orvex::String& key) const override;
    void setValueForUndefinedKey(const Orvex::Value&, const Orvex::String&) override { }

    KPBundleDynamicVariable() = default;
    KPBundleDynamicVariable(Orvex::String bundlePath, bool localizableStrings);

private:
    Orvex::String m_bundlePath;
    bool m_localizableStrings { false };
};
