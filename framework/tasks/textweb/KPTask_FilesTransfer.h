#pragma once

#include "engine/KPAsyncTaskEnd.h"
#include "engine/KPTask.h"
#include "engine/KPTaskPromptDelegate.h"
#include "tasks/KPOptionTable.h"
#include <mutex>

class KPFileViewDataSource;
class KPFilesTransferWorker;
class KPProgressViewController;

// The base of the cloud transfer tasks (Download, Upload, Choose Files to Download): its run asks the
// installed factory for a worker for the effective service, lets it transfer while the run waits, and
// turns its result into the output. Where a screen can be shown, the transfer tasks show their progress
// panel in a task prompt (OK disabled, Cancel stops the transfer) and start the worker once it is up;
// elsewhere, and in background runs, the worker starts at once and the progress display shows it. Holds
// the table of cloud services.
class KPTask_FilesTransfer : public KPTask, public KPTaskPromptDelegate {
    ORVEX_OBJECT(KPTask_FilesTransfer, KPTask)
public:
    KPTask_FilesTransfer();
    ~KPTask_FilesTransfer() override;

    static const KPOptionTable& cloudServiceTable();
    static size_t cloudServiceCount();
    static Orvex::RefPtr<Orvex::Array> cloudServices();
    static Orvex::RefPtr<Orvex::Array> cloudServiceNames();
    // Null for a number outside the table.
    static Orvex::String cloudServiceName(int64_t cloudService);

    const Orvex::String& path() const { return m_path; }
    void setPath(Orvex::String path) { setField<&KPTask_FilesTransfer::m_path>(std::move(path)); }
    const Orvex::String& files() const { return m_files; }
    void setFiles(Orvex::String patterns) { setField<&KPTask_FilesTransfer::m_files>(std::move(patterns)); }
    int64_t cloudService() const { return m_cloudService; }
    void setCloudService(int64_t service) { setField<&KPTask_FilesTransfer::m_cloudService>(service); }
    const Orvex::String& cloudServiceVariable() const { return m_cloudServiceVariable; }
    void setCloudServiceVariable(Orvex::String name) { setField<&KPTask_FilesTransfer::m_cloudServiceVariable>(std::move(name)); }
    // NO in background runs and while edited in a background workflow, whatever is stored.
    bool promptToChoose() const;
    bool storedPromptToChoose() const { return m_promptToChoose; }
    void setPromptToChoose(bool value) { setField<&KPTask_FilesTransfer::m_promptToChoose>(value); }
    bool singleSelection() const { return m_singleSelection; }
    void setSingleSelection(bool value) { setField<&KPTask_FilesTransfer::m_singleSelection>(value); }

    // The service for this run: the variable's whole number when it names one of the table, else the
    // stored one (a text that is no whole number counts as 0).
    int64_t smartCloudService() const;
    // "path" expanded; "/" when that is empty.
    Orvex::String expandedPath() const;
    // Whether the path's last component matches one of the filter's patterns (an empty filter takes all).
    bool acceptsFile(const Orvex::String& path) const;

    // For workers: progress, the file browser, and the end of the transfer (any thread).
    void setTotalFiles(int32_t);
    void setTransferredFiles(int32_t);
    int32_t totalFiles() const { return m_totalFiles; }
    int32_t transferredFiles() const { return m_transferredFiles; }
    void setTransferProgress(float);
    float transferProgress() const { return m_transferProgress; }
    void setCurrentFile(const Orvex::String&);
    Orvex::String currentFile() const;
    void chooseFiles(const Orvex::RefPtr<KPFileViewDataSource>&);
    virtual void noFilesToTransfer(bool wait);
    // The first end of a transfer counts; an end after the run stopped waiting changes nothing.
    void transferFinished(KPTaskResult);
    const Orvex::RefPtr<KPFilesTransferWorker>& worker() const { return m_worker; }
    // The progress panel while its prompt is up; null otherwise.
    Orvex::RefPtr<KPProgressViewController> progressViewController() const;

    virtual bool chooseFilesOnly() const { return false; }
    virtual bool supportsInput() const { return true; }

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    void cleanupAfterPerform() override;
    Orvex::String defaultTitle() const override;
    Orvex::RefPtr<Orvex::Set> accessRequired() const override;
    Orvex::String decorationAppUID() const override;
    Orvex::String displayTitle() const override;
    Orvex::String description() const override;

    // KPTaskPromptDelegate
    bool canClose(KPTaskPrompt&) override { return true; }
    void toForm(KPTaskPrompt&) override;
    void fromForm(KPTaskPrompt&) override { }
    void taskPromptDidAppear(KPTaskPrompt&) override;
    void taskPromptCancelled(KPTaskPrompt&) override;

protected:
    // Asks the factory for this task's worker; the base asks for none.
    virtual Orvex::RefPtr<KPFilesTransferWorker> createFilesTransferWorker();
    Orvex::String serviceDescription() const;
    Orvex::String folderText() const;

private:
    void reportUnsupportedService();

    Orvex::String m_path;
    Orvex::String m_files;
    int64_t m_cloudService { 0 };
    Orvex::String m_cloudServiceVariable;
    bool m_promptToChoose { true };
    bool m_singleSelection { false };
    Orvex::RefPtr<KPFilesTransferWorker> m_worker;
    std::atomic<int32_t> m_totalFiles { 0 };
    std::atomic<int32_t> m_transferredFiles { 0 };
    std::atomic<float> m_transferProgress { 0 };
    mutable std::mutex m_fileLock;
    Orvex::String m_currentFile;
    // The worker's end, kept until the run thread has woken; it also knows the prompt while it is up.
    KPAsyncTaskEnd m_end;
    std::atomic<bool> m_workerStarted { false };
    Orvex::RefPtr<KPProgressViewController> m_panel;
};
