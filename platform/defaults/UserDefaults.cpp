/*
 * Keeps property-list values in one SQLite file per suite and answers reads from that file first,
 * then from fallbacks registered in memory. The public calls check the key, take the object's
 * recursive mutex and pass a small operation to perform, which opens the file, retries once after
 * damage and logs failures. While performTransaction is running its body, perform joins the open
 * transaction instead, and one failed operation fails the whole of it. Values read in transactions
 * are kept with the file's content version, so a later transaction at the same version can reuse
 * them.
 */
#include "defaults/UserDefaults.h"

#include "defaults/DefaultsEncoding.h"
#include "fs/Paths.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Log.h"
#include "runtime/WeakPtr.h"
#include <string>
#include <unordered_map>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(UserDefaults, "NSUserDefaults")

namespace {

// One object per database file while anyone holds it, so that every owner of a suite in the process
// shares its registered values and its lock. The standard defaults are kept for the whole run.
struct SuiteRegistry {
    // Held across both lookup and creation, so two threads asking for one path cannot end up with
    // two objects.
    std::mutex mutex;
    // The key is the database path, not the suite name: the same name under another data root is
    // another file and needs another object.
    std::unordered_map<std::string, WeakPtr<UserDefaults>> suites;
    RefPtr<UserDefaults> standard;
};

SuiteRegistry& suiteRegistry()
{
    static SuiteRegistry instance;
    return instance;
}

// The caller must hold the registry's mutex. An entry whose object has died gives no strong
// reference and is replaced by a new object.
RefPtr<UserDefaults> obtain(SuiteRegistry& suiteRegistry, const String& name, const String& path)
{
    std::string key = path.utf8();
    auto found = suiteRegistry.suites.find(key);
    if (found != suiteRegistry.suites.end()) {
        if (RefPtr<UserDefaults> existing = found->second.strongRef())
            return existing;
    }
    // Dead entries are swept only when a new object is about to be made, so the map does not grow
    // with suites nobody holds and a successful lookup pays nothing.
    std::erase_if(suiteRegistry.suites, [](const auto& entry) { return entry.second.isNull(); });
    auto defaults = make<UserDefaults>(name, path);
    suiteRegistry.suites[key] = defaults;
    return defaults;
}

// Keys are stored as UTF-8 text; a text with an unpaired surrogate has no UTF-8 form, and two such
// keys could collide, so they are refused.
bool storedKey(const String& key, std::string& out)
{
    if (key.isNull())
        return false;
    auto units = key.view();
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t unit = units[i];
        // A high surrogate directly followed by a low one is a pair, and the extra step skips its
        // second half. D83D DE00 passes; D83D alone, or DE00 without a high one before it, reaches
        // the next branch and is refused.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00
            && units[i + 1] <= 0xDFFF)
            ++i;
        else if (unit >= 0xD800 && unit <= 0xDFFF)
            return false;
    }
    out = key.utf8();
    return true;
}

} // namespace

RefPtr<UserDefaults> UserDefaults::standardUserDefaults()
{
    String path = Paths::join(Paths::applicationFolder(), "Preferences.sqlite");
    SuiteRegistry& shared = suiteRegistry();
    std::lock_guard lock(shared.mutex);
    // The path is worked out on every call, so after a change of the application folder the held
    // object no longer matches and the one for the new path takes its place.
    if (!shared.standard || shared.standard->databasePath() != path)
        shared.standard = obtain(shared, Paths::executableName(), path);
    return shared.standard;
}

RefPtr<UserDefaults> UserDefaults::suite(const String& name)
{
    if (!Paths::isPlainFileName(name)) {
        Log::write("Invalid defaults suite name \"%@\"", { name });
        return nullptr;
    }
    String path = Paths::join(Paths::preferencesFolder(), name + ".sqlite");
    SuiteRegistry& shared = suiteRegistry();
    std::lock_guard lock(shared.mutex);
    return obtain(shared, name, path);
}

