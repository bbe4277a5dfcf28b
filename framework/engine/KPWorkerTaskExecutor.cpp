#include "engine/KPWorkerTaskExecutor.h"

#include "engine/KPProgressDisplay.h"
#include "loop/RunLoop.h"
#include "loop/Thread.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include <thread>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPWorkerTaskExecutor)

RefPtr<KPWorkerTaskExecutor> KPWorkerTaskExecutor::workerTaskExecutor()
{
    static const RefPtr<KPWorkerTaskExecutor> executor = make<KPWorkerTaskExecutor>();
    return executor;
}

void KPWorkerTaskExecutor::executeTask(
    const RefPtr<KPWorkerTask>& task, KPWorkerTask::CompletionBlock completion, KPWorkerTask::ErrorBlock error)
{
    if (!task)
        return;
    if (completion)
        task->setCompletionBlock(std::move(completion));
    if (error)
        task->setErrorBlock(std::move(error));
    if (!task->progress()) {
        // The installed display where screens exist, else one that only keeps the job's texts and state.
        auto display = KPProgressDisplay::create();
        task->setProgress(display ? display : make<KPProgressDisplay>());
    }
    // The thread holds the job until it ends; nothing here keeps it afterwards. A job may wait for the
    // main thread, which must not wait for it in turn, so the thread is not joined.
    std::thread([executor = RefPtr<KPWorkerTaskExecutor>(this), task] {
        Thread::setCurrentName("orvex.WorkerTask");
        task->executeImpl(*executor);
    }).detach();
}

void KPWorkerTaskExecutor::taskStarted(KPWorkerTask& task)
{
    if (auto progress = task.progress())
        progress->show();
}

void KPWorkerTaskExecutor::taskFinished(KPWorkerTask& task)
{
    struct CleanUp {
        KPWorkerTask& task;
        ~CleanUp() { task.cleanup(); }
    } cleanUp { task };
    int32_t result = task.result();
    if (auto progress = task.progress()) {
        if (result == KPWorkerTask::resultSuccess)
            progress->done();
        else
            progress->hide();
    }
    try {
        RefPtr<KPWorkerTask> protectedTask(&task);
        // The outcome is delivered once: the blocks leave the job, so that what they hold of the owner
        // (which may keep the job) goes once they ran.
        auto completion = task.completionBlock();
        auto error = task.errorBlock();
        task.setCompletionBlock({});
        task.setErrorBlock({});
        if (result == KPWorkerTask::resultSuccess || result == KPWorkerTask::resultCancelled) {
            if (completion)
                RunLoop::main().post([protectedTask, completion = std::move(completion)] { completion(*protectedTask); });
        } else if (result == KPWorkerTask::resultError) {
            if (error)
                RunLoop::main().post([protectedTask, error = std::move(error)] { error(*protectedTask, protectedTask->error()); });
        }
    } catch (const Exception& exception) {
        Log::exception(exception);
    } catch (const std::exception& exception) {
        Log::exception(exception);
    }
}
