// orvex: the command-line stand-in for the host application. The help is answered here, so that it
// maps nothing but the C library and the allocator; every other command loads the host library, and with it the
// framework, and hands it the whole command line.

#include "HostUsage.h"
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <initializer_list>
#include <link.h>
#include <limits.h>
#include <unistd.h>

namespace {

// The host library's soname; it is found where the executable's run path says (beside the framework).
constexpr const char* hostLibrary = "libOrvexHost.so";
constexpr const char* hostEntry = "orvexHostMain";

// The run path applies only when the program itself calls dlopen; a sanitizer's runtime intercepts the
// call and searches as itself. The library is then looked for where the layout puts it: bin/../lib.
void* loadHostLibrary(int flags)
{
    if (void* host = dlopen(hostLibrary, flags))
        return host;
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof path))
        return nullptr;
    path[length] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash)
        return nullptr;
    size_t room = sizeof path - static_cast<size_t>(slash + 1 - path);
    int written = std::snprintf(slash + 1, room, "../lib/%s", hostLibrary);
    if (written < 0 || static_cast<size_t>(written) >= room)
        return nullptr;
    return dlopen(path, flags);
}

// Whether the program started with nothing but itself, the C library, the allocator and the loader.
// Only then may the host library's tree bind to its own definitions first (RTLD_DEEPBIND): every
// symbol the tree shares with those objects is the same definition either way, the launcher defining
// none (it is built without copy relocations), and each lookup is spared a walk over the program's
// objects ahead of the tree's own. Anything else loaded at start (a preloaded library, a sanitizer's
// runtime) may interpose the tree's calls, which needs the program's objects searched first. The
// preloads of valgrind's tools replace functions by redirection, not by symbol, and do not count.
bool startedAlone()
{
    bool alone = true;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* result) {
            const char* path = info->dlpi_name ? info->dlpi_name : "";
            const char* slash = std::strrchr(path, '/');
            const char* name = slash ? slash + 1 : path;
            for (const char* known : { "linux-vdso.so.", "ld-linux", "libc.so.", "libmimalloc.so.", "vgpreload_" }) {
                if (std::strncmp(name, known, std::strlen(known)) == 0)
                    return 0;
            }
            // The program itself has no name here.
            if (!*path)
                return 0;
            *static_cast<bool*>(result) = false;
            return 1;
        },
        &alone);
    return alone;
}

// The tree's own first definitions of the allocator's entry points are the program's: were the
// allocator ever ordered after the C or C++ library in the tree, memory allocated through one would be
// freed through the other.
bool allocatorIsShared(void* host)
{
    for (const char* name : { "malloc", "free", "_Znwm", "_ZdlPv" }) {
        if (dlsym(host, name) != dlsym(RTLD_DEFAULT, name))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int first = argc > 1 && std::strcmp(argv[1], "--headless") == 0 ? 2 : 1;
    if (argc <= first) {
        printHostUsage(stderr);
        return 2;
    }
    if (isHostHelpCommand(argv[first])) {
        printHostUsage(stdout);
        return 0;
    }
    // Global, so that the modules the framework loads later bind to the framework's own definitions.
    // Lazy, as for a program that links its libraries: a function is bound at its first call, so a
    // command does not look up the thousands its libraries could call but it never does.
    bool deep = startedAlone();
    void* host = loadHostLibrary(RTLD_LAZY | RTLD_GLOBAL | (deep ? RTLD_DEEPBIND : 0));
    if (!host) {
        std::fprintf(stderr, "orvex: the host library cannot be loaded: %s\n", dlerror());
        return 1;
    }
    if (deep && !allocatorIsShared(host)) {
        std::fprintf(stderr, "orvex: the host library does not use the program's allocator\n");
        return 1;
    }
    using HostMain = int (*)(int, char**);
    auto entry = reinterpret_cast<HostMain>(dlsym(host, hostEntry));
    if (!entry) {
        std::fprintf(stderr, "orvex: %s has no entry %s\n", hostLibrary, hostEntry);
        return 1;
    }
    // The host library stays loaded until the process ends: its objects outlive `main`.
    return entry(argc, argv);
}
