/*
 * Edits a colour property with a wheel over a fixed list of colours, next to a swatch of the
 * current value. The row number in the wheel is the index into colors(), so filling, titles and
 * picking all depend on that order. toForm moves the form's value into swatch and wheel, and
 * didSelectRow takes a pick to the swatch and records it.
 */
#include "forms/KPDynamicFormEditor_Color.h"

#include "forms/KPDynamicFormEditor.h"
#include "forms/KPDynamicFormEditor_Color_ColorCell.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDynamicFormEditor_Color)

KPDynamicFormEditor_Color::KPDynamicFormEditor_Color()
    : KPDynamicFormEditor_Base("colorEditor")
    , m_preview(make<KPDynamicFormEditor_Color_ColorCell>())
    , m_picker(make<PickerView>())
{
    m_picker->setDataSource(this);
    m_picker->setDelegate(this);
    contentView().setClipsToBounds(true);
    contentView().addSubview(m_preview);
    contentView().addSubview(m_picker);
}

KPDynamicFormEditor_Color::~KPDynamicFormEditor_Color()
{
    // The picker is reference counted and may have another holder, so its links to this row are
    // cut before the row goes.
    m_picker->setDataSource(nullptr);
    m_picker->setDelegate(nullptr);
}

const std::vector<RefPtr<Color>>& KPDynamicFormEditor_Color::colors()
{
    static const std::vector<RefPtr<Color>> list {
        Color::create(1, 1, 1), Color::create(2.0 / 3, 2.0 / 3, 2.0 / 3), Color::create(0.5, 0.5, 0.5),
        Color::create(1.0 / 3, 1.0 / 3, 1.0 / 3), Color::create(0, 0, 0), Color::create(1, 0, 0), Color::create(0, 1, 0),
        Color::create(0, 0, 1), Color::create(0, 1, 1), Color::create(1, 1, 0), Color::create(1, 0, 1),
        Color::create(1, 0.5, 0), Color::create(0.5, 0, 0.5), Color::create(0.6, 0.4, 0.2),
    };
    return list;
}

void KPDynamicFormEditor_Color::toForm(KPDynamicFormEditor& editor, KPPropertyDescriptor& descriptor, IndexPath path)
{
    KPDynamicFormEditor_Base::toForm(editor, descriptor, path);
    Value value = editor.propertyValue(descriptor);
    // The swatch shows the value even when it is not in the list. The cast holds because the
    // constructor creates m_preview as a ColorCell.
    static_cast<KPDynamicFormEditor_Color_ColorCell&>(*m_preview).setColor(value.asRef<Color>());
    m_picker->reloadAllComponents();
    const auto& list = colors();
    for (size_t row = 0; row < list.size(); ++row) {
        // The first equal colour is selected. Without a match the loop runs out and the wheel is
        // left with no selection.
        if (value.isEqual(Value(list[row]))) {
            m_picker->selectRow(row, 0, true);
            return;
        }
    }
    m_picker->deselectRowsInComponent(0);
}

String KPDynamicFormEditor_Color::titleForRow(PickerView&, size_t row, size_t)
{
    return row < colors().size() ? colors()[row]->description() : String();
}

void KPDynamicFormEditor_Color::didSelectRow(PickerView&, size_t row, size_t)
{
    if (row >= colors().size())
        return;
    static_cast<KPDynamicFormEditor_Color_ColorCell&>(*m_preview).setColor(colors()[row]);
    record(Value(colors()[row]));
}

void KPDynamicFormEditor_Color::layoutSubviews()
{
    KPDynamicFormEditor_Base::layoutSubviews();
    m_preview->setFrame({ { bounds().size.width - 16 - 44, 8 }, { 44, 28 } });
    // The top 44 points hold the title and swatch. A row 44 high leaves 0 and hides the wheel,
    // while one 260 high gives it 216.
    double below = bounds().size.height - 44;
    m_picker->setHidden(below < 1);
    m_picker->setFrame({ { 0, 44 }, { bounds().size.width, std::max(0.0, below) } });
}
