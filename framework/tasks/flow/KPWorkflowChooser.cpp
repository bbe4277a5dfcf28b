/*
 * Lets a task editor offer a list of workflows and receive the one picked. Push wraps the
 * workflows as chooser items and installs a KPWorkflowChooser as delegate; the chooser asks it for
 * each item's name and reports the selection, which goes to the stored function. The other static
 * helpers serve the editors around that: they find the action being edited, list its menu
 * workflows and write a value through a property's row.
 */
#include "tasks/flow/KPWorkflowChooser.h"

#include "engine/KPActionEditorContext.h"
#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor.h"
#include "model/KPAction.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "ui/NavigationController.h"
#include "utilities/UIViewControllerExtended.h"
#include "viewers/KPChooserView.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPWorkflowChooser)

KPWorkflowChooser::KPWorkflowChooser(Chosen chosen)
    : m_chosen(std::move(chosen))
{
}

void KPWorkflowChooser::push(ViewController& screen, const std::vector<RefPtr<KPTasks>>& workflows, Chosen chosen)
{
    RefPtr<NavigationController> navigation = screen.navigationController();
    if (!navigation)
        return;
    auto items = Array::create();
    // The items are the workflow objects themselves, so itemSelected gets the picked one back
    // without a lookup by name or index.
    for (const auto& workflow : workflows)
        items->append(Value(workflow));
    auto chooser = KPChooserView::newInstance();
    chooser->setTitle("Workflows");
    chooser->setSingeSelection(true);
    // The chooser holds its delegate for as long as it is shown.
    auto delegate = make<KPWorkflowChooser>(std::move(chosen));
    chooser->setChooserViewDelegate(delegate.get());
    chooser->setItems(items);
    navigation->pushViewController(chooser, true);
}

RefPtr<KPAction> KPWorkflowChooser::actionBeingEdited(ViewController& screen, const KPTask& task)
{
    RefPtr<ViewController> holder = UIViewControllerExtended::parentOrSiblingViewControllerOfProtocol(screen, KPActionEditorContext::protocolName);
    // An editor that has no action open is passed over as well, and the task's own action is used.
    if (auto* editor = dynamic_cast<KPActionEditorContext*>(holder.get()); editor && editor->action())
        return editor->action();
    return Value(task.action()).asRef<KPAction>();
}

std::vector<RefPtr<KPTasks>> KPWorkflowChooser::menuWorkflows(const KPAction& action)
{
    std::vector<RefPtr<KPTasks>> workflows;
    RefPtr<Array> menus = action.menuWorkflows();
    for (const auto& element : *menus) {
        // Elements that are not workflows are dropped; the rest keep their order.
        if (auto* workflow = element.as<KPTasks>())
            workflows.emplace_back(workflow);
    }
    return workflows;
}

void KPWorkflowChooser::changeRow(KPTask& task, const char* property, const Value& value)
{
    // Goes through the row's editor instead of the task's setter. Without a descriptor or an
    // editor for the property, nothing changes.
    if (auto descriptor = task.propertyDescriptorByName(property)) {
        if (auto editor = descriptor->propertyEditor())
            editor->changePropertyValue(*descriptor, value);
    }
}

String KPWorkflowChooser::itemName(const Value& item, KPChooserView&)
{
    auto* workflow = item.as<KPTasks>();
    return workflow ? workflow->expandedDisplayName() : item.description();
}

void KPWorkflowChooser::itemSelected(const Value& item, KPChooserView&)
{
    // The function is empty in a default-constructed chooser, and calling an empty std::function
    // throws.
    if (auto* workflow = item.as<KPTasks>(); workflow && m_chosen)
        m_chosen(*workflow);
}
