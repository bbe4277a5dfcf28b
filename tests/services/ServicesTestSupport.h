#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Files and commands of the services tests.
namespace ServicesTest {

inline void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The exit status of a shell command, its output discarded.
inline int runQuietly(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

} // namespace ServicesTest
