#pragma once

#include "runtime/String.h"

// Passwords of task records live in the secret store; the record keeps "keychain:<key>" in their place,
// so that copies, share files and backups never hold them. Each task kind keeps its secrets under keys
// of its own prefix and resolves only those.
namespace KPSecretReference {

inline constexpr const char* prefix = "keychain:";

// A reference stays as it is; a password (typed, or read from an older record) moves into the store
// under a new key of the kind and its reference is answered; an empty text stays empty.
Orvex::String store(const Orvex::String& value, const char* keyPrefix);
// The password a reference names; null when the store holds none or the key is not the kind's.
Orvex::String resolve(const Orvex::String& reference, const char* keyPrefix);

} // namespace KPSecretReference
