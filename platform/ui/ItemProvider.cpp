/*
 * Keeps loaders under type identifiers and runs them on request. The entries and the suggested
 * name are guarded by m_lock, while a load runs its loader and then its completion on a new
 * detached thread, without the lock.
 */
#include "ui/ItemProvider.h"

#include "runtime/ClassBuilder.h"
#include "types/TypeDatabase.h"
#include <thread>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(ItemProvider, "NSItemProvider")

RefPtr<ItemProvider> ItemProvider::withItem(const Value& item, const String& typeIdentifier)
{
    auto provider = create();
    provider->registerItem(typeIdentifier, [item](String*) { return item; });
    return provider;
}

void ItemProvider::registerItem(const String& typeIdentifier, Loader loader)
{
    std::lock_guard lock(m_lock);
    m_entries.push_back({ typeIdentifier, std::move(loader) });
}

String ItemProvider::suggestedName() const
{
    std::lock_guard lock(m_lock);
    return m_suggestedName;
}

void ItemProvider::setSuggestedName(const String& name)
{
    std::lock_guard lock(m_lock);
    m_suggestedName = name;
}

std::vector<String> ItemProvider::registeredTypeIdentifiers() const
{
    std::lock_guard lock(m_lock);
    std::vector<String> types;
    for (const auto& entry : m_entries)
        types.push_back(entry.typeIdentifier);
    return types;
}

bool ItemProvider::hasItemConformingToTypeIdentifier(const String& type) const
{
    std::lock_guard lock(m_lock);
    for (const auto& entry : m_entries) {
        if (TypeDatabase::shared().conformsTo(entry.typeIdentifier, type))
            return true;
    }
    return false;
}

void ItemProvider::loadItemForTypeIdentifier(const String& type, Completion completion)
{
    // Stays empty when no entry conforms, which the thread reports as an error.
    Loader loader;
    {
        std::lock_guard lock(m_lock);
        for (const auto& entry : m_entries) {
            if (TypeDatabase::shared().conformsTo(entry.typeIdentifier, type)) {
                // Copied out so that it runs after the lock is released; a loader calling back
                // into this provider would otherwise block on m_lock.
                loader = entry.loader;
                break;
            }
        }
    }
    // Nothing joins the detached thread, so it carries its own reference to keep the provider
    // alive until the completion has run.
    RefPtr<ItemProvider> self(this);
    std::thread([self, type, loader = std::move(loader), completion = std::move(completion)] {
        if (!loader) {
            completion({}, String("No item of the type ") + type);
            return;
        }
        String error;
        Value item = loader(&error);
        // A missing item comes with a reason: the loader's own, or a general one when it gave
        // none.
        completion(item, item ? String() : (error.isEmpty() ? String("The item could not be loaded") : error));
    }).detach();
}

} // namespace Orvex
