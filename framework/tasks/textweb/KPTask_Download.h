#pragma once

#include "tasks/textweb/KPTask_FilesTransfer.h"

// Download: remote files of a cloud service, chosen or given as "/" paths in the input.
class KPTask_Download : public KPTask_FilesTransfer {
    ORVEX_OBJECT(KPTask_Download, KPTask_FilesTransfer)
public:
    KPTask_Download();
    // The input's remote paths: one "/" text, or a list of only such texts; null for anything else.
    Orvex::RefPtr<Orvex::Array> inputFiles();
    static bool checkInputFile(const Orvex::Value&);

    void initializeNewTask(int64_t tasksType) override;
    bool supportsInput() const override { return false; }
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String descriptionMarkup() const override;

protected:
    Orvex::RefPtr<KPFilesTransferWorker> createFilesTransferWorker() override;
};
