#pragma once

#include "runtime/Object.h"
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Orvex {
class Thread;
} // namespace Orvex

class KPSharedData;

// The "save" side of the share inbox: copies inbox items into local storage, and owns the documents
// folder "Saved Data", which backups include.
class KPSavedDataDataSource final : public Orvex::Object {
    ORVEX_OBJECT(KPSavedDataDataSource, Orvex::Object)
public:
    static constexpr const char* folderName = "Saved Data";
    // Called on the save's thread with the local-storage names of the items stored, in item order.
    using Completion = std::function<void(const std::vector<Orvex::String>& storedNames)>;

    KPSavedDataDataSource();
    ~KPSavedDataDataSource() override;
    // The process's one instance, made on first use.
    static Orvex::RefPtr<KPSavedDataDataSource> savedDataDataSource();

    // The documents folder "Saved Data", made when asked.
    static Orvex::String savedDataFolder(bool create);
    bool hasSavedData() const;

    // Whether some item holds bytes that can be stored: data, a data holder or an image.
    bool canSaveSharedData(KPSharedData&) const;
    // Saves the inbox's items into local storage on a thread of its own and returns at once. Each item
    // is named by its own name, else the share title, else the default name, else "unnamed", with "/",
    // "?" and "*" made blanks and the extension of its type; a name already taken gets "-1", "-2", ...
    // Links are stored as their contents. The inbox then loses the items that were stored, and only
    // those; the completion follows.
    void saveSharedData(const Orvex::RefPtr<KPSharedData>&, const Orvex::String& defaultName, Completion = {});
    void saveClipboardContents() { }

    // What an action gets for saved files: for ".url" files (by the first path) the link holders of
    // their links, one alone or several as a list; otherwise the list of the paths as "lfile:" links.
    static Orvex::Value prepareSavedDataForAction(const std::vector<Orvex::String>& paths);

private:
    std::mutex m_threadsLock;
    std::vector<std::unique_ptr<Orvex::Thread>> m_threads;
};
