/*
 * Carries one request from the choice of an action to its run. The chooser gets the request's
 * input types and answers through a delegate that holds this controller weakly. A chosen action
 * has its input loaded by the request, then goes through the question for catalogue actions, and
 * ends in a single call that hands the install and launch flags to the request. The request keeps
 * the outcome; the controller keeps only the screen that the runs go over, which is null until the
 * chooser has been shown, so showing it comes first.
 */
#include "ActionViewController.h"

#include "ActionRequest.h"
#include "engine/KPProgress.h"
#include "launcher/KPFavoritesChooser.h"
#include "launcher/KPFavoritesChooserScreen.h"
#include "model/KPAction.h"
#include "notify/MemoryWarningMonitor.h"
#include "notify/NotificationCenter.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/WeakPtr.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/DeviceProfile.h"
#include "ui/NavigationController.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(ActionViewController)

namespace {

// Not an owning pointer: it is set when a view loads and cleared by the destructor, so it is null
// before the first load and never extends the controller's life.
ActionViewController* activeActionController = nullptr;

// The chooser keeps its delegate for as long as it is shown; the delegate does not keep the screen.
class ActionChooserDelegate final : public KPFavoritesChooserDelegate {
public:
    explicit ActionChooserDelegate(ActionViewController& controller)
        : m_controller(&controller)
    {
    }
    void favoriteChosen(const RefPtr<KPAction>& action, bool isDirectoryAction) override
    {
        // The strong reference is null once the controller is gone, so a late answer is dropped;
        // otherwise it holds the controller until the call returns.
        if (RefPtr<ActionViewController> controller = m_controller.strongRef())
            controller->favoriteChosen(action, isDirectoryAction);
    }
    void noFavorites() override
    {
        if (RefPtr<ActionViewController> controller = m_controller.strongRef())
            controller->noFavorites();
    }

private:
    WeakPtr<ActionViewController> m_controller;
};

} // namespace

ActionViewController::ActionViewController(RefPtr<ActionRequest> request)
    : m_request(std::move(request))
{
    if (DeviceProfile::current().idiom == UserInterfaceIdiom::Pad)
        setPreferredContentSize({ 760, 1024 });
}

ActionViewController::~ActionViewController()
{
    // The comparison matters when a newer controller has loaded its view since: destroying the
    // older one must leave the newer pointer in place.
    if (activeActionController == this)
        activeActionController = nullptr;
}

ActionViewController* ActionViewController::actionViewController()
{
    return activeActionController;
}

void ActionViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    activeActionController = this;
    // Captured weakly because the controller itself holds the observer; a strong capture could
    // keep the controller alive through its own registration.
    WeakPtr<ActionViewController> weakSelf(this);
    m_memoryWarningObserver = NotificationCenter::defaultCenter().addObserver(MemoryWarningMonitor::notification, [weakSelf](const Notification&) {
        if (RefPtr<ActionViewController> self = weakSelf.strongRef())
            self->didReceiveMemoryWarning();
    });
}

void ActionViewController::didReceiveMemoryWarning()
{
    Log::write("didReceiveMemoryWarning");
}

bool ActionViewController::showChooser()
{
    KPFavoritesChooserOptions options;
    options.utis = m_request->inputTypes();
    options.previewAvailable = false;
    options.allowActionPerformerPerformAction = true;
    options.inExtension = true;
    RefPtr<ViewController> shown = KPFavoritesChooser::chooser()->present(RefPtr<ViewController>(this), std::make_shared<ActionChooserDelegate>(*this), options);
    // The runs go over the chooser screen itself, which stays while they run.
    auto* navigation = dynamic_cast<NavigationController*>(shown.get());
    // A null or non-navigation result gives no screen here, so the next line falls back to
    // whatever was shown. If nothing was, the stored parent is null and the caller gets false.
    KPFavoritesChooserScreen* screen = navigation ? KPFavoritesChooserScreen::chooserIn(*navigation) : nullptr;
    m_favoritesChooser = screen ? RefPtr<ViewController>(screen) : shown;
    return shown != nullptr;
}

