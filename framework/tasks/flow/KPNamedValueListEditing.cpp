/*
 * Connects an embedded list of named values in a task's form with the editor that opens for one
 * entry. The embedded list gets this object as its delegate; when the list starts, the object
 * remembers it and sets up its presenter, and when an entry opens, it takes the place of the
 * editor's delegate until the edit ends. In between it answers the editor's questions about names,
 * variables and help from its settings and from the task's action. Commands of the list find their
 * way back through the remembered list editor, so they do nothing before the list has started.
 */
#include "tasks/flow/KPNamedValueListEditing.h"

#include "engine/KPProgress.h"
#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "forms/KPDynamicFormEditor.h"
#include "forms/KPHelpHost.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor_EmbeddedList.h"
#include "model/KPAction.h"
#include "model/KPVariableClass.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "tasks/flow/KPTask_LaunchAction.h"
#include "ui/Menu.h"
#include "ui/MenuAction.h"
#include "utilities/UIViewControllerExtended.h"
#include "viewers/KPDataDescriptorProxy.h"
#include "viewers/KPDataDescriptor_NamedValue.h"
#include "viewers/KPListEditor.h"
#include "viewers/KPNamedValueEditor.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPNamedValueListEditing)

namespace {

constexpr int64_t namedValueListType = 24;

KPAction* actionOfTask(const RefPtr<KPTask>& task)
{
    return task ? Value(task->action()).as<KPAction>() : nullptr;
}

} // namespace

KPNamedValueListEditing::KPNamedValueListEditing(KPTask& task, const Settings& settings)
    : m_task(&task)
    , m_settings(settings)
{
}

RefPtr<KPPropertyEditor_EmbeddedList> KPNamedValueListEditing::embeddedList(Object& owner, const Settings& settings, double height, RefPtr<Menu> commands)
{
    auto list = KPPropertyEditor_EmbeddedList::listEditorWithDataType(namedValueListType);
    // An owner that is not a task still gets its list, but without this editing as delegate.
    if (auto* task = dynamic_cast<KPTask*>(&owner))
        list->setListEditorDelegate(make<KPNamedValueListEditing>(*task, settings));
    list->setDefaultHeight(height);
    if (commands)
        list->setMenu(std::move(commands));
    return list;
}

RefPtr<Menu> KPNamedValueListEditing::fixMenu(std::function<void(bool missing)> fix)
{
    // Each command holds its own copy of the function, so whatever that captures lives as long as
    // the command does.
    return Menu::create("Fix", {
        MenuAction::create("Missing Arguments", nullptr, "fixMissingArguments", [fix](MenuAction&) { fix(true); }),
        MenuAction::create("Excess Arguments", nullptr, "fixExcessArguments", [fix](MenuAction&) { fix(false); }),
    });
}

RefPtr<KPNamedValueListEditing> KPNamedValueListEditing::ofProperty(KPTask& task, const char* listProperty)
{
    auto descriptor = task.propertyDescriptorByName(listProperty);
    auto* list = descriptor ? dynamic_cast<KPPropertyEditor_EmbeddedList*>(descriptor->propertyEditor().get()) : nullptr;
    return list ? Value(list->listEditorDelegate()).asRef<KPNamedValueListEditing>() : nullptr;
}

RefPtr<KPListEditor> KPNamedValueListEditing::listEditor() const
{
    return m_listEditor.strongRef();
}

RefPtr<KPDynamicFormEditor> KPNamedValueListEditing::formEndingEditing() const
{
    RefPtr<KPListEditor> list = listEditor();
    // The direct parent must be the form itself; a list inside another container gives null.
    RefPtr<ViewController> parent = list ? list->parentViewController() : nullptr;
    RefPtr<KPDynamicFormEditor> form(dynamic_cast<KPDynamicFormEditor*>(parent.get()));
    if (!form)
        return nullptr;
    // A field still being typed in records its text first.
    if (RefPtr<View> bound = form->boundTextComponent())
        bound->resignFirstResponder();
    return form;
}

void KPNamedValueListEditing::fixArguments(bool missing, const Array* target) const
{
    // The strong reference keeps the list editor alive through the fix; once the list has gone,
    // nothing is changed and no message appears.
    RefPtr<KPListEditor> list = listEditor();
    if (!list)
        return;
    if (!KPTask_LaunchAction::fixWorkflowArguments(missing, target, *list))
        KPProgress::sharedInstance()->popup(format("No %@ arguments", { Value(missing ? "missing" : "excess") }), String());
}

