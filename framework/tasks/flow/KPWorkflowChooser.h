#pragma once

#include "runtime/Object.h"
#include "viewers/KPChooserViewDelegate.h"
#include <functional>
#include <vector>

class KPAction;
class KPChooserView;
class KPTask;
class KPTasks;
namespace Orvex {
class ViewController;
}

// The "Workflows" chooser that the flow tasks' editors push over their form: one tap picks a workflow,
// named by its expanded display name, and hands it to the owner's function; the chooser then goes back.
class KPWorkflowChooser final : public Orvex::Object, public KPChooserViewDelegate {
    ORVEX_OBJECT(KPWorkflowChooser, Orvex::Object)
public:
    using Chosen = std::function<void(KPTasks&)>;

    KPWorkflowChooser() = default;
    explicit KPWorkflowChooser(Chosen);

    // Pushes the chooser over the screen on its navigation; nothing when the screen has none.
    static void push(Orvex::ViewController& screen, const std::vector<Orvex::RefPtr<KPTasks>>&, Chosen);
    // The action open in the host's action editor above the screen (a parent or sibling conforming to
    // KPActionEditorContext), else the task's own action; null when neither is.
    static Orvex::RefPtr<KPAction> actionBeingEdited(Orvex::ViewController& screen, const KPTask&);
    // The action's Menu/Utility workflows, in order.
    static std::vector<Orvex::RefPtr<KPTasks>> menuWorkflows(const KPAction&);
    // Pushes the value into the row that shows the task's property, which records it as if typed.
    static void changeRow(KPTask&, const char* property, const Orvex::Value&);

    Orvex::String itemName(const Orvex::Value&, KPChooserView&) override;
    Orvex::String itemDescription(const Orvex::Value&, KPChooserView&) override { return {}; }
    void itemsChosen(Orvex::Array&, KPChooserView&) override { }
    void itemSelected(const Orvex::Value&, KPChooserView&) override;

private:
    Chosen m_chosen;
};
