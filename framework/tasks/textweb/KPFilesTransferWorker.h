#pragma once

#include "runtime/Object.h"
#include "runtime/Value.h"
#include <atomic>
#include <mutex>

namespace Orvex {
class Array;
}

class KPActionContext;
class KPTask_FilesTransfer;
class KPFilesTransferWorkerFactory;

// The base of every cloud transfer worker: made by the installed factory for one run of a transfer
// task, it transfers on its own and ends with exactly one `transferFinished` on the task.
class KPFilesTransferWorker : public Orvex::Object {
    ORVEX_OBJECT(KPFilesTransferWorker, Orvex::Object)
public:
    KPFilesTransferWorker() = default;
    explicit KPFilesTransferWorker(Orvex::RefPtr<KPTask_FilesTransfer> task);
    ~KPFilesTransferWorker() override;

    Orvex::RefPtr<KPTask_FilesTransfer> filesTransferTask() const;
    Orvex::RefPtr<Orvex::Array> transferResult() const;

    // Returns at once; the transfer goes on and ends with one transferFinished on the task.
    virtual void perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) { }
    // Main thread: the person's choice in the file browser that chooseFiles opened.
    virtual void filesSelected(const std::vector<Orvex::String>& files, bool all) { }
    // The person answered "Continue" to handleError: skip the failed file and go on.
    virtual void transferNextFile() { }
    // Run thread, after every transfer: stops what still runs; harmless when nothing does.
    virtual void cancel() { }
    virtual void cleanupAfterPerform();

    // Asks the person, over the topmost screen, whether to go on after a failed file: the message is
    // the alert's title, the error its text; "Continue" calls transferNextFile, "Cancel" ends the
    // transfer with 1. Where nothing can ask, the transfer ends with 1 and the question is logged.
    void handleError(const Orvex::String& error, const Orvex::String& message);

    // The process's factory; null until one is installed (null uninstalls it).
    static void setFilesTransferWorkerFactory(std::shared_ptr<KPFilesTransferWorkerFactory>);
    static std::shared_ptr<KPFilesTransferWorkerFactory> filesTransferWorkerFactory();

protected:
    void setTransferResult(Orvex::RefPtr<Orvex::Array>);

private:
    mutable std::mutex m_lock;
    Orvex::RefPtr<KPTask_FilesTransfer> m_task;
    Orvex::RefPtr<Orvex::Array> m_transferResult;
};

// Installed from outside the framework; asked once per run for a worker of a service, or null when
// the service is not supported here.
class KPFilesTransferWorkerFactory {
public:
    virtual ~KPFilesTransferWorkerFactory() = default;
    virtual Orvex::RefPtr<KPFilesTransferWorker> createFilesDownloadWorkerForTask(KPTask_FilesTransfer&, int64_t cloudService) = 0;
    virtual Orvex::RefPtr<KPFilesTransferWorker> createFilesUploadWorkerForTask(KPTask_FilesTransfer&, int64_t cloudService) = 0;
};
