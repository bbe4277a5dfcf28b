#include "FrameworkInfo.h"
#include "HostCommands.h"
#include "HostOrvexSupport.h"
#include "engine/KPScreenProgressDisplay.h"
#include "services/KPFrameworkStartup.h"
#include "ui/TerminalPresenter.h"
#include "ui/WindowPresenter.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

void printUsage(FILE* out)
{
    std::fputs("usage: orvex [--version] [--help] COMMAND [ARGUMENTS]\n"
               "\n"
               "The command-line host of the Orvex automation engine.\n"
               "\n"
               "  --version                   print the framework version\n"
               "  --help                      print this help\n"
               "  list                        list the actions and folders of the store\n"
               "  show UID|SHORTUID           show an action and the tasks of its workflows\n"
               "  import FILE.action|.actions add the actions of a file to the store\n"
               "  export UID|SHORTUID FILE    write an action to a file for sharing\n"
               "  run UID|SHORTUID [--workflow UID|NAME] [--arg KEY=VALUE]... [--input TEXT|@FILE]\n"
               "      [--background] [--yes]  run an action and print its result\n"
               "  open URL|FILE [--yes]       route an \"orvex\" link, or open an .action/.actions or backup\n"
               "                              file; --yes answers every question with Yes\n"
               "  snapshot FILE.png [--device NAME] [--dark]\n"
               "                              render a sample screen (task descriptions) to a PNG\n"
               "  --headless                  show screens on the terminal even where a display is\n"
               "\n"
               "A data root without a store starts with the sample actions.\n"
               "\n"
               "Environment:\n"
               "  ORVEX_HOME       data root (default: $XDG_DATA_HOME/orvex or ~/.local/share/orvex)\n"
               "  ORVEX_RESOURCES  folder of the framework's bundle data\n"
               "  ORVEX_DEVICE     device profile of the screens (phone-320, phone-375, phone-414,\n"
               "                   tablet-768, tablet-1024, …)\n",
        out);
}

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
        printUsage(stderr);
        return 2;
    }
    std::string command = argv[1];
    if (command == "--version" || command == "version") {
        std::printf("orvex %s\n", OrvexFramework::version().utf8().c_str());
        return 0;
    }
    if (command == "--help" || command == "-h" || command == "help") {
        printUsage(stdout);
        return 0;
    }
    KPOrvexSupport::setOrvexSupport(Orvex::make<HostOrvexSupport>());
    KPFrameworkStartup::start();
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
    if (command == "run") {
        installPresenter(headless);
        return runCommand(arguments);
    }
    if (command == "open") {
        installPresenter(headless);
        return openCommand(arguments);
    }
    installPresenter(headless);
    std::fprintf(stderr, "orvex: unknown command '%s'\n", command.c_str());
    printUsage(stderr);
    return 2;
}