// The database is built from the members, because the parameters have been moved from by then.
// This relies on m_name and m_databasePath being declared before m_database.
UserDefaults::UserDefaults(String name, String databasePath)
    : m_name(std::move(name))
    , m_databasePath(std::move(databasePath))
    , m_database(std::make_unique<SuiteDatabase>(m_databasePath, m_name))
    , m_registered(Dictionary::create(true))
{
}

UserDefaults::~UserDefaults() = default;

void UserDefaults::logFailure(const char* action, const String& key)
{
    if (key.isNull())
        Log::write("Unable to %s defaults suite \"%@\": %@", { String(action), m_name, m_database->lastError() });
    else
        Log::write("Unable to %s \"%@\" in defaults suite \"%@\": %@",
            { String(action), key, m_name, m_database->lastError() });
}

// The caller must hold m_mutex. True means that nothing failed, not that something was found:
// reading a suite without a file returns true and leaves the caller's output untouched.
bool UserDefaults::perform(
    Access access, const char* action, const String& key, const std::function<Status(SuiteDatabase&)>& operation)
{
    SuiteDatabase& database = *m_database;
    if (m_transactionDepth) {
        // After the first failure the remaining operations are skipped without another log line,
        // and performTransaction rolls back on the status kept here. There is no retry, since a
        // fresh file would lack what the transaction had already written.
        if (m_transactionStatus != Status::Ok)
            return false;
        m_transactionStatus = operation(database);
        if (m_transactionStatus != Status::Ok) {
            logFailure(action, key);
            return false;
        }
        return true;
    }
    bool makesFile = access == Access::Write || access == Access::Use;
    // The second pass runs only after damage in the first. Damage found again is logged and
    // returned as a failure, so the loop cannot go on recovering.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SuiteDatabase::Presence presence = database.ensureCurrent(makesFile);
        if (presence == SuiteDatabase::Presence::Absent)
            return true;
        if (presence == SuiteDatabase::Presence::Failed) {
            logFailure(action, key);
            return false;
        }
        // Each operation is one statement, which SQLite commits (or rolls back) as its own transaction.
        Status status = operation(database);
        if (status == Status::Ok) {
            // A use is not marked here: writeEncoded marks it once it knows whether the value
            // changed, and copyTo changes nothing in the suite.
            if (access == Access::Remove || access == Access::Write)
                m_unsynchronized = true;
            return true;
        }
        if (status != Status::Damaged || attempt) {
            logFailure(action, key);
            return false;
        }
        database.recoverFromDamage();
    }
    return false;
}

// Damaged bytes are logged, and what decode returned is still the answer: objectForKey does not
// turn to the registered value in that case.
Value UserDefaults::decodeStored(const String& key, const std::string& bytes)
{
    bool ok = false;
    Value value = DefaultsEncoding::decode(bytes, &ok);
    if (!ok)
        Log::write("Unable to read \"%@\" in defaults suite \"%@\": the stored value is damaged", { key, m_name });
    return value;
}

// An empty answer stands for no stored value, a failed read or a transaction that had failed
// before. objectForKey uses the registered value in all three cases.
std::optional<Value> UserDefaults::readInTransaction(const String& key, const std::string& stored)
{
    if (m_transactionStatus != Status::Ok)
        return std::nullopt;
    // The transaction has seen every commit made before it: a value read at the same version is current.
    uint64_t version = m_transactionVersion;
    auto kept = m_keptReads.find(stored);
    if (kept != m_keptReads.end() && kept->second.version == version)
        return kept->second.value;
    std::optional<std::string> bytes;
    if (!perform(Access::Read, "read", key, [&](SuiteDatabase& database) { return database.read(stored, bytes); }))
        return std::nullopt;
    // Stays empty for a key without a row and is kept like that, so the next transaction at this
    // version knows of the absence without a query.
    std::optional<Value> value;
    if (bytes)
        value = decodeStored(key, *bytes);
    // Only the few options that transactions read are kept.
    constexpr size_t keptLimit = 64;
    if (m_keptReads.size() >= keptLimit)
        m_keptReads.clear();
    m_keptReads.insert_or_assign(stored, KeptRead { version, value });
    return value;
}

