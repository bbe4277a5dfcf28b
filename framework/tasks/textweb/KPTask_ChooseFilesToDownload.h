#pragma once

#include "tasks/textweb/KPTask_Download.h"

// Choose Files to Download: the person picks remote files; the worker writes their paths.
class KPTask_ChooseFilesToDownload final : public KPTask_Download {
    ORVEX_OBJECT(KPTask_ChooseFilesToDownload, KPTask_Download)
public:
    void initializeNewTask(int64_t tasksType) override;
    bool chooseFilesOnly() const override { return true; }
    Orvex::RefPtr<KPVariableClass> variableType(const Orvex::String& name) const override;
    Orvex::String descriptionMarkup() const override;
};
