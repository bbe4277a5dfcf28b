#pragma once

#include "runtime/Object.h"
#include <functional>
#include <mutex>
#include <vector>

namespace Orvex {

// Items of one attachment, each registered under a type identifier and loaded on demand
// ("NSItemProvider"). Loads complete on a thread of their own, as the platform's do.
class ItemProvider final : public Object {
    ORVEX_OBJECT(ItemProvider, Object)
public:
    // The item, or nil and the reason.
    using Loader = std::function<Value(String* error)>;
    using Completion = std::function<void(const Value& item, const String& error)>;

    static RefPtr<ItemProvider> create() { return make<ItemProvider>(); }
    // An item known now.
    static RefPtr<ItemProvider> withItem(const Value& item, const String& typeIdentifier);

    void registerItem(const String& typeIdentifier, Loader);
    // The name the items would have as a file (a dropped file's own name); empty when none is known.
    String suggestedName() const;
    void setSuggestedName(const String&);
    // In the order they were registered.
    std::vector<String> registeredTypeIdentifiers() const;
    // Whether an item's type is the identifier or conforms to it (TypeDatabase).
    bool hasItemConformingToTypeIdentifier(const String&) const;
    // Loads the first item conforming to the type on another thread; a type with none completes with
    // an error.
    void loadItemForTypeIdentifier(const String&, Completion);

private:
    struct Entry {
        String typeIdentifier;
        Loader loader;
    };
    mutable std::mutex m_lock;
    std::vector<Entry> m_entries;
    String m_suggestedName;
};

} // namespace Orvex
