// The descriptions and workflow-text statements of every task class, against a golden file that
// scripts/update-golden-tasks rewrites after a deliberate change.

#include "engine/KPTask.h"
#include "support/TestSupport.h"
#include "text/AttributedString.h"
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace Orvex;

namespace {

const std::filesystem::path goldenFile = std::filesystem::path(ORVEX_SOURCE_DIR) / "tests/tasks/golden/task-text.txt";

// The framework's task classes; the test kinds of this executable are named otherwise.
std::vector<const ClassInfo*> frameworkTaskClasses()
{
    std::vector<const ClassInfo*> classes;
    for (const ClassInfo* info : ClassInfo::allClasses()) {
        if (info->isSubclassOf(KPTask::staticClass()) && info->canMake() && info->name().startsWith("KPTask"))
            classes.push_back(info);
    }
    std::sort(classes.begin(), classes.end(), [](auto* a, auto* b) { return a->name().utf8() < b->name().utf8(); });
    return classes;
}

void describe(std::ostream& out, const char* label, KPTask& task)
{
    out << label << task.dslStatementWithIndentLevel(0).utf8() << task.dslStatementComment().utf8() << "\n";
    String description = task.description();
    out << "        " << description.utf8() << "\n";
    auto styled = task.attributedDescription();
    if (styled && styled->string() != description)
        out << "        styled: " << styled->string().utf8() << "\n";
}

std::string goldenText()
{
    std::ostringstream out;
    for (const ClassInfo* info : frameworkTaskClasses()) {
        RefPtr<Object> made = info->make();
        auto* task = static_cast<KPTask*>(made.get());
        task->initializeNewTask(1);
        out << "== " << info->name().utf8() << " \"" << task->displayTitle().utf8() << "\"\n";
        describe(out, "new     ", *task);
        task->setIn("photo");
        task->setOut("result");
        task->setTitle("My Step");
        describe(out, "set up  ", *task);
    }
    return out.str();
}

} // namespace

TEST(GoldenTaskText, EveryTaskClassDescribesAndPrintsItselfAsRecorded)
{
    std::string text = goldenText();
    if (std::getenv("ORVEX_UPDATE_GOLDEN")) {
        std::ofstream(goldenFile, std::ios::binary) << text;
        GTEST_SKIP() << "rewrote " << goldenFile;
    }
    std::ifstream in(goldenFile, std::ios::binary);
    ASSERT_TRUE(in) << goldenFile << " is missing: run scripts/update-golden-tasks";
    std::ostringstream recorded;
    recorded << in.rdbuf();
    EXPECT_EQ(text, recorded.str()) << "a task's text changed; if that is intended, run scripts/update-golden-tasks";
}
