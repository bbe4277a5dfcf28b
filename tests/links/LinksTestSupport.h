#pragma once

#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include <filesystem>

namespace LinksTest {

// A fresh folder named by an environment variable for the lifetime of the object; the variable's old
// value comes back afterwards.
class EnvironmentFolder {
public:
    explicit EnvironmentFolder(const char* variable)
        : m_environment(variable, m_folder.path().string())
    {
    }
    const std::filesystem::path& path() const { return m_folder.path(); }

private:
    OrvexTest::TemporaryDirectory m_folder;
    OrvexTest::ScopedEnvironment m_environment;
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
