#pragma once

#include "engine/KPActionPerformerDelegate.h"
#include "runtime/Object.h"
#include "ui/ItemProvider.h"
#include <functional>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace Orvex {
class Array;
class Dictionary;
}
class KPAction;

// One request of the action extension: the items another program hands over, the actions that accept
// their types, the loading of the items for the chosen one, its run with them as its input, and the
// run's last value handed back as items typed with the first input type.
//
// The items load on threads of their own and the run's end arrives on the run thread; everything else
// is the main thread's.
class ActionRequest final : public Orvex::Object, public KPActionPerformerDelegate {
    ORVEX_OBJECT(ActionRequest, Orvex::Object)
public:
    // How long the loading waits for items that do not come: the run then starts with those that did.
    static constexpr double inputLoadLimit = 30;

    // An attachment: the type identifiers it registers, in order, and the value it loads as.
    struct Attachment {
        std::vector<Orvex::String> types;
        Orvex::Value value;
        // A file the person chose: handed back when the run returns it.
        Orvex::String chosenFile;
        // Where the value loads from, when not the value itself (each item under its type).
        Orvex::RefPtr<Orvex::ItemProvider> provider;
    };
    // An item handed back.
    struct Item {
        Orvex::String type;
        Orvex::Value value;
    };
    enum class Outcome : uint8_t { Pending, Completed, Cancelled };
    using Loaded = std::function<void(Orvex::RefPtr<Orvex::Dictionary> arguments)>;

    void addAttachment(Attachment);

    // Every attachment's types in order, repeats kept; a property list (a page of the browser) is also
    // offered as a link.
    std::vector<Orvex::String> inputTypes() const;
    Orvex::String primaryType() const;
    // The store's actions that accept one of the input types.
    std::vector<Orvex::RefPtr<KPAction>> offeredActions() const;
    // The catalogue's actions that accept one of the input types.
    std::vector<Orvex::RefPtr<KPAction>> offeredDirectoryActions() const;

    // Loads the attachments of the primary type for the action, from a thread of its own, and answers on
    // the main loop: `unloadable` when no attachment has that type, else `loaded` with the run's
    // arguments once every load completed (a failed one is logged) or `inputLoadLimit` seconds passed.
    // The performer is active from then on.
    void loadInput(const Orvex::RefPtr<KPAction>&, Loaded loaded, std::function<void()> unloadable);
    // With `install` adds the action to the store's top level; queues its initialisation tasks when it
    // needs them; with `launch` queues the run; the runs' parent is the screen they go over. NO (the
    // request cancelled) when the run cannot be queued. Nothing queued completes the request with no
    // items.
    bool run(const Orvex::RefPtr<KPAction>&, Orvex::RefPtr<Orvex::Dictionary> arguments, bool install, bool launch,
        Orvex::RefPtr<Orvex::Object> parent);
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
    void startLoading(const Orvex::RefPtr<KPAction>&, Loaded, std::function<void()> unloadable);
    void handOnInput(const Orvex::RefPtr<Orvex::Array>& values, const std::vector<Orvex::String>& types, const Loaded&);
    void handlePerformEnded(KPRuntimeActionContext&, int64_t result);
    void commit(KPRuntimeActionContext&);
    std::optional<Item> extensionItemForValue(const Orvex::Value&, const Orvex::String& runFolder) const;
    bool mayHandOn(const Orvex::Value&, const Orvex::String& runFolder) const;
    static bool isRunFile(const Orvex::String& canonicalPath, const Orvex::String& runFolder);

    std::vector<Attachment> m_attachments;
    Orvex::RefPtr<KPAction> m_action;
    bool m_launched { false };
    mutable std::mutex m_lock;
    std::vector<Item> m_items;
    Orvex::String m_failure;
    std::atomic<Outcome> m_outcome { Outcome::Pending };
};
