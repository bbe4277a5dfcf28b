/*
 * Builds a table row around ready-made controls and gives the cell a closure that places them on
 * layout.
 */
#include "viewers/KPEditorRow.h"

#include "runtime/WeakPtr.h"
#include "ui/Label.h"

using namespace Orvex;

namespace KPEditorRow {

RefPtr<KPLayoutTableViewCell> make(const String& identifier, std::vector<RefPtr<View>> controls, Frames frames, const String& title, double titleWidth)
{
    // The cell keeps the closure, so weak references stop it from prolonging the life of the
    // controls.
    std::vector<WeakPtr<View>> placed;
    for (const auto& control : controls)
        placed.emplace_back(control);
    bool titled = !title.isEmpty();
    // Qualified because a plain `make` would find this very function.
    auto cell = Orvex::make<KPLayoutTableViewCell>(identifier, [placed, frames = std::move(frames), titled, titleWidth](KPLayoutTableViewCell& row, Size size) {
        if (titled)
            row.textLabel().setFrame({ { 16, 0 }, { titleWidth, 44 } });
        std::vector<Rect> rects = frames(size);
        // Stops at the shorter list: with two controls and one frame, the second control is left
        // where it was.
        for (size_t index = 0; index < placed.size() && index < rects.size(); ++index) {
            if (RefPtr<View> control = placed[index].strongRef())
                control->setFrame(rects[index]);
        }
    });
    if (titled)
        cell->textLabel().setText(title);
    for (const auto& control : controls)
        cell->contentView().addSubview(control);
    return cell;
}

} // namespace KPEditorRow
