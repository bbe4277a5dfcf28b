#pragma once

#include "core/RefCounted.h"
#include "runtime/String.h"
#include <cstdint>
#include <vector>

namespace Orvex {
class Dictionary;
class ZipReader;
}

// A backup archive unpacked into a staging folder (the documents folder's "Temp") and checked before
// anything of the user's is touched; the folder goes with the object.
//
// Only the backup layout is taken from an archive: "Actions" (the index, records, contexts, the app
// directory), "Icons", "Contact Icons", "Photo Icons", "Images", "Statistics", "settings.data" and
// "Saved Data". Anything else in it is left in the staging folder.
class KPStagedRestore final : public Orvex::RefCounted<KPStagedRestore> {
public:
    // Null, with the reason, when the archive cannot be read, would write outside the staging folder,
    // has entries that share their bytes or a name given twice, needs more room than is free, would be
    // unpacked through a link on the way to "Temp", or does not hold a readable backup. Nothing of a
    // refused archive stays in "Temp".
    static Orvex::RefPtr<KPStagedRestore> stage(
        const Orvex::String& archivePath, const Orvex::String& password, Orvex::String* error);
    ~KPStagedRestore();

    const Orvex::String& folder() const { return m_folder; }
    // The actions and folders the backup holds.
    size_t actionCount() const { return m_actionCount; }

    // The largest record of a backup that is read: each is read and parsed whole to be checked, and
    // actions, their variables and usage records stay far below this.
    static constexpr uint64_t maximumRecordSize = uint64_t(32) * 1024 * 1024;

    // Whether a folder holds a backup that reads back: an index whose every entry has a record, and
    // records, contexts, app directory, settings and usage files that all parse, none of them larger
    // than `maximumRecordSize`. The records read are
    // put into `records` (when given) under the uid their file is named by.
    static bool checkLayout(const Orvex::String& folder, size_t* actionCount, Orvex::String* error,
        Orvex::Dictionary* records = nullptr);

    // Whether the backup can be moved into the documents folder without writing through a link on the way
    // there; asked before anything is replaced.
    bool canMoveIn(const Orvex::String& documentsFolder, Orvex::String* error) const;
    // Moves the backup into the documents folder. Files it replaces go into the staging folder and are
    // put back should the move fail half way; once it succeeded, the records read while checking go
    // to the store's next migration, so that it need not read them again.
    bool moveIn(const Orvex::String& documentsFolder, Orvex::String* error);

    // One step of a move, so that it can be taken back.
    struct Move {
        enum class Kind {
            Moved, // nothing stood at the target
            MovedOverEmptyFolder, // a folder moved whole where the target had an empty one
            Swapped, // the file or folder replaced went to the source's path
            SetAside, // the file replaced went to `aside`, where the file system cannot swap
        };
        Kind kind { Kind::Moved };
        Orvex::String source;
        Orvex::String target;
        Orvex::String aside;
    };
    // Moves the layout's files from one folder into another, replacing files of the same names: each
    // file replaced goes to the path the new one came from. A folder the target lacks, or holds empty,
    // moves whole; one whose every entry the staged folder holds too is swapped with it whole. The steps
    // taken are added to `moves`. Stops at the first failure, and before writing
    // through a link on the way to a target folder.
    static bool moveLayout(
        const Orvex::String& from, const Orvex::String& to, std::vector<Move>& moves, Orvex::String* error);
    // Takes back the steps of a move, the last first, so that both folders are as they were.
    static void undoMove(const std::vector<Move>&);

private:
    KPStagedRestore(Orvex::String folder, size_t actionCount);
    static bool checkEntryNames(const Orvex::ZipReader&, Orvex::String* error);
    template<typename T, typename... Args> friend Orvex::RefPtr<T> Orvex::make(Args&&...);

    Orvex::String m_folder;
    size_t m_actionCount { 0 };
    Orvex::RefPtr<Orvex::Dictionary> m_records;
};
