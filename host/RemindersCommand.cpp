/*
 * Opens the host's window on the reminders activity, optionally at one list. The arguments and the
 * display are checked before the presenter is installed, so a failed start leaves the current
 * presenter as it was.
 */
#include "HostCommands.h"
#include "HostActivities.h"
#include "HostRemindersActivity.h"
#include "engine/KPScreenProgressDisplay.h"

#include "ui/DeviceProfile.h"
#include "ui/WindowPresenter.h"
#include <cstdlib>

using namespace Orvex;

int remindersCommand(const HostArguments& arguments)
{
    String listIdentifier;
    // An empty identifier after --list falls through to the usage error; no arguments at all is
    // valid and leaves listIdentifier unset.
    if (arguments.size() == 2 && arguments[0] == "--list" && !arguments[1].empty())
        listIdentifier = String::fromUTF8(arguments[1]);
    else if (!arguments.empty())
        return HostStore::fail(2, "usage: orvex reminders [--list IDENTIFIER]");
    // The lists and a list's reminders side by side, unless the person chose a device profile.
    if (!std::getenv("ORVEX_DEVICE"))
        DeviceProfile::setCurrent("tablet-1024");
    RefPtr<WindowPresenter> window;
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))
        window = WindowPresenter::create();
    if (!window)
        return HostStore::fail(1, "the reminders need a display");
    Presenter::setCurrent(window);
    KPScreenProgressDisplay::install();
    // Declared here so that it lives until run returns.
    HostRemindersActivity::ActionEditor actionEditor;
    return HostActivities::run(window, HostActivities::Reminders, listIdentifier);
}
