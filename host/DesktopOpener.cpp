/*
 * Opens links by running the desktop's own programs as child processes. findOnPath locates a
 * program, and run executes it and collects its exit status and output; open judges by the status,
 * hasHandler by the output as well. Nothing is cached between calls, and a started program is
 * waited for, so the caller blocks until it ends.
 */
#include "DesktopOpener.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Orvex;

namespace {

std::optional<std::string> findOnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return std::nullopt;
    std::string folders = path;
    size_t start = 0;
    // The bound includes the length itself, so "/bin:" yields "/bin" and then an empty piece.
    // Empty pieces are skipped, not taken as the current folder.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!folder.empty()) {
            std::string candidate = folder + "/" + program;
            // A folder can carry the execute permission too, so access alone would accept a folder
            // with the program's name.
            if (access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate))
                return candidate;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return std::nullopt;
}

struct Run {
    // Stays -1 when the pipe or the child could not be made, and is -1 when a signal ended the
    // child; a failed exec gives 127.
    int status { -1 };
    std::string output;
};

// Runs the program with the arguments, its standard input closed and its output captured.
Run run(const std::string& program, const std::vector<std::string>& arguments)
{
    Run result;
    int pipeEnds[2];
    // Close-on-exec keeps both original ends out of the started program; the copy that dup2 makes
    // on standard output does not inherit the flag and stays open.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return result;
    pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return result;
    }
    if (child == 0) {
        int nothing = open("/dev/null", O_RDONLY);
        if (nothing >= 0)
            dup2(nothing, STDIN_FILENO);
        dup2(pipeEnds[1], STDOUT_FILENO);
        std::vector<char*> argv { const_cast<char*>(program.c_str()) };
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv failed. _exit leaves out the exit handlers and buffered output
        // that the child copied from its parent.
        _exit(127);
    }
    // The parent's write end must be closed before reading, or read would never meet the end of
    // the output.
    close(pipeEnds[1]);
    char buffer[4096];
    ssize_t count;
    while ((count = read(pipeEnds[0], buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR)) {
        if (count > 0)
            result.output.append(buffer, static_cast<size_t>(count));
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace

std::optional<std::string> DesktopOpener::openerPath()
{
    return findOnPath("xdg-open");
}

bool DesktopOpener::hasHandler(const String& scheme)
{
    auto query = findOnPath("xdg-mime");
    if (!query)
        return true;
    Run answer = run(*query, { "query", "default", "x-scheme-handler/" + scheme.lowercased().utf8() });
    return answer.status == 0 && answer.output.find(".desktop") != std::string::npos;
}

bool DesktopOpener::open(const String& link, FILE* output)
{
    // The opener would read it as one of its options.
    if (link.isEmpty() || link.startsWith("-"))
        return false;
    if (auto opener = openerPath())
        return run(*opener, { link.utf8() }).status == 0;
    std::fprintf(output, "Open: %s\n", link.utf8().c_str());
    std::fflush(output);
    return true;
}
