#pragma once

#include "forms/KPDynamicFormEditor_Base.h"
#include "runtime/WeakPtr.h"
#include "viewers/KPChooserView.h"
#include "forms/KPPropertyEditor_ChoiceModel.h"
#include "viewers/KPChooserViewDelegate.h"

// A chooser row ("choiceListEditor", choice type 2): the title and the chosen item's name. A tap pushes
// the chooser (single selection, thumbnails from the model); the picked item is recorded.
class KPDynamicFormEditor_ChoiceList final : public KPDynamicFormEditor_Base
    , public KPChooserViewDelegate
    , public KPPropertyEditor_ChoiceModel_Delegate {
    ORVEX_OBJECT(KPDynamicFormEditor_ChoiceList, KPDynamicFormEditor_Base)
public:
    KPDynamicFormEditor_ChoiceList();
    ~KPDynamicFormEditor_ChoiceList() override;

    void toForm(KPDynamicFormEditor&, KPPropertyDescriptor&, Orvex::IndexPath) override;
    void handleSelection(KPDynamicFormEditor&, Orvex::IndexPath) override;
    // The chooser this row opened; null before.
    Orvex::RefPtr<KPChooserView> chooser() const { return m_chooser.strongRef(); }

    Orvex::String itemName(const Orvex::Value&, KPChooserView&) override;
    Orvex::String itemDescription(const Orvex::Value&, KPChooserView&) override { return {}; }
    Orvex::RefPtr<Orvex::Image> itemImage(const Orvex::Value&, KPChooserView&) override;
    void itemsChosen(Orvex::Array&, KPChooserView&) override { }
    void itemSelected(const Orvex::Value&, KPChooserView&) override;
    void choiceThumbnailAvailableAtIndex(int32_t index) override;

protected:
    void layoutSubviews() override;

private:
    KPPropertyEditor_ChoiceModel* choiceModel() const;

    Orvex::RefPtr<Orvex::Label> m_choiceLabel;
    // The chooser holds this row strongly while it is shown.
    Orvex::WeakPtr<KPChooserView> m_chooser;
    // The form belongs to the table that holds this row: held weakly.
    Orvex::WeakPtr<KPDynamicFormEditor> m_chooserForm;
    Orvex::RefPtr<KPPropertyDescriptor> m_chooserDescriptor;
};
