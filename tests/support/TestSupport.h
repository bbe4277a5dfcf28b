#pragma once

#include "runtime/Log.h"
#include "runtime/String.h"
#include <filesystem>
#include <mutex>
#include <ostream>
#include <vector>

namespace Orvex {
class Value;
// Lets GoogleTest print our types in failure messages.
void PrintTo(const String&, std::ostream*);
void PrintTo(const Value&, std::ostream*);
}

namespace OrvexTest {

// Captures log lines for the lifetime of the object.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<Orvex::String> lines() const;
    bool contains(const Orvex::String& fragment) const;

private:
    mutable std::mutex m_mutex;
    std::vector<Orvex::String> m_lines;
    Orvex::Log::Sink m_previous;
};

// A fresh folder under the system's temp folder, removed with the object.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace OrvexTest
