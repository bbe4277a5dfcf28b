/*
 * Blocks a run until the person has answered the file browser. choose builds the browser in a
 * callback of presentAndWait and gives it a BrowserAnswer as delegate; the delegate stores the
 * choice and calls the Done function, which ends the wait. choose then turns the outcome of the
 * wait into an Answer.
 */
#include "tasks/textweb/KPFileBrowserPrompt.h"

#include "engine/KPRuntimeActionContext.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "services/KPFileViewController.h"
#include "services/KPNavigationController.h"
#include "services/KPFileViewControllerDelegate.h"
#include "services/KPOrvexSupport.h"
#include "ui/Presenter.h"
#include <memory>
#include <mutex>

using namespace Orvex;

namespace KPFileBrowserPrompt {

namespace {

// Receives the browser's one answer on the main loop and ends the wait.
class BrowserAnswer final : public KPFileViewControllerDelegate {
public:
    // The files are kept as their description strings. The lock is held until finish() has
    // returned, so the woken run thread can read the answer only once it is complete.
    void filesSelected(KPFileViewController&, const Set& files, bool all) override
    {
        std::lock_guard lock(m_lock);
        m_answer.kind = Answer::Kind::Chosen;
        for (const Value& file : files)
            m_answer.files.push_back(file.description());
        m_answer.all = all;
        finish();
    }
    void fileViewControllerCancelled(KPFileViewController&) override
    {
        std::lock_guard lock(m_lock);
        m_answer.kind = Answer::Kind::Cancelled;
        finish();
    }
    void setDone(Presenter::Done done) { m_done = std::move(done); }
    Answer answer()
    {
        std::lock_guard lock(m_lock);
        return m_answer;
    }

private:
    void finish()
    {
        // Emptying m_done first means that a second callback cannot end the wait again.
        if (auto done = std::exchange(m_done, nullptr))
            done();
    }

    std::mutex m_lock;
    Answer m_answer;
    Presenter::Done m_done;
};

} // namespace

// A default Answer has the kind CannotPresent, so the plain `return {}` paths tell the caller that
// no browser was shown, as opposed to Cancelled.
Answer choose(KPRuntimeActionContext& context, const Value& parent, std::function<void(KPFileViewController&)> configure)
{
    // Nobody could answer a browser in a background run.
    if (context.actionPerformType() == 4)
        return {};
    // Shared between this call and the presenting callback, because the browser is given only a
    // plain pointer to it.
    auto receiver = std::make_shared<BrowserAnswer>();
    RefPtr<ViewController> parentController = parent.asRef<ViewController>();
    auto outcome = Presenter::presentAndWait(context.condition(), [receiver, configure, parentController](Presenter::Done done) -> RefPtr<ViewController> {
        RefPtr<ViewController> host = parentController ? parentController : KPOrvexSupport::orvexSupport()->rootViewController();
        if (!host) {
            Log::write("The file browser has nowhere to be shown");
            return nullptr;
        }
        auto browser = KPFileViewController::newInstance();
        browser->setFileViewControllerDelegate(receiver.get());
        configure(*browser);
        KPNavigationController::setSheetPresentationStyle(*browser);
        // Done must be in place before the browser appears, as an answer that found m_done empty
        // would leave the run waiting.
        receiver->setDone(std::move(done));
        if (!host->presentViewController(browser, true))
            return nullptr;
        return browser;
    });
    switch (outcome) {
    case Presenter::Outcome::Done:
        return receiver->answer();
    case Presenter::Outcome::Cancelled:
    // A wait that ended without a choice is reported as if the person had cancelled; the
    // receiver's answer is not read.
    case Presenter::Outcome::TimedOut: {
        Answer cancelled;
        cancelled.kind = Answer::Kind::Cancelled;
        return cancelled;
    }
    default:
        return {};
    }
}

} // namespace KPFileBrowserPrompt
