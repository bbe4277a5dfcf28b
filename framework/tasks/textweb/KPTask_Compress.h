#pragma once

#include "engine/KPTask.h"

// Compress Files: packs its input, turned into files, into one ZIP archive and answers its path.
// Entries are named by the files' last path components, or by their paths below the base folder.
class KPTask_Compress final : public KPTask {
    ORVEX_OBJECT(KPTask_Compress, KPTask)
public:
    const Orvex::String& fileName() const { return m_fileName; }
    void setFileName(Orvex::String name) { setField<&KPTask_Compress::m_fileName>(std::move(name)); }
    const Orvex::String& baseFolder() const { return m_baseFolder; }
    void setBaseFolder(Orvex::String folder) { setField<&KPTask_Compress::m_baseFolder>(std::move(folder)); }
    const Orvex::String& fileNameToCompress() const { return m_fileNameToCompress; }
    void setFileNameToCompress(Orvex::String name) { setField<&KPTask_Compress::m_fileNameToCompress>(std::move(name)); }

    // The entry name of a file: its path below the base folder when it lies there, else its last path
    // component.
    static Orvex::String entryName(const Orvex::String& path, const Orvex::String& baseFolder);

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::RefPtr<Orvex::Array> decorationAppUIDs() const override;
    Orvex::String descriptionMarkup() const override;

private:
    Orvex::String m_fileName;
    Orvex::String m_baseFolder;
    Orvex::String m_fileNameToCompress;
};
