// orvex: the command-line stand-in for the host application.

#include "FrameworkInfo.h"
#include "HostCommands.h"
#include "HostOrvexSupport.h"
#include "services/KPFrameworkStartup.h"
#include "ui/TerminalPresenter.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

static void printUsage(FILE* out)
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
               "\n"
               "A data root without a store starts with the sample actions.\n"
               "\n"
               "Environment:\n"
               "  ORVEX_HOME       data root (default: $XDG_DATA_HOME/orvex or ~/.local/share/orvex)\n"
               "  ORVEX_RESOURCES  folder of the framework's bundle data\n",
        out);
}

int main(int argc, char** argv)
{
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
    // Questions reach a person through the terminal; without one they are answered as in background runs.
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO))
        Orvex::Presenter::setCurrent(Orvex::TerminalPresenter::create());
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
    std::fprintf(stderr, "orvex: unknown command '%s'\n", command.c_str());
    printUsage(stderr);
    return 2;
}
