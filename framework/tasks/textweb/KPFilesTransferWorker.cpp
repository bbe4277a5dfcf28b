/*
 * Holds what the cloud transfer workers share: the link to their task, the result list, the
 * question after a failed file and the process's worker factory. A worker and its task refer to
 * each other until cleanupAfterPerform, and m_lock guards the members because several threads use
 * them. The factory has a lock of its own, apart from any worker.
 */
#include "tasks/textweb/KPFilesTransferWorker.h"

#include "engine/KPRuntimeActionContext.h"
#include "loop/RunLoop.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "tasks/textweb/KPTask_FilesTransfer.h"
#include "ui/AlertController.h"
#include "utilities/UIAlertControllerExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPFilesTransferWorker)

namespace {

std::mutex transferFactoryLock;
// Callers hold transferFactoryLock while they use the reference. The static inside the function is
// created on first use, so it does not depend on the order in which globals are initialised.
std::shared_ptr<KPFilesTransferWorkerFactory>& installedTransferFactory()
{
    static std::shared_ptr<KPFilesTransferWorkerFactory> factory;
    return factory;
}

} // namespace

KPFilesTransferWorker::KPFilesTransferWorker(RefPtr<KPTask_FilesTransfer> task)
    : m_task(std::move(task))
{
}

KPFilesTransferWorker::~KPFilesTransferWorker() = default;

// Hands out a reference of its own, so a caller can go on using the task after cleanupAfterPerform
// has cleared the member.
RefPtr<KPTask_FilesTransfer> KPFilesTransferWorker::filesTransferTask() const
{
    std::lock_guard lock(m_lock);
    return m_task;
}

RefPtr<Array> KPFilesTransferWorker::transferResult() const
{
    std::lock_guard lock(m_lock);
    return m_transferResult;
}

void KPFilesTransferWorker::setTransferResult(RefPtr<Array> result)
{
    std::lock_guard lock(m_lock);
    m_transferResult = std::move(result);
}

// Afterwards filesTransferTask() gives null and handleError returns without doing anything, while
// the transfer result stays readable.
void KPFilesTransferWorker::cleanupAfterPerform()
{
    std::lock_guard lock(m_lock);
    // The task and its worker hold each other; letting go of the task here breaks the cycle.
    m_task = nullptr;
}

void KPFilesTransferWorker::handleError(const String& error, const String& message)
{
    auto task = filesTransferTask();
    if (!task)
        return;
    // The alert's handler captures this reference, which keeps the worker alive until the person
    // answers.
    RefPtr<KPFilesTransferWorker> self(this);
    if (!task->canShowMessage()) {
        task->logMessage(error, message);
        task->transferFinished(KPTaskResult::Failed);
        return;
    }
    auto ask = [self, task, error, message] {
        // Over the topmost screen: the transfer's card while it shows.
        auto alert = UIAlertControllerExtended::showQuestionWithTitle(message, error, [self, task](AlertController&, int32_t option) {
            if (option == UIAlertControllerExtended::OptionContinue)
                self->transferNextFile();
            else
                task->transferFinished(KPTaskResult::Failed);
        }, UIAlertControllerExtended::OptionContinue | UIAlertControllerExtended::OptionCancel);
        // An alert that did not reach the screen would never call its handler, so the transfer is
        // ended here instead of hanging.
        if (!alert || !alert->presentingViewController()) {
            task->logMessage(error, message);
            task->transferFinished(KPTaskResult::Failed);
        }
    };
    // Alerts belong to the main loop. A worker that calls from another thread gets control back
    // before the question has been shown.
    if (RunLoop::main().isCurrent())
        ask();
    else
        RunLoop::main().post(std::move(ask));
}

void KPFilesTransferWorker::setFilesTransferWorkerFactory(std::shared_ptr<KPFilesTransferWorkerFactory> factory)
{
    std::lock_guard lock(transferFactoryLock);
    installedTransferFactory() = std::move(factory);
}

// The returned pointer is a copy, so the factory outlives a replacement made while the caller
// still uses it.
std::shared_ptr<KPFilesTransferWorkerFactory> KPFilesTransferWorker::filesTransferWorkerFactory()
{
    std::lock_guard lock(transferFactoryLock);
    return installedTransferFactory();
}
