/*
 * Creates the editors whose row opens a separate list editor, and stores the delegate and choice
 * model for it. The setters replace the held reference and announce nothing.
 */
#include "forms/KPPropertyEditor_List.h"

#include "forms/KPPropertyEditor_ChoiceModel.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPPropertyEditor_List)

KPPropertyEditor_List::KPPropertyEditor_List(int64_t dataType)
    : m_dataType(dataType)
{
}

// Out of line, where the included header makes the choice model's type complete.
KPPropertyEditor_List::~KPPropertyEditor_List() = default;

RefPtr<KPPropertyEditor_List> KPPropertyEditor_List::listEditorWithDataType(int64_t dataType)
{
    return make<KPPropertyEditor_List>(dataType);
}

void KPPropertyEditor_List::setListEditorDelegate(RefPtr<Object> delegate)
{
    m_listEditorDelegate = std::move(delegate);
}

void KPPropertyEditor_List::setChoiceModel(RefPtr<KPPropertyEditor_ChoiceModel> model)
{
    m_choiceModel = std::move(model);
}
