/*
 * Creates the editors that presenters ask for, configures them and shows them. For groups, choices
 * and named values it first casts the presenter to the matching concrete type and does nothing if
 * that fails. A small report object then serves as the editor's delegate and forwards the outcome
 * to that presenter. The list editor needs no such object, as the request brings its own delegate.
 */
#include "viewers/KPEditorScreens.h"

#include "viewers/KPChoiceEditor.h"
#include "viewers/KPDataDescriptor_Choice.h"
#include "viewers/KPDataDescriptor_Group.h"
#include "viewers/KPDataDescriptor_NamedValue.h"
#include "viewers/KPGroupEditor.h"
#include "viewers/KPListEditor.h"
#include "viewers/KPNamedValueEditor.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "utilities/KPChoice.h"
#include "utilities/KPGroup.h"
#include "utilities/KPNamedValue.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPEditorScreens)

namespace {

// Each editor's report, handed to the presenter that opened it (kept alive until then).
class NamedValueReport final : public Object, public KPNamedValueEditorDelegate {
    ORVEX_OBJECT(NamedValueReport, Object)
public:
    NamedValueReport(RefPtr<KPDataDescriptor_NamedValue> presenter, bool isNew)
        : m_presenter(std::move(presenter))
        , m_isNew(isNew)
    {
    }
    void namedValueEditorFinished(KPNamedValueEditor& editor, bool saved) override
    {
        // The value is passed on as a pointer, which may be null. The new-or-existing flag was
        // fixed when the editor was opened.
        m_presenter->namedValueEditorFinished(editor.namedValue().get(), m_isNew, saved);
    }

private:
    RefPtr<KPDataDescriptor_NamedValue> m_presenter;
    bool m_isNew;
};

class GroupReport final : public Object, public KPGroupEditorDelegate {
    ORVEX_OBJECT(GroupReport, Object)
public:
    explicit GroupReport(RefPtr<KPDataDescriptor_Group> presenter)
        : m_presenter(std::move(presenter))
    {
    }
    void groupEditorFinished(KPGroupEditor& editor, bool saved) override
    {
        // An editor without a group has nothing to hand over, so the presenter hears nothing.
        if (editor.group())
            m_presenter->groupEditorFinished(*editor.group(), saved);
    }

private:
    // A strong reference: the presenter stays alive for as long as this report does.
    RefPtr<KPDataDescriptor_Group> m_presenter;
};

class ChoiceReport final : public Object, public KPChoiceEditorDelegate {
    ORVEX_OBJECT(ChoiceReport, Object)
public:
    explicit ChoiceReport(RefPtr<KPDataDescriptor_Choice> presenter)
        : m_presenter(std::move(presenter))
    {
    }
    void choiceEditorFinished(KPChoiceEditor& editor, bool success) override
    {
        if (editor.choice())
            m_presenter->choiceEditorFinished(*editor.choice(), success);
    }

private:
    RefPtr<KPDataDescriptor_Choice> m_presenter;
};

} // namespace

ORVEX_DEFINE_CLASS(NamedValueReport)
ORVEX_DEFINE_CLASS(GroupReport)
ORVEX_DEFINE_CLASS(ChoiceReport)

void KPEditorScreens::editList(const KPListEditorRequest& request)
{
    auto editor = KPListEditor::newInstance(request.list, request.dataType, request.title, request.listEditorDelegate, request.rightDetail,
        request.doneButtonTitle);
    editor->setReadOnly(request.readOnly);
    editor->setMandatory(request.mandatory);
    editor->setChoiceModel(request.choiceModel);
    editor->setAccessGranted(request.accessGranted);
    editor->setPresentModal(request.presentModal);
    // Shown last, once all the options above are set.
    KPListEditor::show(editor, request.parent);
}

void KPEditorScreens::editGroup(KPDataDescriptor& presenter, KPGroup& group, bool readOnly, ViewController* parent)
{
    RefPtr<KPDataDescriptor_Group> owner(dynamic_cast<KPDataDescriptor_Group*>(&presenter));
    if (!owner)
        return;
    auto editor = KPGroupEditor::newInstance();
    // Must come before setGroup, which reads this flag to choose between the "View Group" and
    // "Edit Group" titles.
    editor->setReadOnly(readOnly);
    editor->setGroup(RefPtr<KPGroup>(&group));
    // The temporary gives up its reference at the end of this statement, so the report lives on
    // only while the editor holds it.
    editor->setGroupEditorDelegate(make<GroupReport>(owner).get());
    // The delegate hears of the editor before it appears. A group with an empty uid is a new one
    // and is announced as an empty value.
    if (auto* delegate = presenter.delegate())
        delegate->dataDescriptorEditWillStart(presenter, group.uid().isEmpty() ? Value() : Value(&group), *editor);
    presenter.presentViewController(editor, parent);
}

void KPEditorScreens::editChoice(KPDataDescriptor& presenter, KPChoice& choice, int64_t choiceIndex, ViewController* parent)
{
    RefPtr<KPDataDescriptor_Choice> owner(dynamic_cast<KPDataDescriptor_Choice*>(&presenter));
    if (!owner)
        return;
    // KPChoiceEditor shows itself on the parent, so there is no presentViewController call here.
    // The index is narrowed to 32 bits.
    KPChoiceEditor::editChoice(RefPtr<KPChoice>(&choice), make<ChoiceReport>(owner).get(), parent, static_cast<int32_t>(choiceIndex));
}

void KPEditorScreens::editNamedValue(KPDataDescriptor& presenter, KPNamedValue* namedValue, const String& title, ViewController* parent)
{
    RefPtr<KPDataDescriptor_NamedValue> owner(dynamic_cast<KPDataDescriptor_NamedValue*>(&presenter));
    if (!owner)
        return;
    auto editor = KPNamedValueEditor::newInstance();
    editor->setNamedValue(RefPtr<KPNamedValue>(namedValue));
    // A null value means that a new one is being created; the same test sets the report's flag and
    // the empty value given to the delegate.
    editor->setIsNew(!namedValue);
    editor->setTitle(title);
    editor->setDelegate(make<NamedValueReport>(owner, !namedValue).get());
    if (auto* delegate = presenter.delegate())
        delegate->dataDescriptorEditWillStart(presenter, namedValue ? Value(namedValue) : Value(), *editor);
    presenter.presentViewController(editor, parent);
}
