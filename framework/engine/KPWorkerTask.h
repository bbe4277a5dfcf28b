#pragma once

#include "loop/ConditionWait.h"
#include "net/URLError.h"
#include "runtime/Object.h"
#include "runtime/Value.h"
#include <atomic>
#include <functional>
#include <mutex>

class KPProgressDisplay;
class KPWorkerTaskExecutor;

// A small job that a screen starts outside any action run: `execute` does its work on a background
// thread of the executor while its progress display is shown, and the owner learns the outcome on the
// main queue through the completion block (success or cancelled) or the error block (failure).
class KPWorkerTask : public Orvex::Object {
    ORVEX_OBJECT(KPWorkerTask, Orvex::Object)
public:
    static constexpr int32_t resultSuccess = 0;
    static constexpr int32_t resultError = 1;
    static constexpr int32_t resultCancelled = 2;
    using CompletionBlock = std::function<void(KPWorkerTask&)>;
    using ErrorBlock = std::function<void(KPWorkerTask&, const Orvex::URLError&)>;

    KPWorkerTask();
    ~KPWorkerTask() override;

    // The work, on the background thread: sets the result (and result data or error). Nothing here.
    virtual void execute() { }
    // Releases what the work held, once, after the outcome was delivered; overriding kinds call it.
    virtual void cleanup() { }

    // Blocks the calling thread until `resume`; a resume that came first is kept.
    void wait();
    void resume();

    // The body of the executor's background thread.
    void executeImpl(KPWorkerTaskExecutor&);

    int32_t result() const { return m_result.load(); }
    void setResult(int32_t result) { m_result.store(result); }
    Orvex::Value resultData() const;
    void setResultData(Orvex::Value);
    Orvex::URLError error() const;
    void setError(Orvex::URLError);
    CompletionBlock completionBlock() const;
    void setCompletionBlock(CompletionBlock);
    ErrorBlock errorBlock() const;
    void setErrorBlock(ErrorBlock);
    Orvex::RefPtr<KPProgressDisplay> progress() const;
    void setProgress(Orvex::RefPtr<KPProgressDisplay>);

private:
    void failWithException(const Orvex::String& reason);

    Orvex::ConditionWait m_condition;
    std::atomic<int32_t> m_result { resultSuccess };
    mutable std::mutex m_lock;
    Orvex::Value m_resultData;
    Orvex::URLError m_error;
    CompletionBlock m_completionBlock;
    ErrorBlock m_errorBlock;
    Orvex::RefPtr<KPProgressDisplay> m_progress;
};
