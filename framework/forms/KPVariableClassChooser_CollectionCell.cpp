/*
 * Lays the collection kind segments and a help button side by side in a table cell and enables the
 * button from the selected segment. Nothing here listens to the segments, so code that changes the
 * selection has to call collectionTypeChanged afterwards.
 */
#include "forms/KPVariableClassChooser_CollectionCell.h"

#include "runtime/ClassBuilder.h"
#include "ui/Button.h"
#include "ui/SegmentedControl.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPVariableClassChooser_CollectionCell)

KPVariableClassChooser_CollectionCell::KPVariableClassChooser_CollectionCell()
    : TableViewCell(Style::Default, String(reuseIdentifier))
    , m_btnHelp(make<Button>())
    , m_segCollectionClass(make<SegmentedControl>(std::vector<String> { "Value", "List", "Map" }))
{
    m_segCollectionClass->setAccessibilityIdentifier("collectionClass");
    contentView().addSubview(m_segCollectionClass);
    contentView().addSubview(m_btnHelp);
}

KPVariableClassChooser_CollectionCell::~KPVariableClassChooser_CollectionCell() = default;

void KPVariableClassChooser_CollectionCell::setHelpButton(RefPtr<Button> button)
{
    m_btnHelp->removeFromSuperview();
    m_btnHelp = std::move(button);
    contentView().addSubview(m_btnHelp);
    // The new button brings its own enabled state, so it is set again from the segment.
    collectionTypeChanged();
    setNeedsLayout();
}

void KPVariableClassChooser_CollectionCell::collectionTypeChanged()
{
    int64_t kind = m_segCollectionClass->selectedSegmentIndex();
    m_btnHelp->setEnabled(kind == 1 || kind == 2);
}

void KPVariableClassChooser_CollectionCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    Rect bounds = contentView().bounds();
    double helpWidth = 43;
    // In a 400 by 44 content view the button starts at x 357 and the segments run from 16 to 341,
    // 325 wide, which leaves 16 before the button.
    m_btnHelp->setFrame({ { bounds.size.width - helpWidth, (bounds.size.height - helpWidth) / 2 }, { helpWidth, helpWidth } });
    Size segment = m_segCollectionClass->sizeThatFits(bounds.size);
    double segmentWidth = std::max(0.0, bounds.size.width - helpWidth - 32);
    m_segCollectionClass->setFrame({ { 16, (bounds.size.height - segment.height) / 2 }, { segmentWidth, segment.height } });
}
