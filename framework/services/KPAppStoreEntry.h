/*
 * Declares a plain record that carries the details of one found app from the store service to
 * whoever shows or uses them. It is filled once by its factory and only read afterwards, which is
 * why it has no lock.
 */
#pragma once

#include "runtime/Array.h"
#include "runtime/Object.h"

// One app of an App Store answer, as it was found.
class KPAppStoreEntry final : public Orvex::Object {
    ORVEX_OBJECT(KPAppStoreEntry, Orvex::Object)
public:
    KPAppStoreEntry() = default;
    // Takes its arguments by value and moves them in, so a caller that passes temporaries pays for
    // no extra copy.
    static Orvex::RefPtr<KPAppStoreEntry> entryWithAppUUID(Orvex::String appUUID, Orvex::String appName,
        Orvex::String appDescription, Orvex::String appIconURL, Orvex::RefPtr<Orvex::Array> appScreenShotUrls,
        Orvex::RefPtr<Orvex::Array> appIPadScreenShotUrls, Orvex::String appSellerName);

    // The getters return references into the entry, so these are good only as long as the entry is
    // held.
    const Orvex::String& appUUID() const { return m_appUUID; }
    const Orvex::String& appName() const { return m_appName; }
    const Orvex::String& appDescription() const { return m_appDescription; }
    const Orvex::String& appIconURL() const { return m_appIconURL; }
    // Null when the answer had none.
    const Orvex::RefPtr<Orvex::Array>& appScreenShotUrls() const { return m_appScreenShotUrls; }
    // Null under the same condition as `appScreenShotUrls`.
    const Orvex::RefPtr<Orvex::Array>& appIPadScreenShotUrls() const { return m_appIPadScreenShotUrls; }
    const Orvex::String& appSellerName() const { return m_appSellerName; }

private:
    Orvex::String m_appUUID;
    Orvex::String m_appName;
    Orvex::String m_appDescription;
    Orvex::String m_appIconURL;
    Orvex::RefPtr<Orvex::Array> m_appScreenShotUrls;
    Orvex::RefPtr<Orvex::Array> m_appIPadScreenShotUrls;
    Orvex::String m_appSellerName;
};
