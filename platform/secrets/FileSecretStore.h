#pragma once

#include "secrets/SecretStore.h"
#include <mutex>

namespace Orvex {

// Secrets in one file that only the user can read or write (mode 0600, in a folder of mode 0700), shared
// by every executable of the user. Every read goes to the file; a change is a read-modify-write under a
// lock on the folder's lock file and an atomic replacement of the file, so two processes lose nothing.
// Failures are logged by key, never with a secret.
class FileSecretStore final : public SecretStore {
public:
    // "<data root>/Keychain/secrets.json", read from the data root at every call.
    static RefPtr<FileSecretStore> standard();
    // A store kept in the file at that path; its folder is made when missing.
    explicit FileSecretStore(String path);

    const String& path() const { return m_path; }

    String secretForKey(const String& key) override;
    bool setSecret(const String& secret, const String& key) override;

private:
    String filePath() const;
    std::mutex m_mutex;
    String m_path;
};

} // namespace Orvex
