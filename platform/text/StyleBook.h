#pragma once

#include "text/TextAttributes.h"
#include <string_view>
#include <utility>
#include <vector>

namespace Orvex {

// How each tag of a markup text looks: tag name -> the attributes its content takes.
class StyleBook {
public:
    StyleBook() = default;
    StyleBook(std::initializer_list<std::pair<String, TextAttributes>> entries)
    {
        for (const auto& [tag, style] : entries)
            set(tag, style);
    }

    void set(const String& tag, TextAttributes style)
    {
        for (auto& entry : m_entries) {
            if (entry.first == tag) {
                entry.second = std::move(style);
                return;
            }
        }
        m_entries.emplace_back(tag, std::move(style));
    }
    // The style of a tag, or null for a tag the book does not name.
    const TextAttributes* styleFor(std::u16string_view tag) const
    {
        for (const auto& entry : m_entries) {
            if (entry.first.view() == tag)
                return &entry.second;
        }
        return nullptr;
    }
    size_t count() const { return m_entries.size(); }
    const std::vector<std::pair<String, TextAttributes>>& entries() const { return m_entries; }

private:
    std::vector<std::pair<String, TextAttributes>> m_entries;
};

} // namespace Orvex
