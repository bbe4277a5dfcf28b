#include "FrameworkInfo.h"
#include "HostCommands.h"
#include "HostOrvexSupport.h"
#include "HostReminders.h"
#include "HostTermination.h"
#include "HostURLHandler.h"
#include "HostUsage.h"
#include "HostWidgetExport.h"
#include "engine/KPScreenProgressDisplay.h"
#include "engine/KPTask.h"
#include "services/KPFrameworkStartup.h"
#include "ui/TerminalPresenter.h"
#include "ui/WindowPresenter.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// Screens reach a person through a window where a display is available, else through the terminal;
// without either they are answered as in background runs.
void installPresenter(bool headless)
{
    if (!headless && (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))) {
        if (auto window = Orvex::WindowPresenter::create()) {
            Orvex::Presenter::setCurrent(window);
            KPScreenProgressDisplay::install();
            // The window takes clicks and typing and is drawn only while it is pumped on the main loop.
            window->run();
            return;
        }
    }
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO))
        Orvex::Presenter::setCurrent(Orvex::TerminalPresenter::create());
}

} // namespace

int hostMain(int argc, char** argv)
{
    bool headless = argc > 1 && std::strcmp(argv[1], "--headless") == 0;
    if (headless) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        printHostUsage(stderr);
        return 2;
    }
    std::string command = argv[1];
    if (command == "--version" || command == "version") {
        std::printf("orvex %s\n", OrvexFramework::version().utf8().c_str());
        return 0;
    }
    if (isHostHelpCommand(command.c_str())) {
        printHostUsage(stdout);
        return 0;
    }
    KPOrvexSupport::setOrvexSupport(Orvex::make<HostOrvexSupport>());
    KPFrameworkStartup::start();
    // The listing neither runs nor shows an action, so it leaves the reminders unregistered and the
    // widget's favorites as they are: both would make the performer, and the reminders its scheduler,
    // which read their suites.
    std::optional<HostReminders> reminders;
    // The favorites the widget shows follow the runs of every other command.
    std::optional<HostWidgetExport> widgetExport;
    if (command != "list") {
        reminders.emplace();
        widgetExport.emplace();
    }
    // Links that tasks open reach the desktop's opener once their run has ended.
    HostURLHandler links;
    KPTask::setURLHandler(&links);
    struct HandlerReset {
        ~HandlerReset() { KPTask::setURLHandler(nullptr); }
    } reset;
    HostArguments arguments(argv + 2, argv + argc);
    if (command == "list")
        return listCommand(arguments);
    if (command == "show")
        return showCommand(arguments);
    if (command == "import")
        return importCommand(arguments);
    if (command == "export")
        return exportCommand(arguments);
    if (command == "snapshot")
        return snapshotCommand(arguments);
    if (command == "inbox")
        return inboxCommand(arguments);
    if (command == "glance")
        return glanceCommand(arguments);
    if (command == "launcher")
        return launcherCommand(arguments);
    if (command == "reminders")
        return remindersCommand(arguments);
    if (command == "run" || command == "open") {
        installPresenter(headless);
        // SIGTERM and SIGINT cancel the runs, close the window and end the process.
        HostTermination termination;
        int status = command == "run" ? runCommand(arguments) : openCommand(arguments);
        termination.finish();
        return status;
    }
    installPresenter(headless);
    std::fprintf(stderr, "orvex: unknown command '%s'\n", command.c_str());
    printHostUsage(stderr);
    return 2;
}

int orvexHostMain(int argc, char** argv)
{
    return hostMain(argc, argv);
}
