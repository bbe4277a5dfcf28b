/*
 * Creates in-row list editors for a data type and stores the delegate and menu handed to them.
 * Both setters just replace the held reference and announce no change.
 */
#include "forms/KPPropertyEditor_EmbeddedList.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPPropertyEditor_EmbeddedList)

KPPropertyEditor_EmbeddedList::KPPropertyEditor_EmbeddedList(int64_t dataType)
    : m_dataType(dataType)
{
}

KPPropertyEditor_EmbeddedList::~KPPropertyEditor_EmbeddedList() = default;

RefPtr<KPPropertyEditor_EmbeddedList> KPPropertyEditor_EmbeddedList::listEditorWithDataType(int64_t dataType)
{
    return make<KPPropertyEditor_EmbeddedList>(dataType);
}

void KPPropertyEditor_EmbeddedList::setListEditorDelegate(RefPtr<Object> delegate)
{
    m_listEditorDelegate = std::move(delegate);
}

void KPPropertyEditor_EmbeddedList::setMenu(RefPtr<Object> menu)
{
    m_menu = std::move(menu);
}
