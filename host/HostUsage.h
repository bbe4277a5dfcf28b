#pragma once

#include <cstdio>

// The command line's help. It stands apart from the commands because the launcher prints it without
// loading the host library or the framework.
void printHostUsage(FILE*);

// The help is asked for: "--help", "-h" or "help".
bool isHostHelpCommand(const char* command);
