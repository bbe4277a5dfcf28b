#include "viewers/KPActionIconEditor_GlyphChooser.h"

#include "image/Image.h"
#include "model/KPActionIcon.h"
#include "runtime/ClassBuilder.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewCell.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/ImageView.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionIconEditor_GlyphChooser)

KPActionIconEditor_GlyphChooser::KPActionIconEditor_GlyphChooser()
{
    auto flow = make<CollectionViewFlowLayout>();
    flow->setItemSize({ 60, 60 });
    m_collectionView = make<CollectionView>(Rect { {}, { 320, 240 } }, flow);
    m_collectionView->registerCell("iconCell", [] { return make<CollectionViewCell>(); });
    m_collectionView->setDataSource(this);
    m_collectionView->setDelegate(this);
    m_collectionView->setClipsToBounds(true);
    addSubview(m_collectionView);
}

KPActionIconEditor_GlyphChooser::~KPActionIconEditor_GlyphChooser() = default;

void KPActionIconEditor_GlyphChooser::layoutSubviews()
{
    m_collectionView->setFrame(bounds());
}

void KPActionIconEditor_GlyphChooser::setIcons(std::vector<RefPtr<KPActionIcon>> icons)
{
    m_icons = std::move(icons);
    m_collectionView->reloadData();
}

RefPtr<KPActionIcon> KPActionIconEditor_GlyphChooser::selectedIcon() const
{
    const auto& selected = m_collectionView->indexPathsForSelectedItems();
    if (selected.empty() || selected.front().row >= m_icons.size())
        return nullptr;
    return m_icons[selected.front().row];
}

void KPActionIconEditor_GlyphChooser::setSelectedIcon(const RefPtr<KPActionIcon>& icon)
{
    if (!icon)
        return;
    for (size_t index = 0; index < m_icons.size(); ++index) {
        if (m_icons[index]->isEqual(*icon)) {
            m_collectionView->selectItemAtIndexPath(IndexPath { 0, index }, false, CollectionView::ScrollPosition::None);
            if (m_delegate)
                m_delegate->iconChanged(*m_icons[index], *this);
            return;
        }
    }
}

RefPtr<CollectionViewCell> KPActionIconEditor_GlyphChooser::cellForItemAtIndexPath(CollectionView& view, IndexPath path)
{
    auto cell = view.dequeueReusableCellWithReuseIdentifier("iconCell", path);
    RefPtr<ImageView> image;
    if (cell->contentView().subviews().empty()) {
        image = make<ImageView>();
        cell->contentView().addSubview(image);
    } else {
        image = Value(cell->contentView().subviews().front()).asRef<ImageView>();
    }
    image->setFrame({ { 10, 10 }, { 40, 40 } });
    image->setContentMode(m_scaleIconToFit ? ContentMode::ScaleAspectFit : ContentMode::Center);
    image->setImage(path.row < m_icons.size() ? m_icons[path.row]->icon() : nullptr);
    return cell;
}

void KPActionIconEditor_GlyphChooser::didSelectItemAtIndexPath(CollectionView&, IndexPath path)
{
    if (m_delegate && path.row < m_icons.size())
        m_delegate->iconChanged(*m_icons[path.row], *this);
}
