// The yardsticks of the start-up benchmark: a C++ program that prints a line, built twice. Linked to the
// C++ runtime alone it is the least any program could cost to start; linked to the framework it is the
// least any command that loads the framework could cost.
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    std::string name = argc > 0 ? argv[0] : "bare";
    std::cout << "usage: " << name.substr(name.find_last_of('/') + 1) << " COMMAND\n";
    return 0;
}
