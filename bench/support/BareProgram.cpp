// The peer of the start-up benchmark: a C++ program that links only the C++ runtime and prints a line,
// the least any command of ours could cost to start.
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    std::string name = argc > 0 ? argv[0] : "bare";
    std::cout << "usage: " << name.substr(name.find_last_of('/') + 1) << " COMMAND\n";
    return 0;
}
