/*
 * Lets a form pick an action through the favorites chooser and hands the choice to a callback or
 * writes it into the task's rows. choose wraps the callback in a delegate for the chooser;
 * chooseIntoRows builds on it and changes the rows through the workflow chooser.
 */
#include "tasks/flow/KPActionChooserField.h"

#include "engine/KPTask.h"
#include "launcher/KPFavoritesChooser.h"
#include "model/KPAction.h"
#include "runtime/WeakPtr.h"
#include "tasks/flow/KPWorkflowChooser.h"
#include "ui/ViewController.h"

using namespace Orvex;

namespace {

class FieldChoice final : public KPFavoritesChooserDelegate {
public:
    FieldChoice(bool offerCatalogue, KPActionChooserField::Chosen chosen)
        : m_offerCatalogue(offerCatalogue)
        , m_chosen(std::move(chosen))
    {
    }

    void favoriteChosen(const RefPtr<KPAction>& action, bool isDirectoryAction) override
    {
        // A null action or an empty callback ends the choice without effect.
        if (action && m_chosen)
            m_chosen(*action, isDirectoryAction);
    }
    void noFavorites() override { }
    // Directory actions are accepted only when the catalogue is offered; other actions always are.
    bool acceptFavorite(const KPAction&, bool isDirectoryAction) override { return m_offerCatalogue || !isDirectoryAction; }

private:
    bool m_offerCatalogue;
    KPActionChooserField::Chosen m_chosen;
};

} // namespace

namespace KPActionChooserField {

void choose(ViewController& form, bool offerCatalogue, Chosen chosen)
{
    KPFavoritesChooser::chooser()->present(RefPtr<ViewController>(&form), std::make_shared<FieldChoice>(offerCatalogue, std::move(chosen)));
}

void chooseIntoRows(KPTask& task, ViewController& form, const char* uidProperty, const char* titleProperty)
{
    // The choice comes after this function has returned, so the task is held weakly and a choice
    // for a vanished task is dropped.
    WeakPtr<KPTask> weakTask(&task);
    // Only the property name pointers are captured, not their text, so callers must pass strings
    // that outlive the chooser, such as literals.
    choose(form, false, [weakTask, uidProperty, titleProperty](KPAction& action, bool) {
        RefPtr<KPTask> task = weakTask.strongRef();
        if (!task)
            return;
        KPWorkflowChooser::changeRow(*task, uidProperty, Value(action.uid()));
        if (titleProperty)
            KPWorkflowChooser::changeRow(*task, titleProperty, Value(action.displayName()));
    });
}

} // namespace KPActionChooserField
