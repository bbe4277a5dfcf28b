#pragma once

#include "contacts/Contact.h"
#include "core/RefCounted.h"
#include "fs/StoreFolderWatch.h"
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Orvex {

// The contacts store: a folder of vCard files, one contact per file named "<UID>.vcf", the layout
// that address-book programs and CardDAV sync tools keep on Linux. The default folder is
// "<data root>/Contacts". A contact's identifier is its vCard UID. Files written by other programs
// are read as they are (vCard 2.1, 3.0, 4.0; a file may hold several cards); a card without a UID,
// with a UID that cannot name a file, or with the UID of a card read before, gets a fresh one, and
// its file is rewritten at once so that the identifier stays. The store writes vCard 3.0, each
// file atomically.
//
// Files are read again when they change (by modification time, size and inode; while the folder
// watcher runs, the folder is looked at only after it saw a change, else on every call). When the
// folder changes, by this process or another, the store posts "CNContactStoreDidChangeNotification"
// on the default notification centre (from its watcher thread,
// once a burst of changes has settled; the user information holds the folder under "folder").
// Every call may come from any thread.
class ContactStore final : public RefCounted<ContactStore> {
public:
    static constexpr const char* didChangeNotification = "CNContactStoreDidChangeNotification";

    // The store of the current data root's folder, made on first use and made anew when the data
    // root changes.
    static RefPtr<ContactStore> shared();
    static String defaultFolder();
    // A store of its own over a folder, made when missing; `watch` NO posts no notifications.
    static RefPtr<ContactStore> create(const String& folder, bool watch = true);

    const String& folder() const { return m_folder; }

    // A copy of the contact holding the given keys, or null and an error.
    RefPtr<Contact> unifiedContact(const String& identifier, ContactKeys, String* error = nullptr);
    // Every contact, in the order of their files' names and of the cards within a file.
    std::vector<RefPtr<Contact>> contacts(ContactKeys);
    // The photo's bytes of the contact, or null (also for a contact without a photo).
    RefPtr<Data> imageData(const String& identifier, String* error = nullptr);

    // Adds the contact, or updates the stored one of its identifier with the fields the given record
    // carries (the others stay as stored). A contact without a usable identifier gets a fresh one,
    // set on the record. A new contact goes to "<identifier>.vcf"; a stored one is rewritten in the
    // file it was read from. Files are written atomically.
    bool save(Contact&, String* error = nullptr);
    // Saves the contacts together, in order, each as `save` does: all of them or, when one cannot be
    // written, none (the files are written beside their places first and put in place only when every
    // one was written). The records get their identifiers only when all were saved.
    bool save(const std::vector<RefPtr<Contact>>&, String* error = nullptr);
    bool remove(const String& identifier, String* error = nullptr);

    ~ContactStore();

private:
    template<typename T, typename... Args> friend RefPtr<T> make(Args&&...);
    ContactStore(const String& folder, bool watch);

    struct FileEntry;
    struct Location {
        String fileName;
        size_t index;
    };
    void refresh();
    const Contact* find(const String& identifier, Location* = nullptr);
    bool rewriteFile(const String& fileName, String* error);

    String m_folder;
    StoreFolderWatch m_watch;
    std::mutex m_mutex;
    std::map<String, std::unique_ptr<FileEntry>> m_files;
    std::map<String, Location> m_index;
};

} // namespace Orvex
