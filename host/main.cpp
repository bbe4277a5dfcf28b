// orvex: the command-line stand-in for the host application.

#include "FrameworkInfo.h"
#include <cstdio>
#include <cstring>
#include <string>

static void printUsage(FILE* out)
{
    std::fputs("usage: orvex [--version] [--help]\n"
               "\n"
               "The command-line host of the Orvex automation engine.\n"
               "\n"
               "  --version   print the framework version\n"
               "  --help      print this help\n"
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
    std::fprintf(stderr, "orvex: unknown command '%s'\n", command.c_str());
    printUsage(stderr);
    return 2;
}
