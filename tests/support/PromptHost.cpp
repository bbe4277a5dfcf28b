// `orvex` with one task more, TestTask_AskText, which asks for a text in the task prompt: the run
// screens' end-to-end tests run it at a terminal.

#include "HostCommands.h"

int main(int argc, char** argv)
{
    return hostMain(argc, argv);
}
