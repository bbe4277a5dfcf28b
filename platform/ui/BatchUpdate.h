#pragma once

#include "ui/IndexPath.h"
#include <functional>
#include <optional>
#include <vector>

namespace Orvex {

// The changes one batch of updates of a table or collection names: deleted rows (or items) and
// sections by their old index paths, inserted ones by their new ones.
struct BatchUpdate {
    std::vector<IndexPath> inserted;
    std::vector<IndexPath> deleted;
    std::vector<IndexPath> reloaded;
    std::vector<size_t> insertedSections;
    std::vector<size_t> deletedSections;

    // Checks the data source's counts after the update against those before plus the changes, and
    // raises "NSInternalInconsistencyException" with the platform's reason when they disagree.
    // Answers the index after the update of each section before it (none for deleted ones).
    // `container` and `element` name the view ("table view") and what it holds ("rows").
    std::vector<std::optional<size_t>> check(const std::vector<size_t>& countsBefore, size_t sectionsAfter,
        const std::function<size_t(size_t section)>& countAfter, const char* container, const char* element) const;
    // Where a row before the update is after it; none for a deleted one.
    std::optional<IndexPath> follow(IndexPath, const std::vector<std::optional<size_t>>& sectionsAfter) const;
};

} // namespace Orvex
