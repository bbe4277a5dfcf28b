#pragma once

#include "support/TestSupport.h"
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace LinksTest {

// A fresh data root ($ORVEX_HOME) for the lifetime of the object; the old value comes back afterwards.
class DataRoot {
public:
    DataRoot()
    {
        if (const char* old = std::getenv("ORVEX_HOME"))
            m_old = old;
        setenv("ORVEX_HOME", m_folder.path().c_str(), 1);
    }
    ~DataRoot()
    {
        if (m_old)
            setenv("ORVEX_HOME", m_old->c_str(), 1);
        else
            unsetenv("ORVEX_HOME");
    }
    const std::filesystem::path& path() const { return m_folder.path(); }

private:
    OrvexTest::TemporaryDirectory m_folder;
    std::optional<std::string> m_old;
};

// The fixture folder tests/fixtures/inbox/<name>.
inline std::filesystem::path inboxFixture(const char* name)
{
    return std::filesystem::path(ORVEX_TEST_FIXTURES) / "inbox" / name;
}

} // namespace LinksTest
