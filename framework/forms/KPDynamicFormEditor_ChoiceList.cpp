/*
 * Shows the name of a property's current choice and, on a tap, pushes a chooser listing the
 * model's choices. toForm fills the label, while handleSelection remembers the form and property,
 * builds the items and makes the row the delegate of both model and chooser. The chooser then asks
 * the row for names and images and reports the pick, which is written to the remembered form and
 * property, not to whatever the row shows by then.
 */
#include "forms/KPDynamicFormEditor_ChoiceList.h"

#include "forms/KPDynamicFormEditor.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor_Choice.h"
#include "image/Image.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/TableView.h"
#include "viewers/KPChooserView.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDynamicFormEditor_ChoiceList)

KPDynamicFormEditor_ChoiceList::KPDynamicFormEditor_ChoiceList()
    : KPDynamicFormEditor_Base("choiceListEditor")
    , m_choiceLabel(make<Label>())
{
    m_choiceLabel->setTextAlignment(TextAlignment::Right);
    contentView().addSubview(m_choiceLabel);
    setAccessoryType(AccessoryType::DisclosureIndicator);
}

KPDynamicFormEditor_ChoiceList::~KPDynamicFormEditor_ChoiceList() = default;

KPPropertyEditor_ChoiceModel* KPDynamicFormEditor_ChoiceList::choiceModel() const
{
    // The property the chooser was opened for comes first, so an open chooser is answered from its
    // own model even after the row is filled for another property. handleSelection therefore has
    // to set it before calling this.
    KPPropertyDescriptor* descriptor = m_chooserDescriptor ? m_chooserDescriptor.get() : propertyDescriptor();
    auto* choice = descriptor ? dynamic_cast<KPPropertyEditor_Choice*>(descriptor->propertyEditor().get()) : nullptr;
    return choice ? choice->choiceModel().get() : nullptr;
}

void KPDynamicFormEditor_ChoiceList::toForm(KPDynamicFormEditor& editor, KPPropertyDescriptor& descriptor, IndexPath path)
{
    KPDynamicFormEditor_Base::toForm(editor, descriptor, path);
    // The model is taken from the descriptor passed in, because choiceModel would still answer for
    // the property of an earlier chooser. Without a model or a match the index is -1 and the label
    // is emptied.
    auto* choice = dynamic_cast<KPPropertyEditor_Choice*>(descriptor.propertyEditor().get());
    KPPropertyEditor_ChoiceModel* model = choice ? choice->choiceModel().get() : nullptr;
    int32_t index = model ? model->choiceIndexForValue(editor.propertyValue(descriptor)) : -1;
    m_choiceLabel->setText(index >= 0 ? model->choiceNameAtIndex(index) : String::empty());
}

void KPDynamicFormEditor_ChoiceList::handleSelection(KPDynamicFormEditor& editor, IndexPath)
{
    KPPropertyDescriptor* descriptor = propertyDescriptor();
    RefPtr<NavigationController> navigation = editor.navigationController();
    if (!descriptor || !navigation)
        return;
    m_chooserForm = &editor;
    m_chooserDescriptor = RefPtr<KPPropertyDescriptor>(descriptor);
    KPPropertyEditor_ChoiceModel* model = choiceModel();
    auto items = Array::create();
    for (uint32_t index = 0; model && index < model->choiceCount(); ++index) {
        Value value = model->choiceValueAtIndex(static_cast<int32_t>(index));
        // A choice whose value is nil, null or has an empty description is listed by its name
        // instead, and that name is what a pick records. Choices 1 "One" and nil "Other" give the
        // items 1 and "Other".
        bool named = value.isNil() || value.isNull() || value.description().isEmpty();
        items->append(named ? Value(model->choiceNameAtIndex(static_cast<int32_t>(index))) : value);
    }
    if (model)
        model->setDelegate(this);
    Value current = editor.propertyValue(*descriptor);
    auto chooser = KPChooserView::newInstance();
    chooser->setTitle(descriptor->displayName());
    chooser->setSingeSelection(true);
    chooser->setChooserViewDelegate(this);
    chooser->setItems(items);
    chooser->setSelectedItems(Array::create({ current.isNil() ? Value::null() : current }));
    m_chooser = chooser;
    navigation->pushViewController(chooser, true);
}

String KPDynamicFormEditor_ChoiceList::itemName(const Value& item, KPChooserView&)
{
    KPPropertyEditor_ChoiceModel* model = choiceModel();
    int32_t index = model ? model->choiceIndexForValue(item) : -1;
    // An item the model cannot find is shown by its own description, which for an item listed by
    // name is that name.
    return index >= 0 ? model->choiceNameAtIndex(index) : item.description();
}

RefPtr<Image> KPDynamicFormEditor_ChoiceList::itemImage(const Value& item, KPChooserView&)
{
    KPPropertyEditor_ChoiceModel* model = choiceModel();
    int32_t index = model ? model->choiceIndexForValue(item) : -1;
    return index >= 0 ? model->choiceThumbnailAtIndex(index) : nullptr;
}

void KPDynamicFormEditor_ChoiceList::itemSelected(const Value& item, KPChooserView&)
{
    RefPtr<KPDynamicFormEditor> form = m_chooserForm.strongRef();
    if (!form || !m_chooserDescriptor)
        return;
    // Nil is stored as null, matching the selected item given to the chooser. The value is set
    // before updateEditor so that the refreshed row reads the new one.
    form->setPropertyValue(*m_chooserDescriptor, item.isNil() ? Value::null() : item);
    form->updateEditor(*m_chooserDescriptor);
}

void KPDynamicFormEditor_ChoiceList::choiceThumbnailAvailableAtIndex(int32_t index)
{
    RefPtr<KPChooserView> chooser = m_chooser.strongRef();
    // Items were appended one for each choice in model order, so the choice index is also the row
    // in section 0.
    if (chooser && chooser->isViewLoaded() && index >= 0)
        chooser->tableView().reloadRowsAtIndexPaths({ IndexPath { 0, static_cast<size_t>(index) } });
}

void KPDynamicFormEditor_ChoiceList::layoutSubviews()
{
    KPDynamicFormEditor_Base::layoutSubviews();
    m_choiceLabel->setFrame(valueFrame(16 + accessoryWidth()));
}
