#pragma once

#include "engine/KPActionPerformerDelegate.h"
#include "runtime/Object.h"
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace Orvex {
class Dictionary;
}
class KPAction;

// One request of the action extension: the items another program hands over, the actions that accept
// their types, the run of the chosen one with the items as its input, and the run's last value handed
// back as items typed with the first input type.
//
// The run's end arrives on the run thread; everything else is the main thread's.
class ActionRequest final : public Orvex::Object, public KPActionPerformerDelegate {
    ORVEX_OBJECT(ActionRequest, Orvex::Object)
public:
    // An attachment: the type identifiers it registers, in order, and the value it loads as.
    struct Attachment {
        std::vector<Orvex::String> types;
        Orvex::Value value;
        // A file the person chose: handed back when the run returns it.
        Orvex::String chosenFile;
    };
    // An item handed back.
    struct Item {
        Orvex::String type;
        Orvex::Value value;
    };
    enum class Outcome : uint8_t { Pending, Completed, Cancelled };

    void addAttachment(Attachment);

    // Every attachment's types in order, repeats kept; a property list (a page of the browser) is also
    // offered as a link.
    std::vector<Orvex::String> inputTypes() const;
    Orvex::String primaryType() const;
    // The store's actions that accept one of the input types.
    std::vector<Orvex::RefPtr<KPAction>> offeredActions() const;
    // The catalogue's actions that accept one of the input types.
    std::vector<Orvex::RefPtr<KPAction>> offeredDirectoryActions() const;

    // Loads the attachments of the primary type; with `install` adds the action to the store's top level;
    // queues its initialisation tasks when it needs them; with `launch` queues the run. NO (the request
    // cancelled, with the reason in `failure`) when nothing loads. Nothing queued completes the request
    // with no items.
    bool perform(const Orvex::RefPtr<KPAction>&, bool install = false, bool launch = true);
    // The value a run gets for a loaded item of the accepted type: a browser page's preprocessing
    // results (or for a link, their "URL"), else the value itself.
    static Orvex::Value prepareInputValue(const Orvex::Value&, const Orvex::String& uti);

    void performEnded(KPRuntimeActionContext*, int64_t result) override;
    void performEndedCompletion(KPRuntimeActionContext*, int64_t result) override;

    // Ends the request without items, for the reason given.
    void cancel(const Orvex::String& reason);

    Outcome outcome() const { return m_outcome.load(); }
    Orvex::String failure() const;
    std::vector<Item> items() const;

private:
    void handlePerformEnded(KPRuntimeActionContext&, int64_t result);
    void commit(KPRuntimeActionContext&);
    std::optional<Item> extensionItemForValue(const Orvex::Value&, const Orvex::String& runFolder) const;
    bool mayHandOn(const Orvex::Value&, const Orvex::String& runFolder) const;

    std::vector<Attachment> m_attachments;
    Orvex::RefPtr<KPAction> m_action;
    bool m_launched { false };
    mutable std::mutex m_lock;
    std::vector<Item> m_items;
    Orvex::String m_failure;
    std::atomic<Outcome> m_outcome { Outcome::Pending };
};
