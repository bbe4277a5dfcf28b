#pragma once

#include <sqlite3.h>

namespace Orvex {

// The SQLite calls of the defaults suites and the photo library's index. SQLite is linked into the
// platform layer from its static library, its symbols hidden in the framework: a linked or opened
// libsqlite3.so would cost every start of every program its symbol lookups (over a thousand slots bound
// at load), while hidden code costs only its relative relocations. Code outside the framework that opens
// the same files (the tests) reaches SQLite through this table: a second copy of SQLite in the process
// would not know the first's locks, which the kernel holds per process and file, and could corrupt them.
#define ORVEX_FOR_EACH_SQLITE_FUNCTION(macro)                                                           \
    macro(backup_finish) macro(backup_init) macro(backup_step) macro(bind_blob) macro(bind_double)      \
    macro(bind_int64) macro(bind_null) macro(bind_text) macro(busy_handler) macro(busy_timeout)         \
    macro(changes) macro(clear_bindings) macro(close_v2) macro(column_blob) macro(column_bytes)         \
    macro(column_double) macro(column_int64) macro(column_text) macro(db_config) macro(errmsg)          \
    macro(errstr) macro(exec) macro(extended_result_codes) macro(file_control) macro(finalize)          \
    macro(get_autocommit) macro(open_v2) macro(prepare_v2) macro(prepare_v3) macro(reset)               \
    macro(step) macro(table_column_metadata) macro(wal_checkpoint_v2) macro(wal_hook)

struct SQLiteLibrary {
#define ORVEX_SQLITE_FUNCTION_MEMBER(name) decltype(&::sqlite3_##name) name;
    ORVEX_FOR_EACH_SQLITE_FUNCTION(ORVEX_SQLITE_FUNCTION_MEMBER)
#undef ORVEX_SQLITE_FUNCTION_MEMBER

    static const SQLiteLibrary& shared();
};

inline const SQLiteLibrary& sqlite()
{
    return SQLiteLibrary::shared();
}

} // namespace Orvex