Value UserDefaults::objectForKey(const String& key)
{
    std::string stored;
    // A refused key reads as nil without a log line, and the registered values are not asked
    // either.
    if (!storedKey(key, stored))
        return Value();
    std::lock_guard lock(m_mutex);
    if (m_transactionDepth) {
        if (auto value = readInTransaction(key, stored))
            return *value;
        return m_registered->get(Value(key));
    }
    std::optional<std::string> bytes;
    // The result is not needed: perform has logged any failure, and whether bytes was filled
    // decides between the stored and the registered value.
    perform(Access::Read, "read", key, [&](SuiteDatabase& database) { return database.read(stored, bytes); });
    if (bytes)
        return decodeStored(key, *bytes);
    return m_registered->get(Value(key));
}

String UserDefaults::stringForKey(const String& key)
{
    Value value = objectForKey(key);
    if (value.isString())
        return value.string();
    if (value.isNumber())
        return value.description();
    return String();
}

RefPtr<Array> UserDefaults::arrayForKey(const String& key)
{
    return objectForKey(key).asRef<Array>();
}

RefPtr<Dictionary> UserDefaults::dictionaryForKey(const String& key)
{
    return objectForKey(key).asRef<Dictionary>();
}

RefPtr<Data> UserDefaults::dataForKey(const String& key)
{
    return objectForKey(key).asRef<Data>();
}

int64_t UserDefaults::integerForKey(const String& key)
{
    Value value = objectForKey(key);
    // An answer of 0 does not tell an absent key from a stored 0; objectForKey does.
    return value.isNumber() || value.isString() ? value.longLongValue() : 0;
}

bool UserDefaults::boolForKey(const String& key)
{
    Value value = objectForKey(key);
    return value.isNumber() || value.isString() ? value.boolValue() : false;
}

double UserDefaults::doubleForKey(const String& key)
{
    Value value = objectForKey(key);
    return value.isNumber() || value.isString() ? value.doubleValue() : 0;
}

float UserDefaults::floatForKey(const String& key)
{
    Value value = objectForKey(key);
    return value.isNumber() || value.isString() ? value.floatValue() : 0;
}

bool UserDefaults::setObject(const Value& value, const String& key)
{
    return writeObject(value, key) != WriteResult::Failed;
}

UserDefaults::WriteResult UserDefaults::writeObject(const Value& value, const String& key)
{
    // A successful removal counts as Changed even when the key had no value, since perform does
    // not report whether a row was there.
    if (value.isNil())
        return removeObjectForKey(key) ? WriteResult::Changed : WriteResult::Failed;
    std::string stored;
    if (!storedKey(key, stored)) {
        Log::write("Invalid key \"%@\" for defaults suite \"%@\"", { key, m_name });
        return WriteResult::Failed;
    }
    // Encoding comes before the file is touched, so a refused value leaves the stored one as it
    // was.
    auto encoded = DefaultsEncoding::encode(value);
    if (!encoded) {
        Log::write("Attempt to insert non-property list object %@ for key %@", { value, key });
        return WriteResult::Failed;
    }
    return writeEncoded(key, stored, *encoded);
}

UserDefaults::WriteResult UserDefaults::writeData(std::string_view bytes, const String& key)
{
    std::string stored;
    if (!storedKey(key, stored)) {
        Log::write("Invalid key \"%@\" for defaults suite \"%@\"", { key, m_name });
        return WriteResult::Failed;
    }
    return writeEncoded(key, stored, DefaultsEncoding::encodeData(bytes));
}

