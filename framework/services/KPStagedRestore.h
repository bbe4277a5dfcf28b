#pragma once

#include "core/RefCounted.h"
#include "runtime/String.h"
#include <vector>

// A backup archive unpacked into a staging folder (the documents folder's "Temp") and checked before
// anything of the user's is touched; the folder goes with the object.
//
// Only the backup layout is taken from an archive: "Actions" (the index, records, contexts, the app
// directory), "Icons", "Contact Icons", "Photo Icons", "Images", "Statistics", "settings.data" and
// "Saved Data". Anything else in it is left in the staging folder.
class KPStagedRestore final : public Orvex::RefCounted<KPStagedRestore> {
public:
    // Null, with the reason, when the archive cannot be read, would write outside the staging folder,
    // or does not hold a readable backup.
    static Orvex::RefPtr<KPStagedRestore> stage(
        const Orvex::String& archivePath, const Orvex::String& password, Orvex::String* error);
    ~KPStagedRestore();

    const Orvex::String& folder() const { return m_folder; }
    // The actions and folders the backup holds.
    size_t actionCount() const { return m_actionCount; }

    // Whether a folder holds a backup that reads back: an index whose every entry has a record, and
    // records, contexts, app directory, settings and usage files that all parse.
    static bool checkLayout(const Orvex::String& folder, size_t* actionCount, Orvex::String* error);

    // Moves the layout's files from one folder into another, replacing files of the same names. Files it
    // replaces go into `aside` under the same relative paths (when given); the paths it wrote (a whole
    // folder where the target had none) are added to `moved`. Stops at the first failure.
    static bool moveLayout(const Orvex::String& from, const Orvex::String& to, const Orvex::String& aside,
        std::vector<Orvex::String>& moved, Orvex::String* error);
    // Undoes a move that failed half way: the moved files are deleted and the ones set aside put back.
    static void undoMove(const Orvex::String& to, const Orvex::String& aside, const std::vector<Orvex::String>& moved);

private:
    KPStagedRestore(Orvex::String folder, size_t actionCount);
    template<typename T, typename... Args> friend Orvex::RefPtr<T> Orvex::make(Args&&...);

    Orvex::String m_folder;
    size_t m_actionCount { 0 };
};
