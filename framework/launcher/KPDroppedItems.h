#pragma once

#include "engine/KPActionPerformerDelegate.h"
#include "runtime/Object.h"
#include <functional>
#include <mutex>
#include <vector>

namespace Orvex {
class DropSession;
class URL;
}
class KPAction;

// Outside items dropped onto an action, turned into the values its run takes. Files are copied into a
// folder of this drop's own under the store's "Temp", by names that are safe to create there; the folder
// goes once the run that used them has ended (handed to the run as its delegate) or when no run takes
// them. An item that cannot be read is named in `failures`; the others still reach the run.
class KPDroppedItems final : public Orvex::Object, public KPActionPerformerDelegate {
    ORVEX_OBJECT(KPDroppedItems, Orvex::Object)
public:
    // The items' values: the single value of one item, else a list (nil when no item could be read).
    Orvex::Value data() const;
    const std::vector<Orvex::Value>& values() const { return m_values; }
    // Dropped items that could not be read, by name, with the reason.
    const std::vector<Orvex::String>& failures() const { return m_failures; }
    // The folder of this drop's copies (empty when no file was copied).
    const Orvex::String& folder() const { return m_folder; }
    // Removes the folder of the copies.
    void removeFolder();
    // A run that ended (not one parked to resume later) no longer needs the copies.
    void performEnded(KPRuntimeActionContext*, int64_t result) override;

    // Whether the action takes the session's items: its accepted identifiers start with "*", or some
    // item conforms to one of them.
    static bool actionAcceptsSession(const Orvex::DropSession&, const KPAction&);
    // The type identifier the action takes from the session: the first of its acceptable identifiers
    // that some item gives ("*" takes the first item's first one); empty when none.
    static Orvex::String typeIdentifierForSession(const Orvex::DropSession&, const KPAction&);
    // Loads the session's items of the identifier (on other threads), and hands the values to the
    // completion on the main loop once every item has answered. Nothing is called when no item conforms.
    static void consume(const Orvex::DropSession&, const Orvex::RefPtr<KPAction>&, const Orvex::String& typeIdentifier,
        std::function<void(const Orvex::RefPtr<KPDroppedItems>&)> completion);
    // A dropped file's name as a file of the drop's folder: its last component, without separators,
    // control characters or leading dots, never empty, "." or "..".
    static Orvex::String sanitizedFileName(const Orvex::String&);

private:
    // The bytes a link dropped as text links to (on the caller's thread), or nil with the reason.
    static Orvex::Value contentsOfLink(const Orvex::URL&, Orvex::String& error);
    // The value of one loaded item under the name the item suggests (may be empty), or nil with the reason.
    Orvex::Value consumeItem(const Orvex::Value& item, const Orvex::String& typeIdentifier, const Orvex::String& name, Orvex::String& error);
    Orvex::String copyIntoFolder(const Orvex::String& path, Orvex::String& error);

    Orvex::RefPtr<KPAction> m_action;
    std::vector<Orvex::Value> m_values;
    std::vector<Orvex::String> m_failures;
    std::mutex m_folderLock;
    Orvex::String m_folder;
};
