#include "defaults/SuiteDatabase.h"

#include "defaults/SQLiteLibrary.h"
#include "fs/FileSystem.h"
#include "runtime/Log.h"
#include "runtime/Value.h"
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace Orvex {

namespace {

constexpr auto busyTimeout = std::chrono::seconds(10);

// A checkpoint, made by the commit that fills the log, syncs twice and copies the log's pages: at 4,000
// pages (16 MB) rather than SQLite's 1,000, large writes (an import of 2,000 actions) pay for a quarter
// as many. The price is paid by a value rewritten at every run (a usage record): each page a commit
// appends is entered in the log's index by probing past every earlier frame of that page, about ten
// instructions a frame already in the log.
constexpr int checkpointFrames = 4000;
// A log of up to this many frames (32 KB) is left at close, synced: the next process to open the file
// reads it back, about 14,000 instructions a frame, instead of this one copying it into the file and
// syncing both, and the next writer syncing the emptied log's new header, three syncs of milliseconds.
constexpr int shortLogFrames = 8;
// The log's pages are handed to the disk every 64 pages (256 KB) as commits write them, without waiting:
// a checkpoint's sync then waits for the last few only, not for the whole log written since the last one.
constexpr int writeOutFrames = 64;

enum Statement : size_t { Get, GetAll, GetKeys, Put, Delete, Begin, Commit, Rollback, StatementCount };

constexpr const char* statementText[StatementCount] = {
    "SELECT value FROM defaults WHERE key = ?1",
    "SELECT key, value FROM defaults ORDER BY id",
    "SELECT key FROM defaults ORDER BY id",
    // An upsert keeps the row, so a key keeps its place in the listing when it is rewritten; the same
    // value again changes no page, so its commit writes and syncs nothing.
    "INSERT INTO defaults (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = excluded.value"
    " WHERE value IS NOT excluded.value",
    "DELETE FROM defaults WHERE key = ?1",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
};

// Opening, checking and moving aside happen under an exclusive lock on the folder, so that two
// processes that both find the file damaged do not move aside the fresh file the other just made.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder) : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd >= 0) {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd;
};

// Resets a statement when leaving scope: a statement left stepping would hold its read snapshot open
// and hide other processes' writes.
class StatementScope {
public:
    explicit StatementScope(sqlite3_stmt* statement) : m_statement(statement) { }
    ~StatementScope()
    {
        sqlite().reset(m_statement);
        sqlite().clear_bindings(m_statement);
    }
    StatementScope(const StatementScope&) = delete;
    StatementScope& operator=(const StatementScope&) = delete;

private:
    sqlite3_stmt* m_statement;
};

std::string columnBytes(sqlite3_stmt* statement, int column)
{
    const void* bytes = sqlite().column_blob(statement, column);
    int length = sqlite().column_bytes(statement, column);
    return bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(length)) : std::string();
}

