#pragma once

#include "core/RefCounted.h"
#include "runtime/String.h"

namespace Orvex {

// Where the credentials of outside services are kept (account passwords, API keys), so that they never
// land in plain defaults, records or logs. Values are texts under text keys.
class SecretStore : public RefCounted<SecretStore> {
public:
    virtual ~SecretStore() = default;

    // The secret, or null when none is kept under the key.
    virtual String secretForKey(const String& key) = 0;
    // Keeps the secret; null removes it. Answers whether the change was kept.
    virtual bool setSecret(const String& secret, const String& key) = 0;
};

} // namespace Orvex
