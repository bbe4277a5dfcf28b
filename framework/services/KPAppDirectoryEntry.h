#pragma once

#include "model/KPSerializable.h"
#include "runtime/Object.h"
#include <mutex>
#include <vector>

namespace Orvex {
class URL;
} // namespace Orvex

// One app or web site the system knows by name, link schemes, identifier and web host: an App Store
// app (its uid is the store's numeric identifier), a site (its uid is the domain) or an app that comes
// with the system (`system`, no store page). Stored with "$class$", "uid", "name", and "urlScheme",
// "urlSchemeHome", "appStoreURL" and "host" when set; `builtIn` and `system` are never written.
class KPAppDirectoryEntry final : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPAppDirectoryEntry, Orvex::Object)
public:
    KPAppDirectoryEntry() = default;

    Orvex::String uid() const { return read(m_uid); }
    void setUid(Orvex::String value) { write(m_uid, std::move(value)); }
    Orvex::String name() const { return read(m_name); }
    // Also forgets the short name.
    void setName(Orvex::String);
    // The name cut before the first of "-", ":", "(", "|" and the en dash that occurs in it (tried in
    // that order), trimmed; the whole name when none occurs.
    Orvex::String shortName() const;
    // The app's schemes as one comma-separated text, blanks allowed around the commas.
    Orvex::String urlScheme() const { return read(m_urlScheme); }
    void setUrlScheme(Orvex::String value) { write(m_urlScheme, std::move(value)); }
    // `urlScheme` without blanks, split at ","; empty when there is none.
    std::vector<Orvex::String> urlSchemes() const;
    Orvex::String urlSchemeHome() const { return read(m_urlSchemeHome); }
    void setUrlSchemeHome(Orvex::String value) { write(m_urlSchemeHome, std::move(value)); }
    Orvex::String appStoreURL() const { return read(m_appStoreURL); }
    void setAppStoreURL(Orvex::String value) { write(m_appStoreURL, std::move(value)); }
    Orvex::String host() const { return read(m_host); }
    void setHost(Orvex::String value) { write(m_host, std::move(value)); }
    bool builtIn() const { return read(m_builtIn); }
    void setBuiltIn(bool value) { write(m_builtIn, value); }
    // Only the catalogue file sets it.
    bool system() const { return read(m_system); }
    void setSystem(bool value) { write(m_system, value); }

    // The first scheme and "://"; null without a scheme.
    Orvex::String testURL() const;
    // Whether the host support can open the test link; NO without one, or when asking raises.
    bool isAvailable() const;
    // The app's store page: https://<the App Store web host setting>/app/id<uid>; null without a uid or
    // a host.
    Orvex::RefPtr<Orvex::URL> storeURL() const;
    Orvex::String description() const override { return name(); }

    Orvex::RefPtr<Orvex::Object> clone() const override;
    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;

private:
    template<typename T> T read(const T& field) const
    {
        std::lock_guard lock(m_lock);
        return field;
    }
    template<typename T> void write(T& field, T value)
    {
        std::lock_guard lock(m_lock);
        field = std::move(value);
    }

    // Entries are read by screens on the main thread and by tasks on run threads.
    mutable std::mutex m_lock;
    Orvex::String m_uid;
    Orvex::String m_name;
    mutable Orvex::String m_shortName;
    Orvex::String m_urlScheme;
    Orvex::String m_urlSchemeHome;
    Orvex::String m_appStoreURL;
    Orvex::String m_host;
    bool m_builtIn { false };
    bool m_system { false };
};
