#pragma once

#include "runtime/Dictionary.h"
#include "serialization/JSONReader.h"
#include "support/TestSupport.h"
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace OrvexTest {

// A program of the build run as its host would run it: on the test's data root, without a display,
// with its standard input from a text; answers what it printed (its errors after its output) and
// "exit=N" on a last line of its own.
inline std::string runProgram(const std::filesystem::path& home, const std::string& program, const std::vector<std::string>& arguments,
    const std::string& input = {})
{
    std::filesystem::path inputFile = home / "program-input.txt";
    {
        std::ofstream stream(inputFile, std::ios::binary);
        stream << input;
    }
    std::string command = "cd " + shellQuoted(home.string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY ORVEX_HOME=" + shellQuoted(home.string())
        + " " + shellQuoted(program);
    for (const auto& argument : arguments)
        command += " " + shellQuoted(argument);
    command += " < " + shellQuoted(inputFile.string()) + " 2>&1; echo exit=$?";
    return commandOutput(command);
}

// The lines of a text.
inline std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The lines of a program's output that are JSON objects, read.
inline std::vector<Orvex::RefPtr<Orvex::Dictionary>> jsonLines(const std::string& output)
{
    std::vector<Orvex::RefPtr<Orvex::Dictionary>> objects;
    for (const auto& line : linesOf(output)) {
        if (!line.starts_with("{"))
            continue;
        Orvex::Value read = Orvex::JSONReader::read(line);
        objects.push_back(Orvex::RefPtr<Orvex::Dictionary>(read.as<Orvex::Dictionary>()));
    }
    return objects;
}

} // namespace OrvexTest
