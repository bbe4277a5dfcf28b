#pragma once

#include "ui/ViewController.h"

class ActionRequest;
class KPAction;

// The action extension's screen: the favorites chooser over it offers the actions that take the
// request's types. A store action runs at once; a catalogue action first asks whether to launch it,
// install it, or both. Choosing nothing cancels the request. Main thread only.
class ActionViewController final : public Orvex::ViewController {
    ORVEX_OBJECT(ActionViewController, Orvex::ViewController)
public:
    explicit ActionViewController(Orvex::RefPtr<ActionRequest>);
    ~ActionViewController() override;

    // The process's one screen, from when its view loaded; the host support shows run screens over it.
    static ActionViewController* actionViewController();

    // Shows the chooser over this screen, which must be on screen.
    bool showChooser();

    void favoriteChosen(const Orvex::RefPtr<KPAction>&, bool isDirectoryAction);
    void noFavorites();

protected:
    void viewDidLoad() override;

private:
    void promptToPerform(const Orvex::RefPtr<KPAction>&);
    void perform(const Orvex::RefPtr<KPAction>&, bool install, bool launch);
    void presentAlert(Orvex::RefPtr<Orvex::ViewController>);

    Orvex::RefPtr<ActionRequest> m_request;
};
