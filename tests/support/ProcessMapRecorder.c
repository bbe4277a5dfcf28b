// Preloaded into a program by the start-up test and benchmark: as the program exits, the shared
// libraries of its own memory map (/proc/self/maps) are written to the file $ORVEX_MAP_FILE names, one
// path a line, each once.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

__attribute__((destructor)) static void recordMappedLibraries(void)
{
    const char* path = getenv("ORVEX_MAP_FILE");
    if (!path || !*path)
        return;
    FILE* map = fopen("/proc/self/maps", "re");
    FILE* out = fopen(path, "we");
    static char seen[256][512];
    size_t count = 0;
    char line[1024];
    while (map && out && fgets(line, sizeof line, map)) {
        char* file = strchr(line, '/');
        if (!file || !strstr(file, ".so"))
            continue;
        file[strcspn(file, "\n")] = '\0';
        size_t known = 0;
        while (known < count && strcmp(seen[known], file) != 0)
            ++known;
        if (known < count)
            continue;
        if (count < sizeof seen / sizeof seen[0])
            snprintf(seen[count++], sizeof seen[0], "%s", file);
        fprintf(out, "%s\n", file);
    }
    if (map)
        fclose(map);
    if (out)
        fclose(out);
}
