/*
 * Swaps a secret text for a "keychain:" reference and back through KPSettings; store and resolve
 * must be given the same key prefix.
 */
#include "tasks/textweb/KPSecretReference.h"

#include "crypto/UUID.h"
#include "model/KPSettings.h"

using namespace Orvex;

String KPSecretReference::store(const String& value, const char* keyPrefix)
{
    if (value.isEmpty() || value.startsWith(prefix))
        return value;
    String key = String(keyPrefix) + UUID::createString();
    KPSettings::getInstance().setSecret(value, key);
    return String(prefix) + key;
}

String KPSecretReference::resolve(const String& reference, const char* keyPrefix)
{
    if (!reference.startsWith(prefix))
        return {};
    String key = reference.substring(String(prefix).length());
    // A reference made for another kind of task gets null here, before the secret store is asked.
    if (!key.startsWith(keyPrefix))
        return {};
    return KPSettings::getInstance().secretForKey(key);
}
