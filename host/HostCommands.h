#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"
#include <cstdint>
#include <string>
#include <vector>

namespace Orvex {
class SegmentedControl;
class ViewController;
} // namespace Orvex
class KPActionBase;
class KPActionDataSource;
class KPActionPerformer;

// The store commands of the host stand-in. Each takes the arguments after its name and answers the exit
// status: 0 on success, 1 when what it was asked for does not exist or cannot be done, 2 for bad usage.
using HostArguments = std::vector<std::string>;

int listCommand(const HostArguments&);
int showCommand(const HostArguments&);
int importCommand(const HostArguments&);
int exportCommand(const HostArguments&);
int snapshotCommand(const HostArguments&);
// Renders an action's tile with its glance to a PNG, or shows the glance preview in a window.
int glanceCommand(const HostArguments&);
// The store's launcher grid in a window, where a tap runs an action or opens a folder.
int launcherCommand(const HostArguments&);
// The reminders' lists and a list's reminders in a window ("--list IDENTIFIER" opens that list), with the
// host's action editor for reminders.
int remindersCommand(const HostArguments&);
// The launcher's screen: the store's grid, with the host's activity switcher in its bar.
Orvex::RefPtr<Orvex::ViewController> makeLauncherScreen(Orvex::RefPtr<KPActionDataSource>, Orvex::RefPtr<Orvex::SegmentedControl> switcher);
int runCommand(const HostArguments&);
int openCommand(const HostArguments&);
// The share inbox: lists it, imports it (action documents into the store, anything else into local
// file storage) and clears what was imported, or clears it all.
int inboxCommand(const HostArguments&);

// The exit status for a run's result, as `orvex run` and `orvex open` end: 0 for success (a suspended
// run too), 2 for cancel, 1 for failure; the last two say so on the standard error.
int runExitStatus(int64_t result, const Orvex::String& failMessage);

// The performer's queue has nothing waiting or under way, and its run thread has taken the last end step
// of its last run.
bool performerSettled(KPActionPerformer&);

// The whole command line of `orvex` (the executable's name first): picks the presenter, starts the
// framework and runs the command. Programs that add to the framework first (test hosts) call it too.
int hostMain(int argc, char** argv);

// `hostMain` under the name the `orvex` launcher looks up after loading the host library.
extern "C" int orvexHostMain(int argc, char** argv);

namespace HostStore {

// The process's store. A data root that has never held a store starts with the sample actions.
Orvex::RefPtr<KPActionDataSource> open();

// The action or folder with that uid, else with that short identifier; null when there is none.
Orvex::RefPtr<KPActionBase> find(KPActionDataSource&, const std::string& identifier);

// Writes "orvex: <message>" to the standard error and answers the status to exit with.
int fail(int status, const std::string& message);

// The store and the action or folder an identifier names; when either is missing, `status` is the exit
// status and the reason has been written.
struct Found {
    Orvex::RefPtr<KPActionDataSource> store;
    Orvex::RefPtr<KPActionBase> object;
    int status { 0 };
};
Found openAndFind(const std::string& identifier);

} // namespace HostStore
