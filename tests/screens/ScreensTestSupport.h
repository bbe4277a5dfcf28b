#pragma once

#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "ui/UITestSupport.h"
#include "core/RefPtr.h"
#include <filesystem>
#include <initializer_list>
#include <utility>

namespace Orvex {
class Array;
}
class KPAction;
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

// A list of `KPNamedValue`.
Orvex::RefPtr<Orvex::Array> namedValues(std::initializer_list<std::pair<const char*, const char*>>);
// "Greet $(a:who)" with a:who = "World" and the declared inputs "to" and "count"; with a workflow type
// (1024 Siri, 8 Background), a workflow of it declaring "count" and "mood".
Orvex::RefPtr<KPAction> makeShortcutAction(int64_t workflowType = 0);

} // namespace ScreensTest
