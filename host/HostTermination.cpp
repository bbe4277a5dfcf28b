#include "HostTermination.h"

#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerDelegate.h"
#include "engine/KPRuntimeActionContext.h"
#include "loop/RunLoop.h"
#include "ui/Presenter.h"
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <poll.h>
#include <unistd.h>
#include <vector>

using namespace Orvex;

namespace {

constexpr int terminationSignals[] = { SIGTERM, SIGINT };
// How long cancelled runs have to let go before the process ends without them.
constexpr int terminationGraceMilliseconds = 3000;

// The write end of the pipe through which the handler tells the watcher: a handler may do little more
// than write, so this one word is all it reads.
std::atomic<int> terminationPipe { -1 };

void onTerminationSignal(int number)
{
    int saved = errno;
    auto byte = static_cast<unsigned char>(number);
    int pipe = terminationPipe.load();
    if (pipe >= 0 && ::write(pipe, &byte, 1) < 0) { }
    errno = saved;
}

// The next byte of the pipe: a signal's number, 0 when the command is done, -1 when nothing came in time.
int readTerminationByte(int pipe, int timeoutMilliseconds)
{
    pollfd ready { pipe, POLLIN, 0 };
    while (true) {
        int polled = ::poll(&ready, 1, timeoutMilliseconds);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return polled == 0 ? -1 : 0;
        unsigned char byte = 0;
        ssize_t got = ::read(pipe, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        return got == 1 ? byte : 0;
    }
}

} // namespace

// The runs under way, so that a signal cancels their waits for screens; a run that starts after the
// signal (a queued one) finds its waits cancelled.
class HostTermination::RunTracker final : public Object, public KPActionPerformerDelegate {
public:
    void performStarted(KPRuntimeActionContext* context) override
    {
        if (!context)
            return;
        std::lock_guard lock(m_lock);
        m_running.emplace_back(context);
        if (m_cancelled)
            context->condition().cancel();
    }

    void performEnded(KPRuntimeActionContext* context, int64_t) override
    {
        std::lock_guard lock(m_lock);
        std::erase_if(m_running, [context](const auto& running) { return running.get() == context; });
    }

    void cancelAll()
    {
        std::lock_guard lock(m_lock);
        m_cancelled = true;
        for (const auto& context : m_running)
            context->condition().cancel();
    }

private:
    std::mutex m_lock;
    std::vector<RefPtr<KPRuntimeActionContext>> m_running;
    bool m_cancelled { false };
};

HostTermination::HostTermination()
    : m_runs(make<RunTracker>())
{
    if (::pipe2(m_pipe, O_CLOEXEC) != 0) {
        m_pipe[0] = m_pipe[1] = -1;
        return;
    }
    KPActionPerformer::actionPerformer()->addDelegate(m_runs);
    terminationPipe = m_pipe[1];
    m_watcher = std::thread([this] { watch(); });
    struct sigaction handling {};
    handling.sa_handler = onTerminationSignal;
    sigemptyset(&handling.sa_mask);
    handling.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(terminationSignals); ++i)
        sigaction(terminationSignals[i], &handling, &m_previous[i]);
}

HostTermination::~HostTermination()
{
    if (m_pipe[1] < 0)
        return;
    for (size_t i = 0; i < std::size(terminationSignals); ++i)
        sigaction(terminationSignals[i], &m_previous[i], nullptr);
    terminationPipe = -1;
    unsigned char done = 0;
    if (::write(m_pipe[1], &done, 1) < 0) { }
    m_watcher.join();
    KPActionPerformer::actionPerformer()->removeDelegate(m_runs.get());
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void HostTermination::watch()
{
    int number = readTerminationByte(m_pipe[0], -1);
    if (number <= 0)
        return;
    m_signal = number;
    // Cancelling is safe from any thread; the main loop is woken to see its runs end.
    KPActionPerformer::actionPerformer()->cancelPerformingAction();
    m_runs->cancelAll();
    RunLoop::main().wake();
    if (readTerminationByte(m_pipe[0], terminationGraceMilliseconds) != 0)
        endBySignal(number);
}

void HostTermination::finish()
{
    int number = m_signal.load();
    if (!number)
        return;
    // The presenter holds the window: letting it go closes the window.
    Presenter::setCurrent(nullptr);
    endBySignal(number);
}

void HostTermination::endBySignal(int number)
{
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(number, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::kill(::getpid(), number);
    ::_exit(128 + number);
}
