#pragma once

#include "notify/NotificationObserver.h"
#include "ui/ViewController.h"

namespace Orvex {
class Dictionary;
}
class ActionRequest;
class KPAction;

// The action extension's screen: the favorites chooser over it offers the actions that take the
// request's types. The chosen action's input loads first ("Unable to load data" ends the request when
// nothing has the first input type); then a store action runs at once, while a catalogue action first
// asks whether to launch it, install it, or both. The runs go over the chooser. Choosing nothing cancels
// the request. Main thread only.
class ActionViewController final : public Orvex::ViewController {
    ORVEX_OBJECT(ActionViewController, Orvex::ViewController)
public:
    explicit ActionViewController(Orvex::RefPtr<ActionRequest>);
    ~ActionViewController() override;

    // The process's one screen, from when its view loaded; the host support shows run screens over it.
    static ActionViewController* actionViewController();

    // Shows the chooser over this screen, which must be on screen.
    bool showChooser();
    // What the runs go over: the chooser screen, once shown.
    const Orvex::RefPtr<Orvex::ViewController>& favoritesChooser() const { return m_favoritesChooser; }

    void favoriteChosen(const Orvex::RefPtr<KPAction>&, bool isDirectoryAction);
    void noFavorites();
    // The process's memory warning (MemoryWarningMonitor), from when the view loaded: nothing of the
    // request can be let go, so it is only logged.
    void didReceiveMemoryWarning();

protected:
    void viewDidLoad() override;

private:
    void promptToPerform(const Orvex::RefPtr<KPAction>&, Orvex::RefPtr<Orvex::Dictionary> arguments, bool isDirectoryAction);
    void perform(const Orvex::RefPtr<KPAction>&, const Orvex::RefPtr<Orvex::Dictionary>& arguments, bool install, bool launch);
    void presentAlert(Orvex::RefPtr<Orvex::ViewController>);

    Orvex::RefPtr<ActionRequest> m_request;
    Orvex::RefPtr<Orvex::ViewController> m_favoritesChooser;
    Orvex::NotificationObserver m_memoryWarningObserver;
};
