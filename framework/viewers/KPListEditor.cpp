#include "viewers/KPListEditor.h"

#include "model/KPFieldTable.h"
#include "runtime/Array.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPListEditor)

KPListEditor::KPListEditor()
    : m_list(Array::create())
{
}

KPListEditor::~KPListEditor() = default;

RefPtr<KPListEditor> KPListEditor::editorForList(const Array& list, int64_t dataType, const String& title,
    KPListEditorDelegate* delegate, bool rightDetail)
{
    auto editor = make<KPListEditor>();
    Value copy = KPFieldTable::copyValue(Value(RefPtr<Array>(const_cast<Array*>(&list))));
    editor->m_list = copy.asArray() ? copy.asArray()->mutableCopy() : Array::create();
    editor->m_dataType = dataType;
    editor->m_title = title;
    editor->m_delegate = delegate;
    editor->m_rightDetail = rightDetail;
    return editor;
}

void KPListEditor::setList(RefPtr<Array> list)
{
    m_list = list ? list : Array::create();
}

void KPListEditor::setAccessGranted(RefPtr<Array> kinds)
{
    m_accessGranted = std::move(kinds);
}

bool KPListEditor::finish(bool success, String* error)
{
    if (m_finished)
        return true;
    if (success && m_mandatory && m_list->count() == 0) {
        if (error)
            *error = emptyListMessage;
        return false;
    }
    m_finished = true;
    if (m_delegate)
        m_delegate->listEditorFinished(*this, success);
    return true;
}
