#pragma once

#include "runtime/Color.h"

#include <cstdint>
#include <optional>

// The launcher grid's geometry on the current device: pages of slots, their columns and rows, and the
// size of one place. Hosts report `itemSize` before any grid exists (the host support's
// `actionIconSize`): one cell of the tile grid, in points.
namespace KPActionsViewMetrics {

// Slots of a page: 9 in a folder; on a phone 24 (736 points high, or 667 at its own scale), 20 (568 at
// its own scale, or 375 zoomed) or 16; on a tablet every place of its columns and rows, so that a page
// counts, lays out and scrolls the same slots in either orientation.
int32_t defaultPageSize(bool folder);
// Page size by columns.
int32_t defaultRowCount(bool folder);

// Columns of a page: 4 on a phone's top level and 3 in a folder; on a tablet 4 (5 on a 1366-point
// screen) in portrait and 6 (8) in landscape.
int64_t defaultColumnCount(bool folder);
// One cell: on a tablet 120 (95 not in full screen) in the Messages extension, 160 (95) with a folder
// open, else 160 not in full screen or the screen's side by the columns; on a 568-point phone at its own
// scale 80 × 84; otherwise the shorter side of the screen by the columns.
Orvex::Size itemSize(bool folder);
// One place of the classic grid: 140 square in a tablet's folder; on a tablet's top level the grid's
// size (else the host's frame of it, else 1024 × 638 in landscape or 768 × 890) by its columns and
// rows, less 2 points of height; on phones 103.5 × 90 (736 points high), 93.75 × 84 (667 at its own
// scale), else 84 × 84 in a folder and 80 × 84 at the top level.
Orvex::Size classicItemSize(bool folder, Orvex::Size gridSize, std::optional<Orvex::Size> hostFrame = std::nullopt);

// A position counts a page's places row by row; its slot counts them column by column.
int32_t positionToSlot(int32_t position, bool folder);
int32_t slotToPosition(int32_t slot, bool folder);

} // namespace KPActionsViewMetrics
