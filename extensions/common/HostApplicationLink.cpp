#include "HostApplicationLink.h"

#include "net/URL.h"
#include "runtime/Log.h"
#include <filesystem>
#include <cerrno>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

extern char** environ;

using namespace Orvex;

namespace {

// Its end is collected on the side, or every link would leave a finished process behind in a long-lived
// extension.
void collect(pid_t child)
{
    std::thread([child] {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }
    }).detach();
}

} // namespace

bool openWithDesktop(const URL& url)
{
    std::string link = url.absoluteString().utf8();
    if (link.empty() || link.front() == '-')
        return false;
    char* arguments[] = { const_cast<char*>("xdg-open"), link.data(), nullptr };
    pid_t child = 0;
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, arguments, environ) != 0) {
        Log::write("Unable to hand the link to the desktop: %@", { url.absoluteString() });
        return false;
    }
    collect(child);
    return true;
}

bool openInHostApplication(const URL& url)
{
    std::error_code error;
    std::filesystem::path host = std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "orvex";
    std::string program = host.string();
    std::string link = url.absoluteString().utf8();
    char* arguments[] = { program.data(), const_cast<char*>("open"), link.data(), nullptr };
    pid_t child = 0;
    if (error || posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environ) != 0) {
        Log::write("Unable to hand the link to the host application: %@", { url.absoluteString() });
        return false;
    }
    // The host application runs as long as the link's action does, so it is not waited for here.
    collect(child);
    return true;
}
