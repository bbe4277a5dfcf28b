#include "HostCommands.h"

#include "AffirmingPresenter.h"
#include "HostURLHandler.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerDelegate.h"
#include "engine/KPActionPerformerQueue.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTask.h"
#include "loop/RunLoop.h"
#include "net/URL.h"
#include "notify/NotificationCenter.h"
#include "runtime/Dictionary.h"
#include <chrono>
#include <filesystem>
#include <mutex>

using namespace Orvex;

namespace {

const char* openUsage = "usage: orvex open URL|FILE [--yes]";

// The first run the link started that did not succeed: its result and fail message decide the exit
// status. Runs end on their own threads.
class OpenedRunsWatcher final : public Object, public KPActionPerformerDelegate {
public:
    void performEnded(KPRuntimeActionContext* context, int64_t result) override
    {
        if (result != int64_t(KPTaskResult::Failed) && result != int64_t(KPTaskResult::Cancelled))
            return;
        std::lock_guard lock(m_lock);
        if (m_result)
            return;
        m_result = result;
        m_failMessage = context ? context->failMessage() : String();
    }

    int exitStatus()
    {
        std::lock_guard lock(m_lock);
        return m_result ? runExitStatus(m_result, m_failMessage) : 0;
    }

private:
    std::mutex m_lock;
    int64_t m_result { 0 };
    String m_failMessage;
};

} // namespace

bool performerSettled(KPActionPerformer& performer)
{
    auto& queue = performer.queue();
    return queue.empty() && !queue.performInProgress() && !performer.performInProgress() && !performer.isRunThreadBusy();
}

int openCommand(const HostArguments& arguments)
{
    std::string target;
    bool yes = false;
    for (const std::string& argument : arguments) {
        if (argument == "--yes")
            yes = true;
        else if (argument.starts_with("--") || !target.empty())
            return HostStore::fail(2, openUsage);
        else
            target = argument;
    }
    if (target.empty())
        return HostStore::fail(2, openUsage);
    RefPtr<URL> url;
    std::error_code error;
    if (target.find("://") == std::string::npos && std::filesystem::exists(target, error))
        url = URL::fileURLWithPath(String(std::filesystem::absolute(target).string()));
    else
        url = URL::create(String(target));
    if (!url || url->scheme().isEmpty())
        return HostStore::fail(2, "'" + target + "' is not a link or a file");
    if (!HostStore::open())
        return HostStore::fail(1, "the action store cannot be opened");
    if (yes)
        Presenter::setCurrent(AffirmingPresenter::create());

    // The router tells why it turned the link down; the first reason is the one reported.
    std::string refusal;
    auto observer = NotificationCenter::defaultCenter().addObserver(KPActionPerformer::linkRefusedNotification,
        [&refusal](const Notification& note) {
            Value reason = note.userInfo() ? note.userInfo()->get("reason") : Value();
            if (refusal.empty())
                refusal = reason.isString() && !reason.string().isEmpty() ? reason.string().utf8() : "the link was refused";
        });

    auto performer = KPActionPerformer::actionPerformer();
    auto watcher = make<OpenedRunsWatcher>();
    performer->addDelegate(watcher);
    bool actionsDocument = url->isFileURL() && url->pathExtension().lowercased() == "actions";
    if (actionsDocument) {
        // The router hands documents of several actions to the open-with action; the host imports them,
        // asking first, as it does single action documents.
        performer->queue().setPerformInProgress(true);
        performer->importActionsForURL(url);
    }
    performer->setActive(true);
    if (!actionsDocument)
        performer->queueActionURL(url);
    // Done once the link, the runs it started and the replies they sent have all been handled: the
    // queue idle across a few turns of the main loop (a reply may queue one more link).
    for (int idleTurns = 0; idleTurns < 3;) {
        RunLoop::main().runFor(std::chrono::milliseconds(50));
        idleTurns = performerSettled(*performer) ? idleTurns + 1 : 0;
    }
    performer->setActive(false);
    performer->removeDelegate(watcher.get());
    if (!refusal.empty())
        return HostStore::fail(1, refusal);
    // As `orvex run`: the status of the run the link started, and a link it left that nobody opened.
    int status = watcher->exitStatus();
    if (auto* links = dynamic_cast<HostURLHandler*>(KPTask::urlHandler()); links && status == 0 && !links->failure().empty())
        return HostStore::fail(1, links->failure());
    return status;
}
