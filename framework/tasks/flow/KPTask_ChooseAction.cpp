/*
 * Shows the favorites chooser and keeps the run waiting until the person has answered. The
 * presenting closure makes an ActionChoice, which is the chooser's delegate and owns the callback
 * that ends the wait. Its first answer records the action and the result and then calls that
 * callback. perform then reads both back and writes the output variable when an action was chosen.
 */
#include "tasks/flow/KPTask_ChooseAction.h"

#include "engine/KPRuntimeActionContext.h"
#include "launcher/KPFavoritesChooser.h"
#include "model/KPAction.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "services/KPOrvexSupport.h"
#include "text/AttributedString.h"
#include "ui/Presenter.h"
#include "ui/ViewController.h"
#include <atomic>
#include <mutex>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ChooseAction,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Choose Action", .taskFunctionName = "chooseAction", .takesInput = false });
    table.hide(KPTaskRows::input | KPTaskRows::defaultValue | KPTaskRows::prompting))

namespace {

// The chooser's answers for one perform: the first sets the result and ends the wait; later ones (a
// Cancel after "nothing to offer") change nothing.
class ActionChoice final : public KPFavoritesChooserDelegate {
public:
    explicit ActionChoice(Presenter::Done done)
        : m_done(std::move(done))
    {
    }

    void favoriteChosen(const RefPtr<KPAction>& action, bool) override
    {
        // A null action counts as Cancel, so Success always comes with an action.
        finish(action ? KPTaskResult::Success : KPTaskResult::Cancelled, action);
    }
    void noFavorites() override { finish(KPTaskResult::Failed, nullptr); }
    bool acceptFavorite(const KPAction&, bool isDirectoryAction) override { return !isDirectoryAction; }

    KPTaskResult result() const { return m_result.load(); }
    RefPtr<KPAction> chosen() const
    {
        std::lock_guard lock(m_lock);
        return m_chosen;
    }

private:
    void finish(KPTaskResult result, const RefPtr<KPAction>& action)
    {
        // exchange returns the old value, so even when two answers arrive together just one of
        // them sees false and goes on.
        if (m_finished.exchange(true))
            return;
        {
            std::lock_guard lock(m_lock);
            m_chosen = action;
        }
        // The action and the result must both be stored before m_done is called, because m_done
        // releases the run that reads them.
        m_result = result;
        m_done();
    }

    Presenter::Done m_done;
    std::atomic<bool> m_finished { false };
    std::atomic<KPTaskResult> m_result { KPTaskResult::Failed };
    mutable std::mutex m_lock;
    RefPtr<KPAction> m_chosen;
};

} // namespace

KPTaskResult KPTask_ChooseAction::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    if (!canShowMessage() || !Presenter::current()->canPresent()) {
        Log::write("Choose Action: the chooser cannot be shown here");
        return KPTaskResult::Failed;
    }
    RefPtr<ViewController> over = parent.asRef<ViewController>();
    // The delegate can be made only once the closure receives done, so perform shares a holder
    // that the closure fills. As the closure owns a share of it too, the holder stays valid
    // however long the closure lives.
    auto choice = std::make_shared<std::shared_ptr<ActionChoice>>();
    auto outcome = Presenter::presentAndWait(run->condition(), [over, choice](Presenter::Done done) -> RefPtr<ViewController> {
        RefPtr<ViewController> base = over ? over : KPOrvexSupport::orvexSupport()->rootViewController();
        if (!base)
            return nullptr;
        *choice = std::make_shared<ActionChoice>(std::move(done));
        return KPFavoritesChooser::chooser()->present(base, *choice);
    });
    // The holder is still empty when there was no screen to present over, so it is checked before
    // result() is called through it.
    if (outcome != Presenter::Outcome::Done || !*choice) {
        if (outcome == Presenter::Outcome::CannotPresent)
            Log::write("Choose Action: the chooser cannot be shown here");
        return outcome == Presenter::Outcome::Cancelled ? KPTaskResult::Cancelled : KPTaskResult::Failed;
    }
    KPTaskResult result = (*choice)->result();
    // After Cancel or a failure nothing is written here, so the output variable is left as it was.
    if (result == KPTaskResult::Success)
        setValueForOutVariable(Value((*choice)->chosen()));
    return result;
}

String KPTask_ChooseAction::descriptionMarkup() const
{
    return format("Choose an action and assign it to %@", { taggedVariable(Value(outVariableTitle())) });
}
