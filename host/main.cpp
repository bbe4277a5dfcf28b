// orvex: the command-line stand-in for the host application.

#include "HostCommands.h"

int main(int argc, char** argv)
{
    return hostMain(argc, argv);
}
