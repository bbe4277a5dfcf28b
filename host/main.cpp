// orvex: the command-line stand-in for the host application. The help is answered here, so that it
// maps nothing but the C library and the allocator; every other command loads the host library, and with it the
// framework, and hands it the whole command line.

#include "HostUsage.h"
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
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
    void* host = loadHostLibrary(RTLD_LAZY | RTLD_GLOBAL);
    if (!host) {
        std::fprintf(stderr, "orvex: the host library cannot be loaded: %s\n", dlerror());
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
