// Preloaded by the start-up test: it stands in for the C library's open call, which SQLite opens its
// files with, writes the name of each file opened to the file $ORVEX_INTERPOSER_FILE names and passes
// the call on, so that the test sees whether a preloaded library still comes before the host library's
// own dependencies.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

typedef int (*OpenFunction)(const char*, int, ...);

int open64(const char* name, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    OpenFunction next = (OpenFunction)dlsym(RTLD_NEXT, "open64");
    const char* path = getenv("ORVEX_INTERPOSER_FILE");
    // The C library's own streams open their files without this call, so the line below cannot recurse.
    FILE* out = path && *path ? fopen(path, "ae") : NULL;
    if (out) {
        fprintf(out, "%s\n", name ? name : "");
        fclose(out);
    }
    return next ? next(name, flags, mode) : -1;
}
