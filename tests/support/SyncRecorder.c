// Preloaded into a program by the share inbox's tests: each fsync (with the path of what it flushed)
// and each renameat2 the program makes is appended as a line to the file $ORVEX_SYNC_FILE names, in the
// order the calls return: "fsync PATH", "rename FROM TO".
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void record(const char* line)
{
    const char* path = getenv("ORVEX_SYNC_FILE");
    if (!path || !*path)
        return;
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // One write a line, so that lines of threads that flush at once never mix.
    ssize_t ignored = write(fd, line, strlen(line));
    (void)ignored;
    close(fd);
}

int fsync(int fd)
{
    static int (*next)(int);
    if (!next)
        next = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    int result = next(fd);
    char link[64], target[PATH_MAX] = "", line[PATH_MAX + 16];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, target, sizeof target - 1);
    target[length > 0 ? length : 0] = '\0';
    snprintf(line, sizeof line, "fsync %s\n", target);
    record(line);
    return result;
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    static int (*next)(int, const char*, int, const char*, unsigned);
    if (!next)
        next = (int (*)(int, const char*, int, const char*, unsigned))dlsym(RTLD_NEXT, "renameat2");
    int result = next(fromFolder, from, toFolder, to, flags);
    if (result == 0) {
        char line[2 * PATH_MAX + 16];
        snprintf(line, sizeof line, "rename %s %s\n", from, to);
        record(line);
    }
    return result;
}