UserDefaults::WriteResult UserDefaults::writeEncoded(const String& key, const std::string& stored, const std::string& encoded)
{
    std::lock_guard lock(m_mutex);
    // A value that transactions read and write (a run's usage records) is kept as written: the next
    // transaction reads it without the file while no other connection changed the file.
    auto kept = m_keptReads.find(stored);
    // Only a key that is already kept stays kept, so keys which transactions write but do not read
    // cannot fill the map.
    bool keepWritten = m_transactionDepth && kept != m_keptReads.end();
    if (!keepWritten && kept != m_keptReads.end())
        m_keptReads.erase(kept);
    bool changed = false;
    // Only a change leaves something to synchronize.
    if (!perform(Access::Use, "write", key, [&](SuiteDatabase& database) { return database.write(stored, encoded, &changed); })) {
        // After a failure the kept value may no longer match the row, so the next read has to go
        // to the file.
        m_keptReads.erase(stored);
        return WriteResult::Failed;
    }
    // Decoded from the stored form and not taken from the caller, so it equals what reading the
    // row would give. It carries the version of the transaction's start until performTransaction
    // moves it to the committed one or drops it.
    if (keepWritten)
        m_keptReads.insert_or_assign(stored, KeptRead { m_transactionVersion, decodeStored(key, encoded) });
    if (changed && !m_transactionDepth)
        m_unsynchronized = true;
    return changed ? WriteResult::Changed : WriteResult::Unchanged;
}

bool UserDefaults::setBool(bool value, const String& key)
{
    return setObject(Value(value), key);
}

bool UserDefaults::setInteger(int64_t value, const String& key)
{
    return setObject(Value(value), key);
}

bool UserDefaults::setDouble(double value, const String& key)
{
    return setObject(Value(value), key);
}

bool UserDefaults::setFloat(float value, const String& key)
{
    return setObject(Value(value), key);
}

bool UserDefaults::removeObjectForKey(const String& key)
{
    std::string stored;
    if (!storedKey(key, stored)) {
        Log::write("Invalid key \"%@\" for defaults suite \"%@\"", { key, m_name });
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_keptReads.erase(stored);
    return perform(Access::Remove, "remove", key, [&](SuiteDatabase& database) { return database.remove(stored); });
}

void UserDefaults::registerDefaults(const Dictionary& defaults)
{
    std::lock_guard lock(m_mutex);
    for (const auto& [key, value] : defaults) {
        // A key that is not text and a value that cannot be encoded both leave this empty. Such an
        // entry is logged and skipped, and the rest are still registered.
        auto encoded = key.isString() ? DefaultsEncoding::encode(value) : std::nullopt;
        if (!encoded) {
            Log::write("Attempt to register non-property list object %@ for key %@", { value, key });
            continue;
        }
        // A decoded copy: later changes to the caller's containers must not reach the fallback.
        m_registered->set(key, DefaultsEncoding::decode(*encoded));
    }
}

RefPtr<Dictionary> UserDefaults::dictionaryRepresentation()
{
    std::lock_guard lock(m_mutex);
    std::vector<std::pair<std::string, std::string>> entries;
    perform(Access::Read, "list", String(), [&](SuiteDatabase& database) { return database.readAll(entries); });
    auto result = Dictionary::create(false);
    for (const auto& [key, bytes] : entries) {
        String name(key);
        result->set(Value(name), decodeStored(name, bytes));
    }
    // Registered values only fill gaps, which gives the same precedence as objectForKey.
    for (const auto& [key, value] : *m_registered) {
        if (!result->contains(key))
            result->set(key, value);
    }
    return result;
}

std::vector<String> UserDefaults::allKeys()
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> keys;
    perform(Access::Read, "list", String(), [&](SuiteDatabase& database) { return database.readKeys(keys); });
    std::vector<String> result;
    result.reserve(keys.size() + m_registered->count());
    for (const auto& key : keys)
        result.emplace_back(key);
    // Stored a, b and registered b, c give a, b, c. The map spares a scan of the list for each
    // registered key, and string() can be used because registerDefaults takes text keys only.
    if (!m_registered->isEmpty()) {
        std::unordered_map<String, bool> seen;
        for (const auto& key : result)
            seen.emplace(key, true);
        for (const auto& [key, value] : *m_registered) {
            if (!seen.count(key.string()))
                result.push_back(key.string());
        }
    }
    return result;
}

