#pragma once

#include "engine/KPTask.h"
#include "engine/KPTaskPromptDelegate.h"
#include <atomic>

// Host iBeacon: advertises the machine as an iBeacon while a task prompt without content is up. Done
// ends with 0 and Cancel with 2, both stopping the advertising; a machine whose Bluetooth is off or
// cannot advertise shows why and ends with 1.
class KPTask_IBeacon final : public KPTask, public KPTaskPromptDelegate {
    ORVEX_OBJECT(KPTask_IBeacon, KPTask)
public:
    static constexpr const char* proximityUUID = "39ED98FF-2900-441A-802F-9C398FC199D2";
    static constexpr uint16_t major = 10;
    static constexpr uint16_t minor = 1;
    static constexpr const char* regionIdentifier = "com.orvex.ibeacon";
    static constexpr const char* localName = "Orvex";

    KPTask_IBeacon() = default;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override { return "Host iBeacon"; }

    bool canClose(KPTaskPrompt&) override { return true; }
    void toForm(KPTaskPrompt&) override;
    void fromForm(KPTaskPrompt&) override;
    void taskPromptCancelled(KPTaskPrompt&) override;

    // The adapter's state (main thread): advertising starts once it is powered on; off or unsupported
    // show why and close the card.
    void peripheralManagerDidUpdateState(KPTaskPrompt&, int64_t state);

private:
    void stopAdvertising();

    std::atomic<bool> m_failed { false };
    std::atomic<bool> m_advertising { false };
};
