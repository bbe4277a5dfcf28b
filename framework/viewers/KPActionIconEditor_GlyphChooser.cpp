/*
 * Shows icons in a collection view and tells a delegate which one is chosen. One row index serves
 * the whole class: rows below the list's size are the given icons, and the row just past them is
 * the optional "Add" tile, so the item count and the row lookup must agree. Choices come either
 * from a tap or from code through setSelectedIcon, and both end in the delegate's iconChanged.
 * Tiles are drawn afresh for the current appearance and selection whenever the grid asks for a
 * cell, which is why changes of either lead to a reload.
 */
#include "viewers/KPActionIconEditor_GlyphChooser.h"

#include "viewers/KPIconThumbnail.h"
#include "image/Image.h"
#include "loop/RunLoop.h"
#include "model/KPActionIcon.h"
#include "model/KPCustomActionIcon.h"
#include "runtime/ClassBuilder.h"
#include "ui/Appearance.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewCell.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/SystemColors.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionIconEditor_GlyphChooser)

namespace {

// Both colours are created on first use and then shared by the tiles.
RefPtr<Color> selectedTileColor(InterfaceStyle style)
{
    static RefPtr<Color> dark = Color::create(0.25, 0.25, 0.25);
    static RefPtr<Color> light = Color::create(0.95, 0.95, 0.97);
    return style == InterfaceStyle::Dark ? dark : light;
}

} // namespace

KPActionIconEditor_GlyphChooser::KPActionIconEditor_GlyphChooser()
{
    auto flow = make<CollectionViewFlowLayout>();
    flow->setItemSize(itemSize());
    // The starting frame is a placeholder; layoutSubviews stretches the grid to the view's bounds.
    m_collectionView = make<CollectionView>(Rect { {}, { 320, 240 } }, flow);
    m_collectionView->registerCell("actionCell", [] {
        auto cell = make<CollectionViewCell>();
        auto image = make<ImageView>();
        image->setContentMode(ContentMode::ScaleAspectFit);
        auto caption = make<Label>();
        caption->setTextAlignment(TextAlignment::Center);
        // The image goes in first and the caption second: cellForItemAtIndexPath finds them again
        // by these positions.
        cell->contentView().addSubview(image);
        cell->contentView().addSubview(caption);
        cell->setCornerRadius(5);
        return cell;
    });
    m_collectionView->setDataSource(this);
    m_collectionView->setDelegate(this);
    m_collectionView->setClipsToBounds(true);
    addSubview(m_collectionView);
}

KPActionIconEditor_GlyphChooser::~KPActionIconEditor_GlyphChooser() = default;

Size KPActionIconEditor_GlyphChooser::itemSize() const
{
    return m_hideTitle ? Size { 60, 60 } : Size { 80, 80 };
}

// The tile size depends on the flag, so a new flow layout replaces the old one. An unchanged flag
// returns early and keeps the present layout.
void KPActionIconEditor_GlyphChooser::setHideTitle(bool flag)
{
    if (flag == m_hideTitle)
        return;
    m_hideTitle = flag;
    auto flow = make<CollectionViewFlowLayout>();
    flow->setItemSize(itemSize());
    m_collectionView->setCollectionViewLayout(flow);
}

void KPActionIconEditor_GlyphChooser::setShowAddIcon(bool flag)
{
    m_showAddIcon = flag;
    if (!flag) {
        m_addIcon = nullptr;
        return;
    }
    // The tint colour is taken at the time of this call; a later change of tint needs another
    // call. Set before setIcons, the tile appears with that method's reload.
    m_addIcon = KPCustomActionIcon::iconWithFileName("746-plus-circle.png", tintColor(), nullptr);
    m_addIcon->setDisplayName("Add");
}

void KPActionIconEditor_GlyphChooser::layoutSubviews()
{
    m_collectionView->setFrame(bounds());
}

void KPActionIconEditor_GlyphChooser::traitCollectionDidChange(InterfaceStyle previous)
{
    View::traitCollectionDidChange(previous);
    // Glyph colours, caption colours and the selected tile's background are chosen per appearance,
    // so the tiles have to be built again.
    m_collectionView->reloadData();
}

// The list must not hold null entries, since indexOf dereferences each one it visits.
void KPActionIconEditor_GlyphChooser::setIcons(std::vector<RefPtr<KPActionIcon>> icons)
{
    m_icons = std::move(icons);
    m_collectionView->reloadData();
}

// With five icons, rows 0 to 4 come from the list, row 5 is the "Add" icon if shown, and anything
// beyond gives null.
RefPtr<KPActionIcon> KPActionIconEditor_GlyphChooser::iconAt(size_t index) const
{
    if (index < m_icons.size())
        return m_icons[index];
    if (m_showAddIcon && index == m_icons.size())
        return m_addIcon;
    return nullptr;
}

// Compares by equality, so a different object for the same icon is found; among duplicates the
// first wins. The "Add" icon is not searched.
std::optional<size_t> KPActionIconEditor_GlyphChooser::indexOf(const KPActionIcon& icon) const
{
    for (size_t index = 0; index < m_icons.size(); ++index) {
        if (m_icons[index]->isEqual(icon))
            return index;
    }
    return std::nullopt;
}

