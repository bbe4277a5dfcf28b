#pragma once

#include "defaults/SuiteDatabase.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Value.h"
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Orvex {

// The platform's user defaults ("NSUserDefaults"): property-list values under text keys.
//
// The standard defaults belong to one executable; an app-group suite ("group.61lanterns.orvex.<area>")
// is shared by every executable of the user. Each is a SQLite file under the data root (see Paths).
// Every read goes to the file, so a write of another process is seen at once; every write is its own
// transaction, committed before the call returns. Values registered with registerDefaults are
// fallbacks kept in memory, never stored.
//
// Thread-safe: several threads may use one object at once.
class UserDefaults final : public Object {
    ORVEX_OBJECT(UserDefaults, Object)
public:
    // The running executable's own defaults.
    static RefPtr<UserDefaults> standardUserDefaults();
    // The suite of that name, one object per suite and data root while anyone holds it. Null for a
    // name that cannot name a file (empty, ".", "..", or holding a "/").
    static RefPtr<UserDefaults> suite(const String& name);

    UserDefaults(String name, String databasePath);
    ~UserDefaults() override;

    // The suite's name, or the executable's name for the standard defaults.
    const String& name() const { return m_name; }
    const String& databasePath() const { return m_databasePath; }

    // The stored value, else the registered one, else nil.
    Value objectForKey(const String& key);
    // A text, or a number's description; nil otherwise.
    String stringForKey(const String& key);
    RefPtr<Array> arrayForKey(const String& key);
    RefPtr<Dictionary> dictionaryForKey(const String& key);
    RefPtr<Data> dataForKey(const String& key);
    // Numbers convert; a text is read as the platform reads it ("12", "YES"); anything else is 0 / NO.
    int64_t integerForKey(const String& key);
    bool boolForKey(const String& key);
    double doubleForKey(const String& key);
    float floatForKey(const String& key);

    // Stores a copy of the value; nil removes the key. A value that is not a property list is refused
    // with a log line. Each answers whether the change was stored.
    bool setObject(const Value&, const String& key);
    // The same, for writers that act on a real change only: the value a key already holds is left as it
    // is, so nothing is written or synced for it.
    enum class WriteResult { Failed, Unchanged, Changed };
    WriteResult writeObject(const Value&, const String& key);
    // Stores a data value holding these bytes, as writeObject does, without making the value.
    WriteResult writeData(std::string_view bytes, const String& key);
    bool setBool(bool, const String& key);
    bool setInteger(int64_t, const String& key);
    bool setDouble(double, const String& key);
    bool setFloat(float, const String& key);
    bool removeObjectForKey(const String& key);

    // Adds fallbacks for keys that have no stored value (the registration domain), replacing earlier
    // registrations of the same keys.
    void registerDefaults(const Dictionary&);

    // Every stored value (in the order the keys were first stored) and the registered values of keys
    // that have none.
    RefPtr<Dictionary> dictionaryRepresentation();
    // The keys of dictionaryRepresentation, without reading the values.
    std::vector<String> allKeys();

    // Makes the written values durable on disk now. Other processes' writes need no call: reads always
    // see them.
    bool synchronize();

    // Writes a copy of the whole suite to a new file, which replaceWithCopy can take back. Not inside
    // performTransaction.
    bool copyTo(const String& path);
    // Makes the suite hold exactly what the copy holds, in one write. Not inside performTransaction.
    bool replaceWithCopy(const String& path);

    // Runs the body under one write transaction of the suite: no other thread or process writes in
    // between, so a value read in it can be changed safely. The calls of this object inside the body
    // take part; nested calls join the outer transaction. Answers whether everything was committed; when
    // the body throws, nothing is kept and the exception goes on. A value read in a transaction is kept,
    // and a later transaction answers it without reading it again for as long as nothing changed the
    // suite's file.
    bool performTransaction(const std::function<void()>& body);

private:
    using Status = SuiteDatabase::Status;
    // What an operation needs of the suite's file. A read or a removal of a suite that has no file is
    // answered at once, nothing being stored, and makes none; a write or a use makes it. A removal and
    // a write mark the suite as written; a use marks nothing (its caller marks a change it made).
    enum class Access { Read, Remove, Write, Use };
    // Runs one operation (a single statement) on the file, its own transaction unless one is open. A
    // damaged file is moved aside and the operation tried once more on the fresh one.
    bool perform(Access, const char* action, const String& key, const std::function<Status(SuiteDatabase&)>&);
    void logFailure(const char* action, const String& key);
    Value decodeStored(const String& key, const std::string& bytes);
    // The stored value of a key (nothing when it has none), read in a transaction.
    std::optional<Value> readInTransaction(const String& key, const std::string& stored);
    WriteResult writeEncoded(const String& key, const std::string& stored, const std::string& encoded);

    String m_name;
    String m_databasePath;
    std::recursive_mutex m_mutex;
    std::unique_ptr<SuiteDatabase> m_database;
    RefPtr<Dictionary> m_registered;
    // Values read in transactions, each with the file's content version it was read at.
    struct KeptRead {
        uint64_t version;
        std::optional<Value> value;
    };
    std::unordered_map<std::string, KeptRead> m_keptReads;
    // The file's content version when the open transaction began, which stays it until the commit.
    uint64_t m_transactionVersion { 0 };
    unsigned m_transactionDepth { 0 };
    Status m_transactionStatus { Status::Ok };
    bool m_unsynchronized { false };
};

} // namespace Orvex
