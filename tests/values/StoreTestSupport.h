#pragma once

#include "runtime/Date.h"
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace StoreTest {

// The standard output of a shell command.
inline std::string run(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    while (size_t count = std::fread(buffer, 1, sizeof(buffer), pipe))
        output.append(buffer, count);
    ::pclose(pipe);
    return output;
}

inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(text.substr(start, end - start));
    return result;
}

// Runs one of the independent readers of tests/support with Debian's own Python.
inline std::vector<std::string> readIndependently(const char* script, const std::string& file)
{
    return lines(
        run(std::string("/usr/bin/python3 " ORVEX_SOURCE_DIR "/tests/support/") + script + " '" + file + "' 2>&1"));
}

inline Orvex::Date utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    std::tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return Orvex::Date::fromUnixTime(static_cast<double>(::timegm(&fields)));
}

} // namespace StoreTest
