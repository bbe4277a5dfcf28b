/*
 * Asks the user to choose, either in a task prompt card holding a list and optional search bar, or
 * in an alert or action sheet. Both routes block until the user is done and then hand back the
 * result stored in the run context. For the card, the prompt calls back into the task to preselect
 * rows, check whether it may close and write the selection; an alert button writes its choice
 * directly. The card callbacks share the list controller, so they do nothing, or allow closing,
 * when there is none.
 */
#include "tasks/interaction/KPTask_ChoiceV2.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskPrompt.h"
#include "loop/RunLoop.h"
#include "runtime/Array.h"
#include "runtime/Color.h"
#include "ui/AlertController.h"
#include "ui/Presenter.h"
#include "ui/SearchBar.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"
#include "utilities/KPChoice.h"
#include "utilities/UIAlertControllerExtended.h"
#include "utilities/UIViewControllerExtended.h"

using namespace Orvex;

namespace {

constexpr double choiceRowHeight = 44;
constexpr double choiceSearchBarHeight = 44;

// The list with the search bar above it, laid out whenever the card sizes it.
class ChoiceListContent final : public View {
public:
    ChoiceListContent(RefPtr<SearchBar> searchBar, RefPtr<TableView> table)
        : m_searchBar(std::move(searchBar))
        , m_table(std::move(table))
    {
        // A null search bar is allowed; the table then takes the whole height.
        if (m_searchBar)
            addSubview(m_searchBar);
        addSubview(m_table);
    }

protected:
    void layoutSubviews() override
    {
        View::layoutSubviews();
        Rect area = bounds();
        double top = 0;
        if (m_searchBar) {
            m_searchBar->setFrame(Rect { { 0, 0 }, { area.size.width, choiceSearchBarHeight } });
            top = choiceSearchBarHeight;
        }
        // Clamped so that a card shorter than the search bar gives an empty table, not a negative
        // height: at height 30, 30 - 44 = -14 becomes 0.
        m_table->setFrame(Rect { { 0, top }, { area.size.width, std::max(area.size.height - top, 0.0) } });
    }

private:
    RefPtr<SearchBar> m_searchBar;
    RefPtr<TableView> m_table;
};

} // namespace

KPTaskResult KPTask_ChoiceV2::presentChoice(KPRuntimeActionContext& run, const Value& parent)
{
    if (m_presentation == Alert || m_presentation == ActionSheet)
        return presentAlertController(run, m_presentation == ActionSheet, parent);
    RefPtr<View> content;
    // Views are built on the main thread. The call waits, so capturing locals by reference is
    // sound and content is set before it is used below.
    RunLoop::performOnMainAndWait([&] {
        if (m_allowSearch) {
            m_searchBar = make<SearchBar>();
            m_searchBar->setPlaceholder("Search");
            m_searchBar->setText(m_runSearchText);
            m_searchBar->setDelegate(this);
            m_searchBar->setAccessibilityIdentifier("choiceSearch");
        }
        m_list = make<KPChoiceListController>(*this);
        content = make<ChoiceListContent>(m_searchBar, m_list->makeTableView());
        // Starting size of five rows: 5 * 44 = 220 high, or 264 with the search bar.
        content->setFrame(Rect { { 0, 0 }, { 320, choiceRowHeight * 5 + (m_searchBar ? choiceSearchBarHeight : 0) } });
    });
    RefPtr<ViewController> over(parent.as<ViewController>());
    auto outcome = KPTaskPrompt::showAndWait(this, RefPtr<KPRuntimeActionContext>(&run), content, this, over);
    // The list controller and the search bar both point back to this task, so the links are cut
    // once the card is done, even when it could not be shown.
    RunLoop::performOnMainAndWait([&] {
        if (m_list)
            m_list->detach();
        if (m_searchBar)
            m_searchBar->setDelegate(nullptr);
    });
    if (outcome == Presenter::Outcome::CannotPresent)
        return KPTaskResult::Failed;
    return run.taskResult();
}

