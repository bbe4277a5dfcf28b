#pragma once

#include "core/RefCounted.h"
#include "runtime/String.h"
#include <functional>
#include <vector>

namespace Orvex {

// Joining a Wi-Fi network ("hotspot configuration"): a network by name, with a passphrase (WPA, or WEP
// when asked) or open. The completion gets 0, or the error's code and message; 13 means the machine is
// already on that network. `currentNetworkNames` are the names of the networks the machine's Wi-Fi
// interfaces are on. The process's service is installed like other services; without one it answers
// that joining networks is unavailable here.
class WiFiConfiguration : public RefCounted<WiFiConfiguration> {
public:
    static constexpr int64_t alreadyAssociated = 13;
    static constexpr int64_t unavailable = 1;

    struct Network {
        String name;
        String passphrase;
        bool isWEP { false };
    };
    using Completion = std::function<void(int64_t errorCode, const String& message)>;

    virtual ~WiFiConfiguration() = default;
    virtual void apply(const Network&, Completion) = 0;
    virtual std::vector<String> currentNetworkNames() = 0;

    static RefPtr<WiFiConfiguration> current();
    static void install(RefPtr<WiFiConfiguration>);
};

} // namespace Orvex