RefPtr<KPActionIcon> KPActionIconEditor_GlyphChooser::selectedIcon() const
{
    const auto& selected = m_collectionView->indexPathsForSelectedItems();
    return selected.empty() ? nullptr : iconAt(selected.front().row);
}

void KPActionIconEditor_GlyphChooser::setSelectedIcon(const RefPtr<KPActionIcon>& icon)
{
    if (!icon)
        return;
    auto index = indexOf(*icon);
    if (!index)
        return;
    // The posted block holds the view strongly until it runs. The row is checked again there
    // because setIcons may have put in a shorter list meanwhile.
    RefPtr<KPActionIconEditor_GlyphChooser> self(this);
    size_t row = *index;
    RunLoop::main().post([self, row] {
        if (row < self->m_icons.size())
            self->m_collectionView->selectItemAtIndexPath(IndexPath { 0, row }, true, CollectionView::ScrollPosition::CenteredVertically);
    });
    // The delegate hears this before the tile is selected, so selectedIcon may still give the
    // previous choice during the call. It receives the icon passed in, which can be another object
    // than the equal one in the list.
    if (m_delegate)
        m_delegate->iconChanged(*icon, *this);
}

void KPActionIconEditor_GlyphChooser::selectFirstIcon()
{
    if (!m_icons.empty())
        setSelectedIcon(m_icons.front());
}

void KPActionIconEditor_GlyphChooser::updateIcon(const RefPtr<KPActionIcon>& icon)
{
    if (!icon)
        return;
    auto index = indexOf(*icon);
    if (!index)
        return;
    // The cached image must go before the reload, since an app icon's tile takes its picture from
    // icon().
    m_icons[*index]->setIcon(nullptr);
    m_collectionView->reloadItemsAtIndexPaths({ IndexPath { 0, *index } });
    if (m_delegate)
        m_delegate->iconChanged(*m_icons[*index], *this);
}

size_t KPActionIconEditor_GlyphChooser::numberOfItemsInSection(CollectionView&, size_t)
{
    return m_icons.size() + (m_showAddIcon ? 1 : 0);
}

RefPtr<CollectionViewCell> KPActionIconEditor_GlyphChooser::cellForItemAtIndexPath(CollectionView& view, IndexPath path)
{
    // Cells are reused, so the frames, text, colours, picture and background are all set again,
    // including to null, to leave no trace of an earlier icon.
    auto cell = view.dequeueReusableCellWithReuseIdentifier("actionCell", path);
    auto& parts = cell->contentView().subviews();
    auto image = Value(parts[0]).asRef<ImageView>();
    auto caption = Value(parts[1]).asRef<Label>();
    Size size = itemSize();
    InterfaceStyle style = Appearance::currentInterfaceStyle();
    bool dark = style == InterfaceStyle::Dark;
    RefPtr<KPActionIcon> icon = iconAt(path.row);
    // Without captions a 40 point picture sits at (10, 10) in a 60 point tile. With captions a 48
    // point picture sits at (16, 6) in an 80 point tile and ends at 54, above the caption that
    // starts at 58.
    double iconSide = m_hideTitle ? 40 : 48;
    image->setFrame({ { (size.width - iconSide) / 2, m_hideTitle ? 10.0 : 6.0 }, { iconSide, iconSide } });
    caption->setFrame({ { 0, size.height - 22 }, { size.width, 18 } });
    caption->setHidden(m_hideTitle);
    caption->setText(icon ? icon->displayName() : String());
    caption->setTextColor(dark ? SystemColors::label(style) : Color::create(0.5, 0.5, 0.5));
    RefPtr<Image> picture;
    // App icons show their own image. The "Add" icon is rendered instead, with the tint it was
    // made with.
    if (icon && (m_appIconsChooser || icon == m_addIcon)) {
        picture = icon == m_addIcon ? KPIconThumbnail::render(*icon, { iconSide, iconSide }, style) : icon->icon();
    } else if (icon) {
        // Glyphs follow the appearance, whatever colours the icon keeps.
        RefPtr<Color> glyphColor = dark ? SystemColors::label(style) : Color::create(0, 0, 0);
        auto plain = KPCustomActionIcon::iconWithFileName(icon->fileName(), glyphColor, nullptr);
        picture = KPIconThumbnail::render(*plain, { iconSide, iconSide }, style);
    }
    image->setImage(picture);
    bool selected = false;
    for (const IndexPath& chosen : view.indexPathsForSelectedItems())
        selected = selected || chosen.row == path.row;
    cell->setBackgroundColor(selected ? selectedTileColor(style) : nullptr);
    return cell;
}

void KPActionIconEditor_GlyphChooser::didSelectItemAtIndexPath(CollectionView& view, IndexPath path)
{
    // The reload recolours both the old and the new tile, as the background is decided while a
    // cell is built.
    view.reloadData();
    RefPtr<KPActionIcon> icon = selectedIcon();
    // Falls back to the tapped row if no selection is left after the reload.
    if (!icon)
        icon = iconAt(path.row);
    // The "Add" tile lies past the list and is reported without scrolling to it.
    if (icon && path.row < m_icons.size())
        view.scrollToItemAtIndexPath(path, CollectionView::ScrollPosition::CenteredVertically, true);
    if (m_delegate && icon)
        m_delegate->iconChanged(*icon, *this);
}
