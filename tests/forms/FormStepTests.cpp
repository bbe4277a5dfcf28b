// The form steps of a class place groups and rows where they name: a group at an index, rows from a
// row of a reopened group on, a row moved from anywhere; positions past the end mean the end.
#include "engine/KPTask.h"
#include "forms/KPFormTable.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyDescriptorGroup.h"
#include "runtime/Array.h"
#include "tasks/textweb/KPTask_OpenIn.h"
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using namespace Orvex;

namespace {

KPPropertyRecipe row(const char* name)
{
    return KPPropertyRecipe(name, name, KPEditors::text("text", 2)).ofClass("NSString");
}

using Layout = std::vector<std::pair<std::string, std::vector<std::string>>>;

Layout layoutOf(const std::vector<RefPtr<KPPropertyDescriptorGroup>>& groups)
{
    Layout layout;
    for (const auto& group : groups) {
        std::vector<std::string> names;
        for (const Value& item : *group->propertyDescriptors())
            names.push_back(item.as<KPPropertyDescriptor>()->name().utf8());
        layout.emplace_back(group->displayName().isNull() ? std::string() : group->displayName().utf8(), std::move(names));
    }
    return layout;
}

TEST(FormSteps, GroupsAndRowsTakeThePositionsTheyName)
{
    auto owner = KPTask::newTask<KPTask_OpenIn>(1);
    KPFormTable form;
    form.group("A", nullptr);
    form.describe(row("a1"));
    form.describe(row("a2"));
    form.group("B", nullptr);
    form.describe(row("b1"));
    form.insertGroup(1, "Middle", nullptr);
    form.describe(row("m1"));
    form.inGroup(0, 1);
    form.describe(row("a1.1"));
    form.describe(row("a1.2"));
    form.insertGroup(99, "Last", nullptr);
    form.move("a2", 3, 0);
    form.move("missing", 0, 0);
    form.inGroup(2, 99);
    form.describe(row("b2"));
    form.move("b1", 1, 5);

    std::vector<RefPtr<KPPropertyDescriptorGroup>> groups;
    form.apply(*owner, groups);
    Layout expected {
        { "A", { "a1", "a1.1", "a1.2" } },
        { "Middle", { "m1", "b1" } },
        { "B", { "b2" } },
        { "Last", { "a2" } },
    };
    EXPECT_EQ(layoutOf(groups), expected);
}

} // namespace
