/*
 * Offers the choices of a property as segments of one control. toForm rebuilds the segments from
 * the choice model so that a segment's index equals the index in the model, and segmentChanged
 * relies on this to turn the selected segment back into a value. Without a choice model the
 * control stays empty and changes are ignored.
 */
#include "forms/KPDynamicFormEditor_Segment.h"

#include "forms/KPDynamicFormEditor.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor_Choice.h"
#include "forms/KPPropertyEditor_ChoiceModel.h"
#include "runtime/ClassBuilder.h"
#include "ui/SegmentedControl.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDynamicFormEditor_Segment)

KPDynamicFormEditor_Segment::KPDynamicFormEditor_Segment()
    : KPDynamicFormEditor_Base("segmentEditor")
    , m_segments(make<SegmentedControl>())
{
    // The row owns the control and the control holds this handler, so a strong capture would form
    // a cycle and the row would never be freed.
    m_segments->addTarget([weakSelf = WeakPtr<KPDynamicFormEditor_Segment>(this)](Control&) {
        if (RefPtr<KPDynamicFormEditor_Segment> self = weakSelf.strongRef())
            self->segmentChanged();
    },
        ControlEvent::ValueChanged);
    contentView().addSubview(m_segments);
}

KPDynamicFormEditor_Segment::~KPDynamicFormEditor_Segment() = default;

void KPDynamicFormEditor_Segment::toForm(KPDynamicFormEditor& editor, KPPropertyDescriptor& descriptor, IndexPath path)
{
    KPDynamicFormEditor_Base::toForm(editor, descriptor, path);
    // A row may be filled more than once; without this the new choices would be added to the
    // earlier ones.
    m_segments->removeAllSegments();
    auto* choice = dynamic_cast<KPPropertyEditor_Choice*>(descriptor.propertyEditor().get());
    KPPropertyEditor_ChoiceModel* model = choice ? choice->choiceModel().get() : nullptr;
    if (!model) {
        m_segments->setSelectedSegmentIndex(-1);
        return;
    }
    for (uint32_t index = 0; index < model->choiceCount(); ++index)
        m_segments->insertSegmentWithTitle(model->choiceNameAtIndex(static_cast<int32_t>(index)), index);
    // Selected last, since the index refers to the segments just inserted.
    m_segments->setSelectedSegmentIndex(model->choiceIndexForValue(editor.propertyValue(descriptor)));
}

void KPDynamicFormEditor_Segment::segmentChanged()
{
    auto* choice = propertyDescriptor() ? dynamic_cast<KPPropertyEditor_Choice*>(propertyDescriptor()->propertyEditor().get()) : nullptr;
    // A negative index means no selection, the state toForm sets when there is no model, and must
    // not reach choiceValueAtIndex.
    if (!choice || !choice->choiceModel() || m_segments->selectedSegmentIndex() < 0)
        return;
    record(choice->choiceModel()->choiceValueAtIndex(static_cast<int32_t>(m_segments->selectedSegmentIndex())));
    endEditingInTable();
}

void KPDynamicFormEditor_Segment::layoutSubviews()
{
    KPDynamicFormEditor_Base::layoutSubviews();
    Rect frame = valueFrame();
    // Only the horizontal extent comes from valueFrame. A height of 32 at 6 ends at 38, which
    // centres the control in a 44-point row.
    m_segments->setFrame({ { frame.origin.x, 6 }, { frame.size.width, 32 } });
}
