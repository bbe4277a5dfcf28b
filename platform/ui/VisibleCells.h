#pragma once

#include "core/RefPtr.h"
#include "ui/IndexPath.h"
#include <algorithm>
#include <utility>
#include <vector>

namespace Orvex {

// The cells a table or collection shows, by index path, in the order they were laid out.
template<typename Cell> using VisibleCells = std::vector<std::pair<IndexPath, RefPtr<Cell>>>;

template<typename Cell> std::vector<IndexPath> visibleIndexPaths(const VisibleCells<Cell>& visible)
{
    std::vector<IndexPath> paths;
    for (auto& entry : visible)
        paths.push_back(entry.first);
    std::sort(paths.begin(), paths.end());
    return paths;
}

template<typename Cell> RefPtr<Cell> visibleCellAt(const VisibleCells<Cell>& visible, IndexPath path)
{
    for (auto& entry : visible) {
        if (entry.first == path)
            return entry.second;
    }
    return nullptr;
}

// The shown cells in index path order.
template<typename Cell> std::vector<RefPtr<Cell>> visibleCellsInOrder(const VisibleCells<Cell>& visible)
{
    std::vector<RefPtr<Cell>> cells;
    for (auto& path : visibleIndexPaths(visible))
        cells.push_back(visibleCellAt(visible, path));
    return cells;
}

} // namespace Orvex
