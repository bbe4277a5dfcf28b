#pragma once

#include "runtime/Object.h"

// What System Information gives: the machine's battery as it was when the object was made (level 0 to 1,
// -1 without a battery; plugged in, charging, full), and the device's identity, uptime, processors,
// memory and disk figures and locale, read when asked. The battery comes from the kernel's power-supply
// class ($ORVEX_SYSFS_ROOT, else /sys), the rest from /proc and the C library.
class KPSystemInformation final : public Orvex::Object {
    ORVEX_OBJECT(KPSystemInformation, Orvex::Object)
public:
    KPSystemInformation();

    float batteryLevel() const { return m_batteryLevel; }
    bool pluggedIn() const { return m_pluggedIn; }
    bool charging() const { return m_charging; }
    bool fullyCharged() const { return m_fullyCharged; }

    Orvex::String deviceName() const;
    Orvex::String systemName() const;
    Orvex::String systemVersion() const;
    Orvex::String deviceModel() const;
    double systemUptime() const;
    int64_t processorCount() const;
    int64_t totalMemory() const;
    int64_t freeMemory() const;
    int64_t totalDiskSpace() const;
    int64_t freeDiskSpace() const;
    Orvex::String localeIdentifier() const;

    Orvex::String description() const override;

private:
    float m_batteryLevel { -1 };
    bool m_pluggedIn { false };
    bool m_charging { false };
    bool m_fullyCharged { false };
};
