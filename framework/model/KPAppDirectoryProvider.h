#pragma once

#include "core/RefCounted.h"
#include "runtime/Value.h"
#include <vector>

// How icons and the names of apps in option tables reach the app directory (the apps a user can open
// from actions), which the host support owns. Entries are that directory's objects; their fields are
// read through the provider. Until a host support installs its directory, this base answers as a
// directory without entries, and backs up and restores the user's entries in their stored form (JSON data
// under "$userAppDirectory" of the action store's suite, formerly the file "user.appDirectory").
class KPAppDirectoryProvider : public Orvex::RefCounted<KPAppDirectoryProvider> {
public:
    virtual ~KPAppDirectoryProvider() = default;

    // The installed directory (an empty one until a host support installs its own).
    static Orvex::RefPtr<KPAppDirectoryProvider> appDirectory();
    // Installs a directory; null goes back to the empty one.
    static void setAppDirectory(Orvex::RefPtr<KPAppDirectoryProvider>);

    // The entry of an app uid, or nil.
    virtual Orvex::Value entryByUID(const Orvex::String&) const { return {}; }
    // The entry of the first known scheme of a comma-separated list, compared in lower case, or nil.
    virtual Orvex::Value entryByURLScheme(const Orvex::String&) const { return {}; }
    // The built-in and the user-added entries, each in stored order.
    virtual std::vector<Orvex::Value> mainAppDirectoryEntries() const { return {}; }
    virtual std::vector<Orvex::Value> userAppDirectoryEntries() const { return {}; }

    // An entry's app uid (also the base name of its icon file), its name as shown, and whether it
    // belongs to the built-in directory.
    virtual Orvex::String uid(const Orvex::Value&) const { return {}; }
    virtual Orvex::String name(const Orvex::Value&) const { return {}; }
    virtual bool isBuiltIn(const Orvex::Value&) const { return false; }

    // The name of the entry for a link template's scheme (the text before its first ":"), or null.
    Orvex::String nameForURLTemplate(const Orvex::String& urlTemplate) const;

    // Backup and restore. Writes the user's entries as "user.appDirectory" into the folder; answers
    // whether nothing failed.
    virtual bool storeUserAppDirectory(const Orvex::String& folder) const;
    // Forgets the user's entries in memory; the next load replaces them.
    virtual void removeUserAppDirectoryEntries() { }
    // Reads the directory again, taking a "user.appDirectory" left in the documents folder's "Actions"
    // into storage first.
    virtual void load();

    static constexpr const char* userAppDirectoryFile = "user.appDirectory";
};