bool isDamage(int code)
{
    int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string timestamp()
{
    std::time_t now = std::time(nullptr);
    std::tm parts {};
    gmtime_r(&now, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &parts);
    return buffer;
}

bool pathExists(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

SuiteDatabase::SuiteDatabase(String path, String name)
    : m_path(std::move(path))
    , m_fileSystemPath(m_path.utf8())
    , m_name(std::move(name))
{
}

SuiteDatabase::~SuiteDatabase()
{
    close();
}

SuiteDatabase::Presence SuiteDatabase::ensureCurrent(bool create)
{
    struct stat info { };
    bool exists = ::stat(m_fileSystemPath.c_str(), &info) == 0;
    if (m_database) {
        if (exists && info.st_dev == m_device && info.st_ino == m_inode)
            return Presence::Open;
        close();
    }
    if (!exists && !create)
        return Presence::Absent;
    return open() ? Presence::Open : Presence::Failed;
}

bool SuiteDatabase::open()
{
    std::string folder = std::filesystem::path(m_fileSystemPath).parent_path().string();
    String error;
    if (!FileSystem::createDirectory(String(folder), &error)) {
        m_lastError = error;
        return false;
    }
    FolderLock lock(folder);
    return openLocked();
}

bool SuiteDatabase::openLocked()
{
    const std::string& path = m_fileSystemPath;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A log that is there already has its entry in the folder: syncing it needs no sync of the folder.
        m_logEntryDurable = pathExists(path + "-wal");
        int code = sqlite().open_v2(
            path.c_str(), &m_database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (code != SQLITE_OK) {
            m_lastError = m_database ? String(sqlite().errmsg(m_database)) : String(sqlite().errstr(code));
            close();
            return false;
        }
        sqlite().extended_result_codes(m_database, 1);
        sqlite().busy_handler(m_database, &SuiteDatabase::busyHandler, this);
        Status status = configure();
        if (status == Status::Ok) {
            struct stat info { };
            if (::stat(path.c_str(), &info) == 0) {
                m_device = info.st_dev;
                m_inode = info.st_ino;
            }
            ++m_openings;
            return true;
        }
        close();
        if (status != Status::Damaged || attempt)
            return false;
        moveAsideLocked();
    }
    return false;
}

SuiteDatabase::Status SuiteDatabase::configure()
{
    // A file that is no database fails the first statement below; damaged pages fail the statement
    // that reads them, which every caller answers by moving the file aside. Opening checks no pages:
    // reading them all grew with the file and cost each process that opened a store of 2,000 actions
    // about 10 ms.
    //
    // NORMAL keeps every commit safe from corruption and from a crash of the process; only a power
    // loss can undo the commits made since the log was last synced: at a checkpoint (which synchronize
    // forces) and when the connection that made them closes.
    const char* setup = "PRAGMA journal_mode = WAL;"
                        "PRAGMA synchronous = NORMAL;";
    // A file that has the table is not asked to make it again.
    const char* table = "CREATE TABLE IF NOT EXISTS defaults ("
                        " id INTEGER PRIMARY KEY,"
                        " key TEXT NOT NULL UNIQUE,"
                        " value BLOB NOT NULL);";
    m_logFrames = 0;
    m_committed = false;
    m_logUnsynced = false;
    sqlite().wal_hook(m_database, &SuiteDatabase::logCommitted, this);
    Status status = check(sqlite().exec(m_database, setup, nullptr, nullptr, nullptr));
    if (status == Status::Ok
        && sqlite().table_column_metadata(m_database, "main", "defaults", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != SQLITE_OK)
        status = check(sqlite().exec(m_database, table, nullptr, nullptr, nullptr));
    if (status != Status::Ok)
        return status;
    m_logFramesWritingOut = 0;
    // The log outlives the connection; closing checkpoints only as makeCommitsDurable decides.
    int persist = 1;
    sqlite().file_control(m_database, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    sqlite().db_config(m_database, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // A file made just now holds its table in the log: copied into the file at once, it is not read
    // back from the log by every process that opens the file until some writer empties it.
    if (std::exchange(m_committed, false)) {
        sqlite().wal_checkpoint_v2(m_database, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        m_logUnsynced = false;
    }

    // Statements are prepared at first use: most processes read a suite and never write it.
    m_statements.assign(StatementCount, nullptr);
    return Status::Ok;
}

SuiteDatabase::Status SuiteDatabase::prepared(size_t which, sqlite3_stmt*& statement)
{
    statement = nullptr;
    if (!m_database) {
        m_lastError = "the suite's file could not be opened";
        return Status::Failed;
    }
    if (!m_statements[which]) {
        Status status = check(sqlite().prepare_v3(
            m_database, statementText[which], -1, SQLITE_PREPARE_PERSISTENT, &m_statements[which], nullptr));
        if (status != Status::Ok)
            return status;
    }
    statement = m_statements[which];
    return Status::Ok;
}

int SuiteDatabase::logCommitted(void* context, sqlite3* database, const char* name, int frames)
{
    auto* self = static_cast<SuiteDatabase*>(context);
    self->m_logFrames = frames;
    self->m_committed = true;
    self->m_logUnsynced = true;
    if (frames < self->m_logFramesWritingOut)
        self->m_logFramesWritingOut = 0;
    if (frames - self->m_logFramesWritingOut >= writeOutFrames) {
        // SQLite holds no locks on the log, so a descriptor of its own is closed without releasing any.
        if (self->m_logDescriptor < 0)
            self->m_logDescriptor = ::open((self->m_fileSystemPath + "-wal").c_str(), O_RDONLY | O_CLOEXEC);
        if (self->m_logDescriptor >= 0)
            ::sync_file_range(self->m_logDescriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
        self->m_logFramesWritingOut = frames;
    }
    // What SQLite's own hook does at the automatic checkpoint's size, which this hook replaces.
    if (frames >= checkpointFrames)
        sqlite().wal_checkpoint_v2(database, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

// As durable as a checkpoint at close would make them, which SQLite makes by default: a long log is
// copied into the file and emptied, without waiting for other processes' readers (when one is in the
// way the log is synced instead, and a later close empties it); a short one is only synced.
void SuiteDatabase::makeCommitsDurable()
{
    if (!m_database || !m_committed)
        return;
    m_committed = false;
    if (m_logFrames > shortLogFrames) {
        sqlite().busy_handler(m_database, nullptr, nullptr);
        if (sqlite().wal_checkpoint_v2(m_database, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK) {
            m_logUnsynced = false;
            return;
        }
    }
    syncLog();
}

// A commit is durable once the log that holds it is on the disk. SQLite's own sync of the log also
// syncs the folder, the first time for each connection, in case the log is new; a log that was there
// when the connection opened is synced through a descriptor of its own, without the folder.
void SuiteDatabase::syncLog()
{
    if (!m_database || !m_logUnsynced)
        return;
    m_logUnsynced = false;
    if (m_logEntryDurable) {
        if (m_logDescriptor < 0)
            m_logDescriptor = ::open((m_fileSystemPath + "-wal").c_str(), O_RDONLY | O_CLOEXEC);
        if (m_logDescriptor >= 0 && ::fdatasync(m_logDescriptor) == 0)
            return;
    }
    sqlite3_file* log = nullptr;
    if (sqlite().file_control(m_database, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK && log && log->pMethods
        && log->pMethods->xSync(log, SQLITE_SYNC_NORMAL) == SQLITE_OK)
        m_logEntryDurable = true;
}

void SuiteDatabase::close()
{
    for (sqlite3_stmt* statement : m_statements)
        sqlite().finalize(statement);
    m_statements.clear();
    makeCommitsDurable();
    if (m_database)
        sqlite().close_v2(m_database);
    m_database = nullptr;
    if (m_logDescriptor >= 0)
        ::close(m_logDescriptor);
    m_logDescriptor = -1;
    m_device = 0;
    m_inode = 0;
}

void SuiteDatabase::recoverFromDamage()
{
    const std::string& path = m_fileSystemPath;
    dev_t device = m_device;
    ino_t inode = m_inode;
    close();
    std::string folder = std::filesystem::path(path).parent_path().string();
    FolderLock lock(folder);
    struct stat info { };
    // Another process may have moved it aside already and started a fresh file at the path.
    if (::stat(path.c_str(), &info) == 0 && info.st_dev == device && info.st_ino == inode)
        moveAsideLocked();
    openLocked();
}

void SuiteDatabase::moveAsideLocked()
{
    const std::string& path = m_fileSystemPath;
    std::string aside = path + ".damaged-" + timestamp();
    for (int suffix = 1; pathExists(aside); ++suffix)
        aside = path + ".damaged-" + timestamp() + "-" + std::to_string(suffix);
    String reason = m_lastError;
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        Log::write("Defaults suite \"%@\" is damaged (%@) and could not be moved aside: %s",
            { m_name, reason, String(std::strerror(errno)) });
        return;
    }
    // The log and the journal belong to the damaged file; a fresh file must not pick them up. The
    // shared-memory index is rebuilt from the log, so it can go.
    for (const char* companion : { "-wal", "-journal" }) {
        if (pathExists(path + companion))
            ::rename((path + companion).c_str(), (aside + companion).c_str());
    }
    ::unlink((path + "-shm").c_str());
    Log::write("Defaults suite \"%@\" is damaged (%@); moved it aside to \"%s\" and started a fresh suite",
        { m_name, reason, String(aside) });
}

SuiteDatabase::Status SuiteDatabase::check(int code)
{
    if (code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW)
        return Status::Ok;
    m_lastError = m_database ? String(sqlite().errmsg(m_database)) : String(sqlite().errstr(code));
    if (m_lastError.isEmpty())
        m_lastError = String(sqlite().errstr(code));
    return isDamage(code) ? Status::Damaged : Status::Failed;
}

SuiteDatabase::Status SuiteDatabase::step(sqlite3_stmt* statement)
{
    StatementScope scope(statement);
    return check(sqlite().step(statement));
}

SuiteDatabase::Status SuiteDatabase::read(const std::string& key, std::optional<std::string>& value)
{
    value.reset();
    sqlite3_stmt* statement = nullptr;
    if (Status status = prepared(Get, statement); status != Status::Ok)
        return status;
    StatementScope scope(statement);
    sqlite().bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    int code = sqlite().step(statement);
    if (code == SQLITE_ROW)
        value = columnBytes(statement, 0);
    return check(code);
}

SuiteDatabase::Status SuiteDatabase::readAll(std::vector<std::pair<std::string, std::string>>& entries)
{
    entries.clear();
    sqlite3_stmt* statement = nullptr;
    if (Status status = prepared(GetAll, statement); status != Status::Ok)
        return status;
    StatementScope scope(statement);
    int code;
    while ((code = sqlite().step(statement)) == SQLITE_ROW)
        entries.emplace_back(columnBytes(statement, 0), columnBytes(statement, 1));
    return check(code);
}

SuiteDatabase::Status SuiteDatabase::readKeys(std::vector<std::string>& keys)
{
    keys.clear();
    sqlite3_stmt* statement = nullptr;
    if (Status status = prepared(GetKeys, statement); status != Status::Ok)
        return status;
    StatementScope scope(statement);
    int code;
    while ((code = sqlite().step(statement)) == SQLITE_ROW)
        keys.emplace_back(columnBytes(statement, 0));
    return check(code);
}

SuiteDatabase::Status SuiteDatabase::write(const std::string& key, std::string_view value, bool* changed)
{
    sqlite3_stmt* statement = nullptr;
    if (Status status = prepared(Put, statement); status != Status::Ok)
        return status;
    sqlite().bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite().bind_blob(statement, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    Status status = step(statement);
    if (changed)
        *changed = status == Status::Ok && sqlite().changes(m_database) > 0;
    return status;
}

SuiteDatabase::Status SuiteDatabase::remove(const std::string& key)
{
    sqlite3_stmt* statement = nullptr;
    if (Status status = prepared(Delete, statement); status != Status::Ok)
        return status;
    sqlite().bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    return step(statement);
}

SuiteDatabase::Status SuiteDatabase::begin()
{
    sqlite3_stmt* statement = nullptr;
    if (Status status = prepared(Begin, statement); status != Status::Ok)
        return status;
    return step(statement);
}

SuiteDatabase::Status SuiteDatabase::commit()
{
    sqlite3_stmt* statement = nullptr;
    Status status = prepared(Commit, statement);
    if (status == Status::Ok)
        status = step(statement);
    if (status != Status::Ok)
        rollback();
    return status;
}

void SuiteDatabase::rollback()
{
    if (m_database && !sqlite().get_autocommit(m_database))
        sqlite().exec(m_database, "ROLLBACK", nullptr, nullptr, nullptr);
}

SuiteDatabase::Status SuiteDatabase::synchronize()
{
    if (!m_database) {
        m_lastError = "the suite's file could not be opened";
        return Status::Failed;
    }
    // Copying the log into the file would sync twice more, and a process that opens the file later
    // reads the log back all the same: the close that leaves a long log empties it.
    syncLog();
    return Status::Ok;
}

uint64_t SuiteDatabase::contentVersion()
{
    // SQLite's count of the changes it saw to the file, from this connection or any other: the same
    // count by which it keeps its cache of pages between transactions.
    unsigned int changes = 0;
    if (m_database)
        sqlite().file_control(m_database, "main", SQLITE_FCNTL_DATA_VERSION, &changes);
    return uint64_t(m_openings) << 32 | changes;
}

SuiteDatabase::Status SuiteDatabase::copyTo(const std::string& path)
{
    if (!m_database) {
        m_lastError = "the suite's file could not be opened";
        return Status::Failed;
    }
    sqlite3* copy = nullptr;
    Status status = Status::Failed;
    int code = sqlite().open_v2(
        path.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code == SQLITE_OK)
        code = sqlite().exec(copy, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    // The pages are copied as they are: far cheaper than reading and writing every value.
    sqlite3_backup* backup = code == SQLITE_OK ? sqlite().backup_init(copy, "main", m_database, "main") : nullptr;
    if (backup) {
        code = sqlite().backup_step(backup, -1);
        int finished = sqlite().backup_finish(backup);
        if (code == SQLITE_DONE && finished == SQLITE_OK)
            status = Status::Ok;
        else
            m_lastError = String(sqlite().errstr(code == SQLITE_DONE ? finished : code));
    } else {
        m_lastError = copy ? String(sqlite().errmsg(copy)) : String(sqlite().errstr(code));
    }
    sqlite().close_v2(copy);
    return status;
}

SuiteDatabase::Status SuiteDatabase::replaceWithCopy(const std::string& path)
{
    if (!m_database) {
        m_lastError = "the suite's file could not be opened";
        return Status::Failed;
    }
    // Attaching a missing file would make an empty one.
    if (!pathExists(path)) {
        m_lastError = "the copy is missing";
        return Status::Failed;
    }
    sqlite3_stmt* attach = nullptr;
    Status status = check(sqlite().prepare_v2(m_database, "ATTACH DATABASE ?1 AS saved", -1, &attach, nullptr));
    if (status == Status::Ok) {
        sqlite().bind_text(attach, 1, path.c_str(), static_cast<int>(path.size()), SQLITE_STATIC);
        status = check(sqlite().step(attach));
    }
    sqlite().finalize(attach);
    if (status == Status::Ok) {
        status = begin();
        if (status == Status::Ok) {
            status = check(sqlite().exec(m_database,
                "DELETE FROM main.defaults;"
                "INSERT INTO main.defaults (id, key, value) SELECT id, key, value FROM saved.defaults;",
                nullptr, nullptr, nullptr));
            if (status == Status::Ok)
                status = commit();
            else
                rollback();
        }
        sqlite().exec(m_database, "DETACH DATABASE saved", nullptr, nullptr, nullptr);
    }
    // A damaged copy must not get the suite's own file moved aside.
    return status == Status::Damaged ? Status::Failed : status;
}

int SuiteDatabase::busyHandler(void* context, int attempt)
{
    // SQLite's own busy timeout sleeps at least a millisecond, which makes writers of several
    // processes take turns slowly; short, growing pauses keep them moving.
    auto* self = static_cast<SuiteDatabase*>(context);
    auto now = std::chrono::steady_clock::now();
    if (!attempt)
        self->m_busySince = now;
    if (now - self->m_busySince > busyTimeout)
        return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(std::min(20 << std::min(attempt, 8), 5000)));
    return 1;
}

} // namespace Orvex
