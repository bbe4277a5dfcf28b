/*
 * Offers a given list of colours as a grid of swatches. The page stores no current colour: color()
 * is worked out from the grid's selection, and setColor looks the colour up in the list and
 * selects its cell. A tap is reported through the same color(), so the selection is the one state
 * behind all three.
 */
#include "viewers/KPColorChooser_Swatches.h"

#include "viewers/KPColorChooser_Swatches_Cell.h"
#include "engine/KPControllerRootView.h"
#include "engine/KPUtilityStoryboard.h"
#include "loop/RunLoop.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"
#include "services/KPScreenCalls.h"
#include "ui/Appearance.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/SystemColors.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPColorChooser_Swatches)

RefPtr<KPColorChooser_Swatches> KPColorChooser_Swatches::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPColorChooser_Swatches>();
}

RefPtr<KPColorChooser_Swatches> KPColorChooser_Swatches::newInstanceWithColors(RefPtr<Array> colors)
{
    auto swatches = newInstance();
    // The view need not be loaded yet: setColors only stores the list then, and the grid reads it
    // through the data source methods.
    swatches->setColors(std::move(colors));
    return swatches;
}

KPColorChooser_Swatches::KPColorChooser_Swatches() = default;
KPColorChooser_Swatches::~KPColorChooser_Swatches() = default;

void KPColorChooser_Swatches::loadView()
{
    auto screen = make<KPControllerRootView>(KPScreenCalls::weakCall(*this, &KPColorChooser_Swatches::layout));
    screen->setBackgroundColor(SystemColors::systemBackground(Appearance::currentInterfaceStyle()));
    auto flow = make<CollectionViewFlowLayout>();
    flow->setItemSize({ 44, 44 });
    flow->setMinimumInteritemSpacing(4);
    flow->setMinimumLineSpacing(4);
    // The starting frame is provisional; layout replaces it.
    m_collectionView = make<CollectionView>(Rect { {}, { 320, 200 } }, flow);
    m_collectionView->setAccessibilityIdentifier("swatches");
    m_collectionView->registerCell("colorCell", [] { return make<KPColorChooser_Swatches_Cell>(); });
    m_collectionView->setDataSource(this);
    m_collectionView->setDelegate(this);
    screen->addSubview(m_collectionView);
    setView(screen);
}

void KPColorChooser_Swatches::layout()
{
    Rect bounds = view()->bounds();
    m_collectionView->setFrame({ { 12, 12 }, { std::max(0.0, bounds.size.width - 24), std::max(0.0, bounds.size.height - 24) } });
}

CollectionView& KPColorChooser_Swatches::collectionView()
{
    view();
    return *m_collectionView;
}

void KPColorChooser_Swatches::setColors(RefPtr<Array> colors)
{
    m_colors = std::move(colors);
    if (m_collectionView)
        m_collectionView->reloadData();
}

RefPtr<Color> KPColorChooser_Swatches::color()
{
    // Null before the view is loaded, without a list, or with nothing selected.
    if (!m_collectionView || !m_colors || m_collectionView->indexPathsForSelectedItems().empty())
        return nullptr;
    return m_colors->at(m_collectionView->indexPathsForSelectedItems().front().row).asRef<Color>();
}

void KPColorChooser_Swatches::setColor(RefPtr<Color> color)
{
    if (!color || !m_colors)
        return;
    // A colour that is not in the list leaves the selection alone. If it occurs twice, the first
    // swatch is the one found.
    int32_t index = m_colors->indexOf(Value(color));
    if (index < 0)
        return;
    WeakPtr<KPColorChooser_Swatches> weak { RefPtr<KPColorChooser_Swatches>(this) };
    // The selection is made in a later turn of the main loop, when the page may already be gone;
    // the weak pointer then turns it into nothing. collectionView() loads the view if that has not
    // happened yet.
    RunLoop::main().post([weak, index] {
        if (auto self = weak.strongRef())
            self->collectionView().selectItemAtIndexPath(IndexPath { 0, static_cast<size_t>(index) }, true,
                CollectionView::ScrollPosition::CenteredHorizontally);
    });
}

size_t KPColorChooser_Swatches::numberOfItemsInSection(CollectionView&, size_t)
{
    return m_colors ? m_colors->count() : 0;
}

RefPtr<CollectionViewCell> KPColorChooser_Swatches::cellForItemAtIndexPath(CollectionView& view, IndexPath path)
{
    auto cell = view.dequeueReusableCellWithReuseIdentifier("colorCell", path);
    // Cells are reused, so the colour is set each time, even to null, or a cell would keep the
    // swatch of its earlier row.
    if (auto* swatch = dynamic_cast<KPColorChooser_Swatches_Cell*>(cell.get()))
        swatch->setColor(m_colors ? m_colors->at(path.row).asRef<Color>() : nullptr);
    return cell;
}

void KPColorChooser_Swatches::didSelectItemAtIndexPath(CollectionView&, IndexPath)
{
    // color() reads the selection, so this relies on the grid having recorded the tap before
    // calling. If the colour is new to the host, it comes back through setColor and the swatch is
    // selected again in a later turn.
    reportColorChanged(color());
}
