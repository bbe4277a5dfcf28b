/*
 * Declares an upload task that adds a file name and an update flag to the shared transfer task and
 * supplies its worker.
 */
#pragma once

#include "tasks/textweb/KPTask_FilesTransfer.h"

// Upload: the input's files to a remote folder of a cloud service.
class KPTask_Upload final : public KPTask_FilesTransfer {
    ORVEX_OBJECT(KPTask_Upload, KPTask_FilesTransfer)
public:
    KPTask_Upload();
    const Orvex::String& fileName() const { return m_fileName; }
    void setFileName(Orvex::String name) { setField<&KPTask_Upload::m_fileName>(std::move(name)); }
    bool updateFiles() const { return m_updateFiles; }
    void setUpdateFiles(bool value) { setField<&KPTask_Upload::m_updateFiles>(value); }

    // Ends as a success; transferFinished is called here only when wait is false.
    void noFilesToTransfer(bool wait) override;
    Orvex::String descriptionMarkup() const override;

protected:
    Orvex::RefPtr<KPFilesTransferWorker> createFilesTransferWorker() override;

private:
    Orvex::String m_fileName;
    bool m_updateFiles { false };
};
