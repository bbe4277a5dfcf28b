/*
 * Runs the compose sheet as a child process and turns its end into a Result. The attachment kinds
 * travel as command-line arguments, the typed text comes back through a pipe on the child's
 * standard output, and the exit status tells whether that text counts as a post. The calling
 * thread is blocked from the spawn until the child has been reaped.
 */
#include "ShareSheet.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace Orvex;

namespace {

// The sheet program's exit statuses.
constexpr int postedStatus = 0;
constexpr int cancelledStatus = 1;

std::string sheetProgram()
{
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : (program.parent_path() / "orvex-share-sheet").string();
}

} // namespace

bool ShareSheet::displayReachable()
{
    // A variable that is set but empty counts as missing.
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY" }) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

ShareSheet::Result ShareSheet::show(const std::vector<String>& kinds)
{
    std::string program = sheetProgram();
    // These strings own the bytes that the argument pointers refer to, so all of them are added
    // before a pointer is taken: growing the vector later could move them.
    std::vector<std::string> words;
    for (const String& kind : kinds)
        words.push_back(kind.utf8());
    std::vector<char*> arguments { program.data() };
    for (std::string& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);

    int pipe[2];
    // An empty program path is caught first, so no pipe is left open on that return. Both ends
    // close on exec; only the duplicate made as the child's standard output stays open there.
    if (program.empty() || ::pipe2(pipe, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    pid_t child = 0;
    int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments.data(), environ);
    // The write end is closed here too, since the read loop would never see the end of the output
    // while this process still held it.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (spawned != 0) {
        ::close(pipe[0]);
        std::fprintf(stderr, "orvex-share: the sheet cannot be started: %s\n", std::strerror(spawned));
        return {};
    }
    std::string text;
    char buffer[4096];
    // The output is drained before the wait, because a child blocked on a full pipe would never
    // exit. An interrupted read is tried again.
    for (;;) {
        ssize_t count = ::read(pipe[0], buffer, sizeof buffer);
        if (count > 0)
            text.append(buffer, static_cast<size_t>(count));
        else if (count == 0 || errno != EINTR)
            break;
    }
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return { Outcome::Cancelled, {} };
    }
    // For example, status 0 is a post, 1 a cancel, and 2 or 127 means the sheet was unavailable; a
    // child killed by a signal counts as cancelled.
    if (WIFEXITED(status) && WEXITSTATUS(status) == postedStatus)
        return { Outcome::Posted, String::fromUTF8(text) };
    if (WIFEXITED(status) && WEXITSTATUS(status) != cancelledStatus)
        return {};
    if (!WIFEXITED(status))
        std::fputs("orvex-share: the sheet ended without a post\n", stderr);
    return { Outcome::Cancelled, {} };
}
