// Preloaded into a program by the start-up test and benchmark: as the program exits, its own memory map
// (/proc/self/maps) is copied to the file $ORVEX_MAP_FILE names, so that what it loaded can be read.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((destructor)) static void recordProcessMap(void)
{
    const char* path = getenv("ORVEX_MAP_FILE");
    if (!path || !*path)
        return;
    int source = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    int target = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    char buffer[65536];
    ssize_t count;
    while (source >= 0 && target >= 0 && (count = read(source, buffer, sizeof buffer)) > 0) {
        if (write(target, buffer, (size_t)count) != count)
            break;
    }
    if (source >= 0)
        close(source);
    if (target >= 0)
        close(target);
}
