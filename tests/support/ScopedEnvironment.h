#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace OrvexTest {

// Sets environment variables for the lifetime of the object and then gives each back the value it had
// before its first change (or unsets it), also when a failed assertion leaves the test early.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const std::string& name, const char* value) { set(name, value); }
    ScopedEnvironment(const std::string& name, const std::string& value) { set(name, value.c_str()); }
    // Pairs of name and value; a null value unsets the variable.
    ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>>);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // Sets the variable, or unsets it when the value is null.
    void set(const std::string& name, const char* value);
    void set(const std::string& name, const std::string& value) { set(name, value.c_str()); }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace OrvexTest