void ActionViewController::favoriteChosen(const RefPtr<KPAction>& action, bool isDirectoryAction)
{
    auto progress = KPProgress::sharedInstance();
    // A null action means that the chooser ended without a choice.
    if (!action) {
        progress->hide();
        m_request->cancel("No action was chosen");
        return;
    }
    progress->setTitle("Loading Data...");
    progress->show();
    // Both callbacks hold this reference, so the controller outlives a load that may wait up to
    // `inputLoadLimit` seconds.
    RefPtr<ActionViewController> protector(this);
    m_request->loadInput(action,
        [protector, action, isDirectoryAction](RefPtr<Dictionary> arguments) {
            KPProgress::sharedInstance()->hide();
            protector->promptToPerform(action, std::move(arguments), isDirectoryAction);
        },
        [protector] {
            KPProgress::sharedInstance()->hide();
            auto alert = AlertController::create("Orvex", "Unable to load data");
            // The button needs only the request, which stays pending until OK is pressed.
            RefPtr<ActionRequest> request = protector->m_request;
            alert->addAction(AlertAction::create("OK", AlertAction::Style::Cancel, [request](AlertAction&) { request->cancel("Unable to load data"); }));
            protector->presentAlert(alert);
        });
}

void ActionViewController::noFavorites()
{
    // For a primary type of "public.url" the text reads "There's no action suitable to handle
    // 'public.url' items"; it also serves as the reason for cancelling.
    String message = format("There's no action suitable to handle '%@' items", { m_request->primaryType() });
    auto alert = AlertController::create("Orvex", message);
    RefPtr<ActionRequest> request = m_request;
    alert->addAction(AlertAction::create("OK", AlertAction::Style::Cancel, [request, message](AlertAction&) { request->cancel(message); }));
    presentAlert(alert);
}

void ActionViewController::promptToPerform(const RefPtr<KPAction>& action, RefPtr<Dictionary> arguments, bool isDirectoryAction)
{
    if (!isDirectoryAction) {
        // A store action is already installed, hence install false and launch true.
        perform(action, arguments, false, true);
        return;
    }
    auto alert = AlertController::create(action->displayName(), action->description());
    RefPtr<ActionViewController> protector(this);
    // Cancel closes the question only: the chooser stays for another choice.
    alert->addAction(AlertAction::create("Cancel", AlertAction::Style::Cancel));
    alert->addAction(AlertAction::create("Launch", AlertAction::Style::Default,
        [protector, action, arguments](AlertAction&) { protector->perform(action, arguments, false, true); }));
    // Installing alone queues no run; if the action needs no initialisation tasks either, the
    // request completes with no items.
    alert->addAction(AlertAction::create("Install", AlertAction::Style::Default,
        [protector, action, arguments](AlertAction&) { protector->perform(action, arguments, true, false); }));
    alert->addAction(AlertAction::create("Install and Launch", AlertAction::Style::Default,
        [protector, action, arguments](AlertAction&) { protector->perform(action, arguments, true, true); }));
    presentAlert(alert);
}

void ActionViewController::perform(const RefPtr<KPAction>& action, const RefPtr<Dictionary>& arguments, bool install, bool launch)
{
    // The result can be ignored because a run that cannot be queued has already cancelled the
    // request.
    m_request->run(action, arguments, install, launch, m_favoritesChooser);
}

void ActionViewController::presentAlert(RefPtr<ViewController> alert)
{
    // The chooser or another screen may already be over this one, so the alert goes over the
    // topmost; this controller presents it when there is none.
    RefPtr<ViewController> topmost = ViewController::topmostPresented(RefPtr<ViewController>(this));
    (topmost ? topmost : RefPtr<ViewController>(this))->presentViewController(alert, true);
}
