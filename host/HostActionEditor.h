#pragma once

#include "forms/KPDynamicFormEditorDelegate.h"
#include "ui/TableView.h"
#include "ui/TableViewController.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"
#include "viewers/KPActionIconEditorDelegate.h"
#include <functional>

class KPAction;
class KPForm;
class KPTask;

// The host's action editor: one action, worked on as a copy, in a table of its name and icon and then
// each workflow with its tasks. The name is typed in a prompt, the icon chosen in the icon editor, and a
// task's row opens the task's own form, whose values go into the task once it is saved. Save hands the
// edited copy to the caller, once the editor has gone; Cancel hands nothing. Main thread.
class HostActionEditor final : public Orvex::TableViewController
    , public Orvex::TableViewDataSource
    , public Orvex::TableViewDelegate
    , public KPActionIconEditorDelegate
    , public KPDynamicFormEditorDelegate {
    ORVEX_OBJECT(HostActionEditor, Orvex::TableViewController)
public:
    // The edited copy after Save, null after Cancel.
    using Finished = std::function<void(Orvex::RefPtr<KPAction>)>;

    HostActionEditor() = default;
    HostActionEditor(Orvex::RefPtr<KPAction> copy, Finished);
    ~HostActionEditor() override;

    // Presents an editor of the copy in a navigation controller over the parent; NO when it cannot be
    // shown.
    static bool present(Orvex::ViewController& parent, Orvex::RefPtr<KPAction> copy, Finished);

    KPAction* action() const { return m_action.get(); }
    // The rows of a workflow section: its tasks, in order.
    std::vector<Orvex::RefPtr<KPTask>> tasksInSection(size_t section) const;

    // What the rows do: the name prompt, the icon editor, a task's form.
    void editName();
    void editIcon();
    void editTask(KPTask&);
    void save();
    void cancel();

    size_t numberOfSections(Orvex::TableView&) override;
    size_t numberOfRowsInSection(Orvex::TableView&, size_t section) override;
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    Orvex::String titleForHeaderInSection(Orvex::TableView&, size_t section) override;
    void didSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;

    void actionIconEditorFinished(KPActionIconEditor&, bool saved) override;
    void dynamicFormEditorFinished(KPDynamicFormEditor&, bool success) override;

protected:
    void viewDidLoad() override;

private:
    void finish(Orvex::RefPtr<KPAction>);
    std::vector<Orvex::RefPtr<KPTasks>> workflows() const;

    Orvex::RefPtr<KPAction> m_action;
    Finished m_finished;
    // The task whose form is open, and that form.
    Orvex::RefPtr<KPTask> m_editedTask;
    Orvex::RefPtr<KPForm> m_taskForm;
};