KPTaskResult KPTask_ChoiceV2::presentAlertController(KPRuntimeActionContext& run, bool actionSheet, const Value&)
{
    auto choices = displayChoices();
    String title = displayTitle();
    if (!choices->count()) {
        showMessageWithTitleAndWait(title, "No buttons to present");
        return KPTaskResult::Failed;
    }
    String message = m_message.isEmpty() ? String() : run.expandMacro(m_message, true);
    RefPtr<KPRuntimeActionContext> context(&run);
    RefPtr<KPTask_ChoiceV2> self(this);
    bool withCancel = !m_hideCancelButton;
    // The handlers capture by value, and the RefPtr copies keep the context and the task alive as
    // long as the alert holds its actions.
    auto outcome = Presenter::presentAndWait(run.condition(), [=](Presenter::Done done) -> RefPtr<ViewController> {
        auto alert = AlertController::create(title, message, actionSheet ? AlertController::Style::ActionSheet : AlertController::Style::Alert);
        if (withCancel) {
            alert->addAction(AlertAction::create("Cancel", AlertAction::Style::Cancel, [context, done](AlertAction&) {
                // Stored before done() ends the wait, because the result is read from the context
                // right afterwards.
                context->setTaskResult(KPTaskResult::Cancelled);
                done();
            }));
        }
        for (const Value& item : choices->items()) {
            auto* choice = item.as<KPChoice>();
            if (!choice)
                continue;
            Value picked = item;
            alert->addAction(AlertAction::create(choice->displayTitle(), AlertAction::Style::Default, [self, picked, done](AlertAction&) {
                // Passes the KPChoice itself, not the button title, so items with equal titles
                // stay distinct.
                self->setValueForOutVariable(picked);
                done();
            }));
        }
        RefPtr<ViewController> top = UIAlertControllerExtended::presentedViewController();
        if (!top)
            return nullptr;
        UIViewControllerExtended::presentViewController(*top, alert);
        // Without a presenting controller the alert did not get on screen, so null is returned
        // instead of a controller nobody can dismiss.
        return alert->presentingViewController() ? RefPtr<ViewController>(alert) : nullptr;
    });
    if (outcome == Presenter::Outcome::CannotPresent)
        return KPTaskResult::Failed;
    return run.taskResult();
}

// A fixed style is returned unchanged. Auto gives SubTitle only to dynamic items with a nonzero
// descriptor type and Basic to the rest; it never picks RightTitle.
int64_t KPTask_ChoiceV2::listStyleForChoice(const KPChoice& choice) const
{
    if (m_style != Auto)
        return m_style;
    if (hasStaticItems())
        return Basic;
    return choice.dataDescriptorType() ? SubTitle : Basic;
}

RefPtr<TableView> KPTask_ChoiceV2::tableView() const
{
    return m_list ? m_list->tableView() : nullptr;
}

void KPTask_ChoiceV2::taskPromptWillAppear(KPTaskPrompt& prompt)
{
    if (m_list)
        m_list->cardWillAppear(prompt);
}

void KPTask_ChoiceV2::toForm(KPTaskPrompt& prompt)
{
    // With no selection variable an empty value is looked up, which still lets a default static
    // item be preselected.
    Value selected = m_selectionIn.isEmpty() ? Value() : valueForVariable(m_selectionIn);
    if (m_list)
        m_list->preselect(prompt, selectionIndicesForValue(selected));
}

bool KPTask_ChoiceV2::canClose(KPTaskPrompt&)
{
    return !m_list || m_list->canClose();
}

void KPTask_ChoiceV2::fromForm(KPTaskPrompt&)
{
    if (m_list)
        setValueForVariableForSelection(*m_list->selection());
}

void KPTask_ChoiceV2::colorAppearanceChanged(KPTaskPrompt&)
{
    if (m_list)
        m_list->reload();
}

void KPTask_ChoiceV2::searchBarTextDidChange(SearchBar&, const String& text)
{
    if (hasStaticItems())
        return;
    // Filters the full dynamic list rather than the last result, so deleting letters brings items
    // back. It must be replaced before the reload, since the list gets its rows through
    // displayChoices().
    m_filteredChoices = filterDynamicChoices(text);
    if (m_list)
        m_list->reload();
}
