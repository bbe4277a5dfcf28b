/*
 * Computes a keyed hash over a time and a record's JSON, and checks a signature by computing it
 * again. Both directions take the key from signingKey, which caches one per data root. Without a
 * key sign returns an empty string and verify answers false. A signature matches only while the
 * key, the bytes of the JSON and the time to six decimals stay the same.
 */
#include "reminders/KPReminderActionTrust.h"

#include "crypto/Base64.h"
#include "crypto/SHA1.h"
#include "crypto/UUID.h"
#include "fs/Paths.h"
#include "runtime/Log.h"
#include "secrets/FileSecretStore.h"
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

using namespace Orvex;

namespace {

constexpr const char* signingKeyName = "orvex.reminders.actionSigningKey";

// The key of the current data root, made the first time it is needed; empty when none can be kept.
std::vector<uint8_t> signingKey()
{
    static std::mutex mutex;
    static std::map<String, std::vector<uint8_t>> keys;
    // The lock covers the store as well as the map, so two threads that ask at once cannot each
    // make a key and overwrite the other's.
    std::lock_guard lock(mutex);
    String root = Paths::dataRoot();
    if (auto found = keys.find(root); found != keys.end())
        return found->second;
    auto store = FileSecretStore::standard();
    String text = store->secretForKey(signingKeyName);
    std::optional<std::vector<uint8_t>> key;
    if (!text.isEmpty())
        key = Base64::decode(text.utf8());
    // A key that is missing, cannot be decoded or is shorter than 32 bytes is replaced, after
    // which signatures made with an earlier key no longer match.
    if (!key || key->size() < 32) {
        std::vector<uint8_t> fresh;
        // Two draws of 16 bytes reach the 32 bytes that the check above asks for.
        for (int i = 0; i < 2; ++i) {
            auto bytes = UUID::randomBytes();
            fresh.insert(fresh.end(), bytes.begin(), bytes.end());
        }
        // A key that was not stored is neither used nor cached: its signatures could not be
        // checked in the next run. The next call tries again.
        if (!store->setSecret(String(Base64::encode(std::span<const uint8_t>(fresh))), signingKeyName)) {
            Log::write("The reminders' signing key cannot be kept: actions in reminders will ask before they run");
            return {};
        }
        key = fresh;
    }
    keys[root] = *key;
    return *key;
}

std::string hmacSHA1(const std::vector<uint8_t>& key, std::string_view message)
{
    // HMAC works on the 64-byte block of SHA-1: a longer key is hashed first, a shorter one filled
    // with zeros, so 32 bytes get 32 zeros.
    constexpr size_t block = 64;
    std::vector<uint8_t> padded(key.begin(), key.end());
    if (padded.size() > block) {
        auto digest = SHA1::hash(std::span<const uint8_t>(padded));
        padded.assign(digest.begin(), digest.end());
    }
    padded.resize(block, 0);
    std::vector<uint8_t> inner(block), outer(block);
    for (size_t i = 0; i < block; ++i) {
        inner[i] = padded[i] ^ 0x36;
        outer[i] = padded[i] ^ 0x5c;
    }
    SHA1 first;
    first.update(std::span<const uint8_t>(inner));
    first.update(message);
    auto innerDigest = first.finalize();
    SHA1 second;
    second.update(std::span<const uint8_t>(outer));
    second.update(std::span<const uint8_t>(innerDigest));
    auto digest = second.finalize();
    return SHA1::hex(std::span<const uint8_t>(digest));
}

std::string signedText(const std::string& recordJSON, double timestamp)
{
    char stamp[64];
    // The fixed form gives the same text for the same time, 1.5 becoming "1.500000", and the line
    // break keeps the time apart from the record.
    std::snprintf(stamp, sizeof(stamp), "%.6f\n", timestamp);
    return stamp + recordJSON;
}

} // namespace

namespace KPReminderActionTrust {

String sign(const std::string& recordJSON, double timestamp)
{
    auto key = signingKey();
    if (key.empty())
        return {};
    return String(hmacSHA1(key, signedText(recordJSON, timestamp)));
}

bool verify(const std::string& recordJSON, double timestamp, const String& signature)
{
    if (signature.isEmpty())
        return false;
    String expected = sign(recordJSON, timestamp);
    // Equal lengths also keep the index into the signature within bounds in the loop below.
    if (expected.isEmpty() || expected.length() != signature.length())
        return false;
    // Compared in full whatever differs, so that the time taken tells nothing.
    unsigned difference = 0;
    for (size_t i = 0; i < expected.length(); ++i)
        difference |= expected.view()[i] ^ signature.view()[i];
    return difference == 0;
}

} // namespace KPReminderActionTrust
