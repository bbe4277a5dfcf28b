#pragma once

#include "runtime/Object.h"
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace Orvex {
class Array;
} // namespace Orvex

class KPAction;
class KPActionDataSource;
class KPActionDirectoryEntry;
class KPActionDirectoryEntry_Action;
class KPActionDirectoryEntry_Group;

// The catalogue of ready-made actions that come with the system, and the user's own catalogue ("Add to
// My Actions"). Lists are loaded on first request and kept for the life of the object; a change on disk
// made later by another process is not seen.
//
// Kinds of list (`actionDirectoryType`):
//   0 the main catalogue: "main.actionDirectory" of the documents folder "Actions" when there is one,
//     else the bundle's; sorted by display name, without the groups hidden in the user's region
//   1 the user's catalogue: "user.actionDirectory" of the documents folder "Actions", in stored order
//   3 installed, 4 new or updated in the last 30 days, 5 featured: computed from the main list once,
//     keeping its groups with only their matching entries
// Any other kind has no list.
//
// Lists are made under a lock, so a run thread and the main thread may ask for one at once; the kept
// lists are changed only from the main thread.
class KPActionDirectory final : public Orvex::Object {
    ORVEX_OBJECT(KPActionDirectory, Orvex::Object)
public:
    enum Type : int32_t { Main = 0, User = 1, Installed = 3, New = 4, Featured = 5 };

    KPActionDirectory() = default;

    // The process's one catalogue, made on first use.
    static Orvex::RefPtr<KPActionDirectory> actionDirectory();

    static Orvex::String fileForMainActionDirectory() { return "main.actionDirectory"; }
    static Orvex::String fileForUserActionDirectory() { return "user.actionDirectory"; }
    // "App Data/Action Directory" and "App Data/Sample Actions" of the framework's bundle.
    static Orvex::String actionDirectoryFolder();
    static Orvex::String sampleActionsFolder();
    // The documents folder "Actions", where the catalogues are written.
    static Orvex::String userActionDirectoryFolder();
    // The action store.
    static Orvex::RefPtr<KPActionDataSource> dataSource();

    // The list of the kind, made on first request; null for a kind without a list or a file that
    // could not be read.
    Orvex::RefPtr<Orvex::Array> getDirectoryEntries(int32_t actionDirectoryType);

    // The actions of the main and user catalogues (hidden groups too), whose variables may hold
    // downloaded files and images that the store's clean-up must keep; none when a catalogue file
    // exists but cannot be read, so the clean-up keeps everything.
    std::optional<std::vector<Orvex::RefPtr<KPAction>>> actionsInUse();
    // Appends the actions of the entries, a group giving those of its own entries.
    static void collectActions(const Orvex::Array* entries, std::vector<Orvex::RefPtr<KPAction>>& actions);

    // The action entry of the main catalogue with the identifier, in any letter case. A top-level
    // entry wins; otherwise the match in the last group that holds one.
    Orvex::RefPtr<KPActionDirectoryEntry_Action> actionDirectoryEntryForUID(const Orvex::String& uid);
    Orvex::RefPtr<KPActionDirectoryEntry_Action> actionDirectoryEntryForShortUID(const Orvex::String& shortUID);
    // The main catalogue's entries tagged with the tag, grouped as the derived lists are.
    Orvex::RefPtr<Orvex::Array> getDirectoryEntriesForTag(const Orvex::String& tag);
    // Every tag of the main catalogue once, in ascending order.
    Orvex::RefPtr<Orvex::Array> tags();
    // New actions made from the catalogue's actions that accept one of the type identifiers (all of
    // them when none are given), by display name.
    Orvex::RefPtr<Orvex::Array> actionsForUTIs(const Orvex::Array* utis);

    Orvex::RefPtr<KPActionDirectoryEntry_Action> addToMyActions(const KPAction&);
    // Adds an entry holding a new copy of the action (new uid, copied context).
    Orvex::RefPtr<KPActionDirectoryEntry_Action> addEntryForAction(const KPAction&, int32_t actionDirectoryType);
    // Appends the entry to the list of the kind and stores the kind.
    Orvex::RefPtr<KPActionDirectoryEntry> addEntry(Orvex::RefPtr<KPActionDirectoryEntry>, int32_t actionDirectoryType);
    // Removes the entry from the group when one is given, else from the list; stores the kind.
    void removeActionDirectoryEntry(
        const KPActionDirectoryEntry&, KPActionDirectoryEntry_Group*, int32_t actionDirectoryType);
    // The caller changed the entry in place: stores the kind.
    void updateActionDirectoryEntry(
        const KPActionDirectoryEntry&, KPActionDirectoryEntry_Group*, int32_t actionDirectoryType);
    // Removes the element at `from` and inserts the entry at `to`, in the group or the list; stores the kind.
    void moveUserActionDirectoryEntry(Orvex::RefPtr<KPActionDirectoryEntry>, int64_t fromIndex, int64_t toIndex,
        KPActionDirectoryEntry_Group*, int32_t actionDirectoryType);
    // Writes the main (with the groups hidden in this region) or the user's list to the documents
    // folder "Actions"; other kinds are not written.
    void storeDirectoryEntries(int32_t actionDirectoryType);

    // The file format: the compact JSON of the serializer's array of entry records.
    static bool storeActionDirectoryEntries(const Orvex::Array& entries, const Orvex::String& path);
    // An empty list when there is no file; null when it cannot be read or is not a catalogue.
    static Orvex::RefPtr<Orvex::Array> loadActionDirectoryEntries(const Orvex::String& path);
    // By display name, ascending, comparing code units (so letter case matters).
    static void sortActionDirectoryEntries(Orvex::Array&);

    // Forgets the kept installed list, so the next request computes it again.
    void resetInstalledDirectoryEntries();
    Orvex::RefPtr<Orvex::Array> obtainInstalledDirectoryEntries();
    Orvex::RefPtr<Orvex::Array> obtainNewDirectoryEntries();
    Orvex::RefPtr<Orvex::Array> obtainFeaturedDirectoryEntries();
    using Filter = std::function<bool(const KPActionDirectoryEntry_Action&)>;
    // The accepted action entries of the list, and for each group that keeps some a new group with
    // only those; sorted by display name.
    static Orvex::RefPtr<Orvex::Array> obtainDirectoryEntries(const Orvex::Array* entries, const Filter&);

private:
    Orvex::RefPtr<Orvex::Array> mainEntriesLocked();
    Orvex::RefPtr<Orvex::Array> userEntriesLocked();
    Orvex::RefPtr<Orvex::Array> derivedEntries(
        Orvex::RefPtr<Orvex::Array>& kept, Orvex::RefPtr<Orvex::Array> (KPActionDirectory::*)());
    Orvex::RefPtr<KPActionDirectoryEntry_Action> entryForIdentifier(
        const Orvex::String&, Orvex::String (KPActionDirectoryEntry_Action::*)() const);

    std::recursive_mutex m_lock;
    bool m_allLoaded { false };
    bool m_userLoaded { false };
    Orvex::RefPtr<Orvex::Array> m_allDirectoryEntries;
    Orvex::RefPtr<Orvex::Array> m_installedDirectoryEntries;
    Orvex::RefPtr<Orvex::Array> m_newDirectoryEntries;
    Orvex::RefPtr<Orvex::Array> m_featuredDirectoryEntries;
    Orvex::RefPtr<Orvex::Array> m_userDirectoryEntries;
    // Groups of the main file hidden in this region: written back with the main list so that they are
    // not lost for the regions that show them.
    Orvex::RefPtr<Orvex::Array> m_hiddenDirectoryEntries;
};
