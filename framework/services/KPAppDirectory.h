#pragma once

#include "runtime/Object.h"
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Orvex {
class Data;
class Image;
} // namespace Orvex

class KPAppDirectoryEntry;

// The process-wide catalogue of the apps and sites the system knows: the built-in entries of the bundle's
// "App Data/Action Directory/main.appDirectory" (read only), then the user's own entries, kept as the
// serializer's JSON under "$userAppDirectory" of the action store's suite (an older "user.appDirectory" in
// the documents folder "Actions" is moved there on load). Lookups go through three indexes: link scheme
// (lower case), uid (lower case) and host; a user entry wins over a built-in one of the same key.
//
// Both lists load on first use. Changes are made in memory; `storeUserAppDirectory` writes them. Screens
// on the main thread and tasks on run threads share it: every operation takes the directory's lock.
class KPAppDirectory final : public Orvex::Object {
    ORVEX_OBJECT(KPAppDirectory, Orvex::Object)
public:
    static constexpr const char* mainAppDirectoryFile = "main.appDirectory";
    static constexpr const char* userAppDirectoryFile = "user.appDirectory";

    KPAppDirectory() = default;
    // The process's directory, made on first use; after `releaseAppDirectory` a fresh one.
    static Orvex::RefPtr<KPAppDirectory> appDirectory();
    static void releaseAppDirectory();

    std::vector<Orvex::RefPtr<KPAppDirectoryEntry>> mainAppDirectoryEntries();
    std::vector<Orvex::RefPtr<KPAppDirectoryEntry>> userAppDirectoryEntries();
    // Reads both lists again and rebuilds the indexes; changes not stored are lost.
    void load();

    Orvex::RefPtr<KPAppDirectoryEntry> entryByUID(const Orvex::String&);
    // The entry of the first known scheme of a comma-separated list (parts not trimmed).
    Orvex::RefPtr<KPAppDirectoryEntry> entryByURLScheme(const Orvex::String&);
    // The entry of a link's scheme; null when the text is no link.
    Orvex::RefPtr<KPAppDirectoryEntry> entryByURL(const Orvex::String&);
    // The host as given, else its parent domains of two labels or more, longest first.
    Orvex::RefPtr<KPAppDirectoryEntry> entryByHost(const Orvex::String&);
    // Every entry with a scheme, built-in ones first, sorted by name (case-sensitive).
    std::vector<Orvex::RefPtr<KPAppDirectoryEntry>> appDirectoryEntriesWithURLScheme();

    // Adds a user entry (and its icon) unless its uid is known; then nothing changes, not even the icon.
    void addEntry(const Orvex::RefPtr<KPAppDirectoryEntry>&, const Orvex::Image* icon);
    // Replaces the user entry of the same uid, or adds it; a built-in uid changes nothing.
    void updateEntry(const Orvex::RefPtr<KPAppDirectoryEntry>&);
    // Removes a user entry and its icon file in the documents folder; built-in entries stay.
    void removeEntry(const Orvex::RefPtr<KPAppDirectoryEntry>&);
    // Removes every user entry without storing the change.
    void removeUserAppDirectoryEntries();
    // Keeps the image, fitted into 120 x 120 points at scale 1, as the entry's app icon.
    void storeIcon(const KPAppDirectoryEntry&, const Orvex::Image* icon);

    // Writes the user entries under "$userAppDirectory"; NO when they cannot be written.
    bool storeUserAppDirectory();
    // Writes the same data atomically as "user.appDirectory" into the folder (for backups).
    bool storeUserAppDirectory(const Orvex::String& folder);

    static Orvex::String mainAppDirectoryPath();
    static Orvex::String formerUserAppDirectoryPath();

private:
    using Index = std::unordered_map<Orvex::String, Orvex::RefPtr<KPAppDirectoryEntry>>;

    void ensureLoaded();
    void loadLocked();
    void index(const Orvex::RefPtr<KPAppDirectoryEntry>&);
    void unindex(const KPAppDirectoryEntry&);
    Orvex::RefPtr<KPAppDirectoryEntry> entryByURLSchemeLocked(const Orvex::String&) const;
    Orvex::RefPtr<KPAppDirectoryEntry> entryByUIDLocked(const Orvex::String&) const;
    Orvex::RefPtr<Orvex::Data> userEntriesData() const;

    std::mutex m_lock;
    bool m_loaded { false };
    std::vector<Orvex::RefPtr<KPAppDirectoryEntry>> m_mainEntries;
    std::vector<Orvex::RefPtr<KPAppDirectoryEntry>> m_userEntries;
    Index m_byScheme;
    Index m_byUID;
    Index m_byHost;
};
