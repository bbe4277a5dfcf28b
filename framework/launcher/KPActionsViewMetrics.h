#pragma once

#include "runtime/Color.h"

// The launcher grid's sizes on the current device, as hosts report them before any grid exists (the
// host support's `actionIconSize`): one cell of the tile grid, in points.
namespace KPActionsViewMetrics {

// Columns of a page: 4 on a phone's top level and 3 in a folder; on a tablet 4 (5 on a 1366-point
// screen) in portrait and 6 (8) in landscape.
int64_t defaultColumnCount(bool folder);
// One cell: on a tablet 120 (95 not in full screen) in the Messages extension, 160 (95) with a folder
// open, else 160 not in full screen or the screen's side by the columns; on a 568-point phone at its own
// scale 80 × 84; otherwise the shorter side of the screen by the columns.
Orvex::Size itemSize(bool folder);

} // namespace KPActionsViewMetrics
