#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"
#include <functional>
#include <utility>
#include <vector>

namespace Orvex {

// The cells of a table or collection that scrolled away, kept per reuse identifier, and the factories
// registered for each identifier that make new ones. A cell handed out again gets `prepareForReuse`.
template<typename Cell> class ReusePool {
public:
    using Factory = std::function<RefPtr<Cell>()>;

    void registerFactory(const String& identifier, Factory factory)
    {
        for (auto& entry : m_factories) {
            if (entry.first == identifier) {
                entry.second = std::move(factory);
                return;
            }
        }
        m_factories.emplace_back(identifier, std::move(factory));
    }

    // A kept cell, else a new one from the registered factory; null for neither.
    RefPtr<Cell> dequeue(const String& identifier)
    {
        for (auto& entry : m_kept) {
            if (entry.first == identifier && !entry.second.empty()) {
                RefPtr<Cell> cell = std::move(entry.second.back());
                entry.second.pop_back();
                cell->prepareForReuse();
                return cell;
            }
        }
        for (auto& entry : m_factories) {
            if (entry.first == identifier && entry.second) {
                ++m_made;
                return entry.second();
            }
        }
        return nullptr;
    }

    // Takes the cell off screen and keeps it, unless it has no identifier to be asked for by.
    void recycle(RefPtr<Cell> cell)
    {
        cell->removeFromSuperview();
        String identifier = cell->reuseIdentifier();
        if (identifier.isEmpty())
            return;
        for (auto& entry : m_kept) {
            if (entry.first == identifier) {
                entry.second.push_back(std::move(cell));
                return;
            }
        }
        m_kept.emplace_back(identifier, std::vector<RefPtr<Cell>> { std::move(cell) });
    }

    // Cells the factories have made so far.
    size_t cellsMade() const { return m_made; }

private:
    std::vector<std::pair<String, Factory>> m_factories;
    std::vector<std::pair<String, std::vector<RefPtr<Cell>>>> m_kept;
    size_t m_made { 0 };
};

} // namespace Orvex