bool UserDefaults::synchronize()
{
    std::lock_guard lock(m_mutex);
    // Inside a transaction this does nothing; the commit sets the flag, so a call made afterwards
    // does the work.
    if (m_transactionDepth || !m_unsynchronized)
        return true;
    // Asked for as a read, so that a suite without a file does not get one. On failure the flag
    // stays set and the next call tries again.
    if (!perform(Access::Read, "synchronize", String(), [](SuiteDatabase& database) { return database.synchronize(); }))
        return false;
    m_unsynchronized = false;
    return true;
}

bool UserDefaults::copyTo(const String& path)
{
    std::lock_guard lock(m_mutex);
    std::string target = path.utf8();
    return !m_transactionDepth
        && perform(Access::Use, "copy", String(), [&](SuiteDatabase& database) { return database.copyTo(target); });
}

bool UserDefaults::replaceWithCopy(const String& path)
{
    std::lock_guard lock(m_mutex);
    std::string source = path.utf8();
    // Every kept value may differ after the replacement. Clearing them when the call is then
    // refused costs only a few reads.
    m_keptReads.clear();
    return !m_transactionDepth && perform(Access::Write, "replace", String(), [&](SuiteDatabase& database) {
        return database.replaceWithCopy(source);
    });
}

bool UserDefaults::performTransaction(const std::function<void()>& body)
{
    std::lock_guard lock(m_mutex);
    // A nested call has no rollback point of its own. If the outer body catches an exception from
    // it, the inner writes stay in the transaction, and true here means only that nothing has
    // failed so far.
    if (m_transactionDepth) {
        ++m_transactionDepth;
        try {
            body();
        } catch (...) {
            --m_transactionDepth;
            throw;
        }
        --m_transactionDepth;
        return m_transactionStatus == Status::Ok;
    }

    SuiteDatabase& database = *m_database;
    Status status = Status::Failed;
    // Nothing has been written yet, so after damage the start can simply be repeated on the fresh
    // file.
    for (int attempt = 0; attempt < 2; ++attempt) {
        status = database.ensureCurrent(true) == SuiteDatabase::Presence::Open ? database.begin() : Status::Failed;
        if (status != Status::Damaged || attempt)
            break;
        database.recoverFromDamage();
    }
    if (status != Status::Ok) {
        logFailure("begin a transaction in", String());
        return false;
    }

    m_transactionDepth = 1;
    m_transactionStatus = Status::Ok;
    uint64_t begun = database.contentVersion();
    m_transactionVersion = begun;
    try {
        body();
    } catch (...) {
        m_transactionDepth = 0;
        database.rollback();
        m_keptReads.clear();
        throw;
    }
    m_transactionDepth = 0;
    status = m_transactionStatus == Status::Ok ? database.commit() : m_transactionStatus;
    if (status != Status::Ok) {
        // A value read after a write of this transaction was never stored.
        m_keptReads.clear();
        database.rollback();
        // A failed operation was logged by perform already; only a failure of the commit itself is
        // still unreported.
        if (m_transactionStatus == Status::Ok)
            logFailure("commit a transaction in", String());
        // Recovery waits until the rollback has ended the transaction. The body is not run again,
        // as that would repeat whatever it did outside the suite.
        if (status == Status::Damaged)
            database.recoverFromDamage();
        return false;
    }
    // The values read in this transaction (those it wrote were dropped or read back since) are what
    // it committed; only the commit itself changed the version since.
    uint64_t committed = database.contentVersion();
    // With begun 7 and committed 8, entries at 7 move to 8 and serve the next transaction if it
    // starts at 8. An entry still at 5 stays there and is read again when needed.
    for (auto& [key, kept] : m_keptReads) {
        if (kept.version == begun)
            kept.version = committed;
    }
    // Set even when the body wrote nothing, because changes are not tracked inside a transaction.
    m_unsynchronized = true;
    return true;
}

} // namespace Orvex
