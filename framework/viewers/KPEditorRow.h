#pragma once

#include "viewers/KPLayoutTableViewCell.h"
#include <functional>
#include <vector>

// A row of an editor's static table: its controls added to the content view in order and placed, after
// every layout of the row, at the frames that `frames` gives for the row's size (one per control). The
// row's own text label shows the title when there is one, at 16 points from the left and `titleWidth`
// wide.
namespace KPEditorRow {

using Frames = std::function<std::vector<Orvex::Rect>(Orvex::Size)>;
Orvex::RefPtr<KPLayoutTableViewCell> make(const Orvex::String& identifier, std::vector<Orvex::RefPtr<Orvex::View>> controls,
    Frames frames, const Orvex::String& title = {}, double titleWidth = 120);

} // namespace KPEditorRow
