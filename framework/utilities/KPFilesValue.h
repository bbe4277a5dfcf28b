#pragma once

#include "runtime/Object.h"
#include "runtime/Value.h"
#include <unordered_map>
#include <unordered_set>
#include <vector>

class KPRuntimeActionContext;

namespace Orvex {
class Array;
class Data;
class URL;
} // namespace Orvex

// Turns a workflow value (or each element of an array value) into a file on disk, one element per call
// of `nextFile`, for the tasks that need files: saving, archiving, previewing. Texts naming files and
// links to local files are used where they are; anything else is written into a folder of this object's
// own inside the run's temporary folder ("Temp/<run uid>/<fresh UUID>"), named from a file-name template
// whose macros are expanded in the run's context. Only files inside the documents folder, the
// containers and the temporary folder are used or read through a name, and every file name is made
// safe and unique before anything is written. The task that made the object calls `cleanup` when done.
//
// Used by one task on one run thread; not stored.
class KPFilesValue final : public Orvex::Object {
    ORVEX_OBJECT(KPFilesValue, Orvex::Object)
public:
    // Base name of a fresh file when nothing usable is left of the name asked for.
    static constexpr const char* fallbackName = "noname";
    // The extension that asks for files without one.
    static constexpr const char* noExtension = "<none>";

    KPFilesValue(Orvex::Value value, Orvex::String fileName, Orvex::String fileExtension,
        Orvex::RefPtr<KPRuntimeActionContext> context);
    static Orvex::RefPtr<KPFilesValue> valueWithValue(Orvex::Value value, Orvex::String fileName,
        Orvex::String fileExtension, Orvex::RefPtr<KPRuntimeActionContext> context);

    // The folder of the files this object writes, made on first use; null when the run has no
    // temporary folder (no context, or a run uid that is no UUID).
    Orvex::String tempFolder();
    // A fresh path in the temporary folder for a name and an extension (none: the name's own; "<none>":
    // no extension). The name is made safe first ("/" becomes "-", controls go, "." and ".." are
    // refused), then unique: a repeated name gets "-1", "-2"... and no path names a file handed out
    // before or already in the folder. Null when there is no temporary folder.
    Orvex::String temporaryFileWithName(const Orvex::String& name, const Orvex::String& extension);
    // YES: deletes the temporary folder with everything in it; NO: deletes the files this object wrote
    // and leaves the folder. Files used where they are are never touched.
    void cleanup(bool wholeFolder);
    // The file of the element at `fileIndex`, then advances `fileIndex`; null when the elements are
    // exhausted or the element cannot become a file. A failed download or write still gives its path,
    // which then names no file (the failure is logged), so that the task reports the missing file.
    Orvex::String nextFile();
    int32_t totalFiles() const;

    const Orvex::Value& value() const { return m_value; }
    const Orvex::String& fileName() const { return m_fileName; }
    const Orvex::String& fileExtension() const { return m_fileExtension; }
    Orvex::RefPtr<KPRuntimeActionContext> context() const;
    int32_t fileIndex() const { return m_fileIndex; }
    void setFileIndex(int32_t index) { m_fileIndex = index; }
    Orvex::RefPtr<Orvex::Array> destFiles() const;
    void setDestFiles(Orvex::RefPtr<Orvex::Array>);
    int64_t saveImageAs() const { return m_saveImageAs; }
    void setSaveImageAs(int64_t saveImageAs) { m_saveImageAs = saveImageAs; }

    // The paths this object wrote, in order.
    const std::vector<Orvex::String>& temporaryFiles() const { return m_temporaryFiles; }

private:
    Orvex::String fileForElement(
        const Orvex::Value& element, const Orvex::String& name, const Orvex::String& extension, Orvex::String& path);
    Orvex::String writeFile(const Orvex::RefPtr<Orvex::Data>&, const Orvex::String& name,
        const Orvex::String& extension, Orvex::String& path);
    Orvex::String downloadFile(const Orvex::RefPtr<Orvex::URL>&, const Orvex::String& name,
        const Orvex::String& extension, Orvex::String& path);
    // Writes the bytes to a fresh path and remembers it; the path whatever happened.
    Orvex::String writeBytes(const Orvex::RefPtr<Orvex::Data>&, const Orvex::String& path);

    Orvex::Value m_value;
    Orvex::String m_fileName;
    Orvex::String m_fileExtension;
    Orvex::RefPtr<KPRuntimeActionContext> m_context;
    int32_t m_fileIndex { 0 };
    Orvex::RefPtr<Orvex::Array> m_destFiles;
    int64_t m_saveImageAs { 0 };
    std::vector<Orvex::Value> m_elements;
    std::vector<Orvex::String> m_temporaryFiles;
    // For each safe base name, how many times it was handed out beyond the first.
    std::unordered_map<Orvex::String, int32_t> m_nameCounts;
    // Every file name handed out, so that no two elements share a file.
    std::unordered_set<Orvex::String> m_fileNames;
    Orvex::String m_tempFolder;
};
