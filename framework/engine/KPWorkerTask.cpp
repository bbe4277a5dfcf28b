/*
 * Runs a job's work between the executor's start and finish steps and holds the outcome for its
 * owner. executeImpl calls execute, turns an exception into a failed result and then hands the job
 * to taskFinished, which reads the result and takes the blocks. The fields under m_lock are copied
 * out, while the result is an atomic of its own.
 */
#include "engine/KPWorkerTask.h"

#include "engine/KPProgressDisplay.h"
#include "engine/KPWorkerTaskExecutor.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPWorkerTask)

KPWorkerTask::KPWorkerTask() = default;

KPWorkerTask::~KPWorkerTask() = default;

void KPWorkerTask::wait()
{
    m_condition.wait();
}

void KPWorkerTask::resume()
{
    m_condition.resume();
}

void KPWorkerTask::executeImpl(KPWorkerTaskExecutor& executor)
{
    executor.taskStarted(*this);
    // A job that throws has failed; its owner still hears of it and it is still cleaned up.
    try {
        execute();
    } catch (const Exception& exception) {
        Log::exception(exception);
        failWithException(exception.description());
    } catch (const std::exception& exception) {
        Log::exception(exception);
        failWithException(exception.what());
    }
    // Comes after the handlers, so that a failed job too has its display closed, its outcome
    // posted and its cleanup run.
    executor.taskFinished(*this);
}

void KPWorkerTask::failWithException(const String& reason)
{
    URLError error;
    error.message = reason;
    // The error goes in before the result, so whoever sees resultError finds the matching error.
    setError(std::move(error));
    setResult(resultError);
}

Value KPWorkerTask::resultData() const
{
    std::lock_guard lock(m_lock);
    return m_resultData;
}

void KPWorkerTask::setResultData(Value data)
{
    std::lock_guard lock(m_lock);
    m_resultData = std::move(data);
}

URLError KPWorkerTask::error() const
{
    std::lock_guard lock(m_lock);
    return m_error;
}

void KPWorkerTask::setError(URLError error)
{
    std::lock_guard lock(m_lock);
    m_error = std::move(error);
}

KPWorkerTask::CompletionBlock KPWorkerTask::completionBlock() const
{
    std::lock_guard lock(m_lock);
    return m_completionBlock;
}

void KPWorkerTask::setCompletionBlock(CompletionBlock block)
{
    std::lock_guard lock(m_lock);
    m_completionBlock = std::move(block);
}

KPWorkerTask::ErrorBlock KPWorkerTask::errorBlock() const
{
    std::lock_guard lock(m_lock);
    // A copy, so that the block can be called without holding the lock and may itself use the
    // job's setters.
    return m_errorBlock;
}

void KPWorkerTask::setErrorBlock(ErrorBlock block)
{
    std::lock_guard lock(m_lock);
    m_errorBlock = std::move(block);
}

RefPtr<KPProgressDisplay> KPWorkerTask::progress() const
{
    std::lock_guard lock(m_lock);
    return m_progress;
}

void KPWorkerTask::setProgress(RefPtr<KPProgressDisplay> progress)
{
    std::lock_guard lock(m_lock);
    m_progress = std::move(progress);
}
