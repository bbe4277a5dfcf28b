// Preloaded by the start-up test: it stands in for SQLite's open call, writes the name of each file
// opened to the file $ORVEX_INTERPOSER_FILE names and passes the call on, so that the test sees whether
// a preloaded library still comes before the host library's own dependencies.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

typedef struct sqlite3 sqlite3;
typedef int (*OpenFunction)(const char*, sqlite3**, int, const char*);

int sqlite3_open_v2(const char* name, sqlite3** database, int flags, const char* vfs)
{
    OpenFunction next = (OpenFunction)dlsym(RTLD_NEXT, "sqlite3_open_v2");
    const char* path = getenv("ORVEX_INTERPOSER_FILE");
    FILE* out = path && *path ? fopen(path, "ae") : NULL;
    if (out) {
        fprintf(out, "%s\n", name ? name : "");
        fclose(out);
    }
    return next ? next(name, database, flags, vfs) : 1;
}
