#pragma once

#include "support/TestSupport.h"
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace LinksTest {

// A fresh folder named by an environment variable for the lifetime of the object; the variable's old
// value comes back afterwards.
class EnvironmentFolder {
public:
    explicit EnvironmentFolder(const char* variable)
        : m_variable(variable)
    {
        if (const char* old = std::getenv(variable))
            m_old = old;
        setenv(variable, m_folder.path().c_str(), 1);
    }
    ~EnvironmentFolder()
    {
        if (m_old)
            setenv(m_variable, m_old->c_str(), 1);
        else
            unsetenv(m_variable);
    }
    const std::filesystem::path& path() const { return m_folder.path(); }

private:
    const char* m_variable;
    OrvexTest::TemporaryDirectory m_folder;
    std::optional<std::string> m_old;
};

// A fresh data root ($ORVEX_HOME).
class DataRoot final : public EnvironmentFolder {
public:
    DataRoot()
        : EnvironmentFolder("ORVEX_HOME")
    {
    }
};

// The fixture folder tests/fixtures/inbox/<name>.
inline std::filesystem::path inboxFixture(const char* name)
{
    return std::filesystem::path(ORVEX_TEST_FIXTURES) / "inbox" / name;
}

} // namespace LinksTest
