#pragma once

#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "ui/UITestSupport.h"
#include <filesystem>
#include <string>

namespace ScreensTest {

// A fresh data root ($ORVEX_HOME) and a scripted presenter for each test.
class ScreenTest : public OrvexTest::ScriptedUITest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path dataRoot() const { return m_home.path(); }

private:
    OrvexTest::TemporaryDirectory m_home;
    OrvexTest::ScopedEnvironment m_environment { "ORVEX_HOME", m_home.path().string() };
};

// Writes the text to the path, making its folders.
void writeText(const std::filesystem::path&, const std::string& text);
// Sets the file's modification time to the given Unix time.
void setModified(const std::filesystem::path&, double unixTime);

} // namespace ScreensTest
