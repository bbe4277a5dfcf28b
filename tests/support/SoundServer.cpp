/*
 * Starts a private PulseAudio daemon for a test and points the process's sound clients at it. The
 * constructor forks, executes the daemon and polls its socket until it answers, exits or runs out
 * of time. Only success sets PULSE_SERVER; each failure leaves a message and a negative pid.
 */
#include "support/SoundServer.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace OrvexTest {

namespace {

// A socket file alone does not prove that anyone listens, so this makes a real connection and
// drops it at once.
bool acceptsConnections(const std::string& socketPath)
{
    int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client < 0)
        return false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Copying one byte less than the field holds keeps the last zero of the cleared address as
    // terminator.
    socketPath.copy(address.sun_path, sizeof(address.sun_path) - 1);
    bool connected = connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(client);
    return connected;
}

} // namespace

SoundServer::SoundServer()
{
    std::string folder = m_folder.path().string();
    std::string socketPath = folder + "/native";
    std::string nativeModule = "module-native-protocol-unix auth-anonymous=1 socket=" + socketPath;
    // Made before the fork: the child of a process with threads only calls what is safe there.
    std::string home = "HOME=" + folder;
    std::string runtime = "XDG_RUNTIME_DIR=" + folder;
    // These two variables are the daemon's whole environment, so no sound settings of the user
    // reach it.
    char* environment[] = { home.data(), runtime.data(), nullptr };
    m_pid = fork();
    if (m_pid == 0) {
        quietChildOfTest();
        execle("/usr/bin/pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
            "--use-pid-file=no", "--system=no", "-L", "module-null-sink sink_name=orvex_null", "-L", nativeModule.c_str(),
            static_cast<char*>(nullptr), environment);
        _exit(127);
    }
    if (m_pid < 0) {
        m_failure = "the sound server could not be started";
        return;
    }
    // Ready once its socket takes connections; an exit before that is a failure to start.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!acceptsConnections(socketPath)) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // The child has been reaped, so its pid must be forgotten: isRunning turns false and
            // the destructor signals nobody.
            m_pid = -1;
            m_failure = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "pulseaudio is not installed (scripts/install-deps)"
                                                                         : "pulseaudio exited before it was ready";
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            m_failure = "pulseaudio did not take connections within 10 s";
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
            return;
        }
        // Without descriptors, poll is just a 20 ms sleep.
        poll(nullptr, 0, 20);
    }
    m_server.set("PULSE_SERVER", "unix:" + socketPath);
}

SoundServer::~SoundServer()
{
    // The daemon is gone before the members are destroyed, in reverse order: first the variable is
    // restored, then the folder with the socket is removed.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

} // namespace OrvexTest
