#pragma once

#include "engine/KPTask.h"

inline constexpr const char* TASK_PROP_CONNECT_WIFI_NETWORK_NAME = "name";
inline constexpr const char* TASK_PROP_CONNECT_WIFI_NETWORK_PASSWORD = "password";
inline constexpr const char* TASK_PROP_CONNECT_WIFI_NETWORK_IS_WEP = "isWEP";

// Connect to WiFi Network: joins a network by name ("name", else the input's text) with the password,
// or as an open network without one, through the process's Wi-Fi configuration service. Being on the
// network already counts as success. The password is kept in the secret store (KPSecretReference).
class KPTask_ConnectWiFiNetwork final : public KPTask {
    ORVEX_OBJECT(KPTask_ConnectWiFiNetwork, KPTask)
public:
    KPTask_ConnectWiFiNetwork() = default;

    const Orvex::String& name() const { return m_name; }
    void setName(Orvex::String value) { setField<&KPTask_ConnectWiFiNetwork::m_name>(std::move(value)); }
    const Orvex::String& password() const { return m_password; }
    void setPassword(Orvex::String);
    bool isWEP() const { return m_isWEP; }
    void setIsWEP(bool value) { setField<&KPTask_ConnectWiFiNetwork::m_isWEP>(value); }
    Orvex::String resolvedPassword() const;

    // Whether one of the machine's Wi-Fi interfaces is on the named network.
    bool checkWiFIConnection(const Orvex::String& name) const;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;

private:
    Orvex::String m_name;
    Orvex::String m_password;
    bool m_isWEP { false };
};
