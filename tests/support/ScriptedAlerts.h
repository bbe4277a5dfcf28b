#pragma once

#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/ScriptedPresenter.h"

namespace OrvexTest {

// Taps the button of that title on the newest alert that is still up; false when there is none.
inline bool tapNewestAlertButton(Orvex::ScriptedPresenter& presenter, const char* title)
{
    Orvex::RefPtr<Orvex::AlertController> alert = presenter.lastAlert();
    if (!alert || !alert->presentingViewController())
        return false;
    Orvex::RefPtr<Orvex::AlertAction> action = alert->actionWithTitle(title);
    if (!action)
        return false;
    alert->selectAction(*action);
    return true;
}

inline Orvex::String newestAlertTitle(const Orvex::ScriptedPresenter& presenter)
{
    Orvex::RefPtr<Orvex::AlertController> alert = presenter.lastAlert();
    return alert ? alert->title() : Orvex::String();
}

inline Orvex::String newestAlertMessage(const Orvex::ScriptedPresenter& presenter)
{
    Orvex::RefPtr<Orvex::AlertController> alert = presenter.lastAlert();
    return alert ? alert->message() : Orvex::String();
}

} // namespace OrvexTest
