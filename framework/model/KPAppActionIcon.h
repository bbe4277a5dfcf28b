#pragma once

#include "model/KPActionIcon.h"

// The icon of an app of the app directory (kind 0); its file name is the app's uid.
class KPAppActionIcon final : public KPActionIcon {
    ORVEX_OBJECT(KPAppActionIcon, KPActionIcon)
public:
    KPAppActionIcon();
    static Orvex::RefPtr<KPAppActionIcon> iconWithAppDirectoryEntry(const Orvex::Value& entry);

    // The kept entry, else the app directory's entry for the file name, looked up once and kept.
    Orvex::Value appDirectoryEntry() const;
    // Keeps the entry and takes its uid as the file name (which drops the caches).
    void setAppDirectoryEntry(Orvex::Value);
    // The entry's name.
    Orvex::String displayName() const override;

private:
    mutable Orvex::Value m_appDirectoryEntry;
    mutable bool m_lookedUp { false };
};