void KPNamedValueListEditing::listEditorWillStart(KPListEditor& listEditor)
{
    m_listEditor = &listEditor;
    listEditor.setDataTypeName(m_settings.typeName);
    // The type name applies to every list, the title format and default name just to those whose
    // settings ask for them.
    if (!m_settings.formatsTitles)
        return;
    RefPtr<KPDataDescriptor> handed = listEditor.dataDescriptorForType(namedValueListType);
    auto* proxy = dynamic_cast<KPDataDescriptorProxy*>(handed.get());
    auto* presenter = dynamic_cast<KPDataDescriptor_NamedValue*>(proxy ? proxy->dataDescriptor().get() : handed.get());
    // An existing title format also holds back the default name, so a presenter set up earlier
    // keeps both.
    if (!presenter || presenter->hasFormatAttributedTitle())
        return;
    if (m_settings.defaultName && presenter->defaultName().isEmpty())
        presenter->setDefaultName(m_settings.defaultName);
    // Null defaults are turned into null strings here, so that no null pointer reaches the String
    // constructor.
    presenter->setFormatAttributedTitle(KPDataDescriptor_NamedValue::createFormatAttributedTitleForVariable(
        m_settings.defaultName ? String(m_settings.defaultName) : String(), m_settings.defaultType ? String(m_settings.defaultType) : String()));
}

void KPNamedValueListEditing::listEditorEditWillStart(KPListEditor&, const Value&, ViewController& screen, KPDataDescriptor& presenter)
{
    auto* editor = dynamic_cast<KPNamedValueEditor*>(&screen);
    // Entries that open in another kind of screen keep that screen's title and delegate.
    if (!editor)
        return;
    editor->setTitle(m_settings.typeName);
    if (m_settings.nameTitle)
        editor->setNameTitle(m_settings.nameTitle);
    presenter.setDataDescriptorTypeName(m_settings.typeName);
    // The same editor may come here again with this object already in place. Storing it as the
    // original would overwrite the real delegate, which would then not hear the end of the edit.
    if (editor->delegate() != this) {
        m_editorDelegate = editor->delegate();
        // When the delegate is also an Object, this reference keeps it alive until the end has
        // been passed on.
        m_editorDelegateKeeper = RefPtr<Object>(dynamic_cast<Object*>(m_editorDelegate));
    }
    editor->setDelegate(this);
}

void KPNamedValueListEditing::namedValueEditorFinished(KPNamedValueEditor& editor, bool saved)
{
    // The fields are emptied before the call, so a new edit started from inside it can store its
    // own delegate without losing it afterwards. The local keeper holds the old delegate until the
    // call returns.
    KPNamedValueEditorDelegate* original = m_editorDelegate;
    RefPtr<Object> keeper = std::move(m_editorDelegateKeeper);
    m_editorDelegate = nullptr;
    if (original)
        original->namedValueEditorFinished(editor, saved);
}

String KPNamedValueListEditing::namedValueEditorCheckName(KPNamedValueEditor&, const String& name)
{
    // The "%@" goes back unfilled; a null string means there is no objection to the name.
    if (m_settings.requiresName && name.isEmpty())
        return "%@ should be specified";
    return {};
}

std::vector<String> KPNamedValueListEditing::offeredVariables() const
{
    // The task is held strongly for the length of the call; if it has already gone, no variables
    // are offered.
    RefPtr<KPTask> task = m_task.strongRef();
    KPAction* action = actionOfTask(task);
    if (!action)
        return {};
    RefPtr<KPTasks> workflow = KPTasks::workflowBeingEdited();
    if (!workflow)
        workflow = action->runtimeTasks();
    // Every name of that workflow, with the arguments and the context chain's names; of the action's other
    // workflows only the scoped names, which outlive their run.
    return action->listVariables(true, true, nullptr, workflow.get());
}

std::vector<String> KPNamedValueListEditing::namedValueEditorListVariables(KPNamedValueEditor&, View&)
{
    return offeredVariables();
}

std::vector<String> KPNamedValueListEditing::namedValueEditorVariableProperties(
    KPNamedValueEditor&, const String& variable, RefPtr<KPVariableClass>* returnVariableType)
{
    RefPtr<KPTask> task = m_task.strongRef();
    KPAction* action = actionOfTask(task);
    return action ? action->variableProperties(variable, nullptr, returnVariableType, nullptr) : std::vector<String> {};
}

namespace {

// The pointer returned refers into the screen that `holder` keeps, so it must not be used after
// `holder` is released or reassigned.
KPHelpHost* helpHostAbove(KPNamedValueEditor& editor, RefPtr<ViewController>& holder)
{
    holder = UIViewControllerExtended::parentOrSiblingViewControllerOfProtocol(editor, KPHelpHost::protocolName);
    return dynamic_cast<KPHelpHost*>(holder.get());
}

} // namespace

bool KPNamedValueListEditing::namedValueEditorCanShowHelp(KPNamedValueEditor& editor)
{
    RefPtr<ViewController> holder;
    return helpHostAbove(editor, holder);
}

void KPNamedValueListEditing::namedValueEditorShowHelp(KPNamedValueEditor& editor)
{
    RefPtr<ViewController> holder;
    // The host is looked up again instead of being kept from namedValueEditorCanShowHelp, so a
    // host that has left the screen since then is not called.
    if (auto* host = helpHostAbove(editor, holder))
        host->showHelp();
}
