#pragma once

#include "engine/KPTask.h"
#include <vector>

class KPFilesValue;

// Save Files: writes the values of the variables its input names ("photo=holiday.jpg, notes") into
// local storage as files and answers their "lfile:" links.
class KPTask_SaveFiles final : public KPTask {
    ORVEX_OBJECT(KPTask_SaveFiles, KPTask)
public:
    KPTask_SaveFiles();
    ~KPTask_SaveFiles() override;

    const Orvex::String& fileName() const { return m_fileName; }
    void setFileName(Orvex::String name) { setField<&KPTask_SaveFiles::m_fileName>(std::move(name)); }
    int64_t saveImageAs() const { return m_saveImageAs; }
    void setSaveImageAs(int64_t format) { setField<&KPTask_SaveFiles::m_saveImageAs>(format); }

    // The name a prepared file is stored under: its base name without the "-<number>" its files value
    // added to a repeated name (a "-" of the name's own stays), with the file name setting applied.
    static Orvex::String storedName(const Orvex::String& path, const Orvex::String& requestedName, const Orvex::String& fileNameSetting);

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    void prepareFiles();
    void cleanupAfterPerform() override;
    Orvex::RefPtr<Orvex::Set> accessRequired() const override;
    Orvex::String decorationAppUID() const override { return "save"; }
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String descriptionMarkup() const override;

    struct PreparedFile {
        Orvex::String path;
        Orvex::String requestedName;
    };

private:
    Orvex::String m_fileName;
    int64_t m_saveImageAs { 0 };
    std::vector<PreparedFile> m_preparedFiles;
    std::vector<Orvex::RefPtr<KPFilesValue>> m_filesValues;
};
