/*
 * Builds choice editors backed by a model or by a fixed array, and checks that a mandatory
 * property has a selection. The two constructors with arguments each fill one source and leave the
 * other null, while a setter replaces its own source without clearing the other. The check looks
 * only at the value handed in, not at whether it is among the choices.
 */
#include "forms/KPPropertyEditor_Choice.h"

#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor_ChoiceModel.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPPropertyEditor_Choice)

KPPropertyEditor_Choice::KPPropertyEditor_Choice() = default;

KPPropertyEditor_Choice::KPPropertyEditor_Choice(RefPtr<KPPropertyEditor_ChoiceModel> model, int64_t choiceType)
    : m_choiceModel(std::move(model))
    , m_choiceType(choiceType)
{
}

// A non-null array makes defaultHeight() 210 instead of 44, whatever the choice type.
KPPropertyEditor_Choice::KPPropertyEditor_Choice(RefPtr<Array> choices, int64_t choiceType)
    : m_choices(std::move(choices))
    , m_choiceType(choiceType)
{
}

KPPropertyEditor_Choice::~KPPropertyEditor_Choice() = default;

RefPtr<KPPropertyEditor_Choice> KPPropertyEditor_Choice::choiceEditorWithModel(
    RefPtr<KPPropertyEditor_ChoiceModel> model, int64_t choiceType)
{
    return make<KPPropertyEditor_Choice>(std::move(model), choiceType);
}

RefPtr<KPPropertyEditor_Choice> KPPropertyEditor_Choice::choiceEditorWithChoices(RefPtr<Array> choices, int64_t choiceType)
{
    return make<KPPropertyEditor_Choice>(std::move(choices), choiceType);
}

void KPPropertyEditor_Choice::setChoices(RefPtr<Array> choices)
{
    m_choices = std::move(choices);
}

void KPPropertyEditor_Choice::setListEditorDelegate(RefPtr<Object> delegate)
{
    m_listEditorDelegate = std::move(delegate);
}

void KPPropertyEditor_Choice::setChoiceModel(RefPtr<KPPropertyEditor_ChoiceModel> model)
{
    m_choiceModel = std::move(model);
}

bool KPPropertyEditor_Choice::checkPropertyValue(KPPropertyDescriptor& descriptor, const Value&, const Value& value, String& error)
{
    if (!descriptor.mandatory())
        return true;
    // An array is judged by its elements, anything else by being nil or having empty text, so []
    // and "" both fail while an array holding one empty string passes.
    bool empty = value.isArray() ? value.asArray()->isEmpty() : (!value || value.description().isEmpty());
    if (!empty)
        return true;
    // The error is written only on failure; a display name of Colour gives: "Colour" should be
    // selected.
    error = format("\"%@\" should be selected", { descriptor.displayName() });
    return false;
}
