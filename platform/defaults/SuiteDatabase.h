#pragma once

#include "runtime/String.h"
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Orvex {

// The SQLite file behind one defaults suite: a table of keys (UTF-8 text) and encoded values, in WAL
// mode so that readers in every process go on while one process writes. It does no locking of its own:
// its owner serialises the calls.
//
// A file that SQLite finds damaged is moved aside (renamed with a timestamp, its write-ahead log with
// it) and a fresh one is started, with a log line naming both. When another process has moved the
// file aside, the next call notices that the path names another file and reopens it.
//
// A suite that was never written has no file: reading it answers nothing without making one, so that a
// process that only looks into suites nobody wrote opens no database for them. The first write makes it.
//
// The log and its index stay beside the file when it is closed, rather than being removed and made
// again by every process. Closing a connection that committed makes its commits durable: it syncs the
// log alone while the log is short, and copies the log into the file (syncing both) and empties it once
// it is longer, so that the next process to open the file reads a short log back.
class SuiteDatabase {
public:
    enum class Status { Ok, Failed, Damaged };

    SuiteDatabase(String path, String name);
    ~SuiteDatabase();
    SuiteDatabase(const SuiteDatabase&) = delete;
    SuiteDatabase& operator=(const SuiteDatabase&) = delete;

    const String& path() const { return m_path; }
    // What went wrong in the last call that did not answer Ok.
    const String& lastError() const { return m_lastError; }

    enum class Presence { Open, Absent, Failed };
    // Opens the file, or reopens it when the path now names another file. A path that names no file is
    // Absent unless `create` asks for the file to be made. Call outside transactions.
    Presence ensureCurrent(bool create);
    // Moves the damaged file aside (unless another process already has) and opens a fresh one.
    void recoverFromDamage();

    Status read(const std::string& key, std::optional<std::string>& value);
    Status readAll(std::vector<std::pair<std::string, std::string>>& entries);
    Status readKeys(std::vector<std::string>& keys);
    // Writing the value a key already holds changes nothing; `changed` tells which it was.
    Status write(const std::string& key, std::string_view value, bool* changed = nullptr);
    Status remove(const std::string& key);

    // BEGIN IMMEDIATE: takes the write lock up front, so a read-modify-write sees no other writer.
    Status begin();
    Status commit();
    void rollback();
    // Makes this connection's commits durable now: syncs the log that holds them.
    Status synchronize();
    // A number that differs whenever the stored values may have changed since it was last taken, by
    // this connection, another one or another process, or the file was opened again. Current inside a
    // transaction, which has seen every commit made before it began.
    uint64_t contentVersion();

    // Writes a copy of every key and value to a new file at the path, unsynced: a scratch copy that
    // replaceWithCopy takes back. Call outside transactions. Never answers Damaged, so that a copy that
    // fails moves nothing aside.
    Status copyTo(const std::string& path);
    // Replaces every key and value with those of such a copy, in one transaction. Call outside
    // transactions; never answers Damaged.
    Status replaceWithCopy(const std::string& path);

private:
    bool open();
    bool openLocked();
    void close();
    Status configure();
    Status check(int code);
    Status step(sqlite3_stmt*);
    // The statement of that number, prepared on its first use.
    Status prepared(size_t which, sqlite3_stmt*&);
    void moveAsideLocked();
    void makeCommitsDurable();
    void syncLog();
    static int busyHandler(void* self, int attempt);
    static int logCommitted(void* self, sqlite3*, const char* database, int frames);

    String m_path;
    // The path as the file system takes it: every operation checks that the file is still the one open.
    std::string m_fileSystemPath;
    String m_name;
    String m_lastError;
    sqlite3* m_database { nullptr };
    std::vector<sqlite3_stmt*> m_statements;
    dev_t m_device { 0 };
    ino_t m_inode { 0 };
    std::chrono::steady_clock::time_point m_busySince;
    // The frames in the log after this connection's last commit, whether it committed since it opened,
    // and whether a commit of it is not synced yet.
    int m_logFrames { 0 };
    bool m_committed { false };
    bool m_logUnsynced { false };
    // Whether the log's entry in the folder is on the disk: the log was there when the file was opened,
    // or SQLite synced the folder with it.
    bool m_logEntryDurable { false };
    // The log, opened when its pages are first to be written out; and its frames when that last began.
    int m_logDescriptor { -1 };
    int m_logFramesWritingOut { 0 };
    uint32_t m_openings { 0 };
};

} // namespace Orvex
