// The builder functions that assemble actions in code.

#include "crypto/UUID.h"
#include "engine/KPBuilders.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "runtime/Array.h"
#include "runtime/Color.h"
#include "support/TestSupport.h"
#include "glance/KPTask_ClearGlance.h"
#include "tasks/textweb/KPTask_Email.h"
#include "tasks/textweb/KPTask_OpenURL.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace KPBuilders;

// The tasks are compared by address: the action must hold the very objects it was given, in the
// order given, and not copies of them.
TEST(Builders, ActionsHoldTheirTasksInOrder)
{
    auto first = KPTask::newTask<KPTask>(1);
    auto second = KPTask::newTask<KPTask_ClearGlance>(1);
    auto action = _action("Greet", { first, second });
    EXPECT_TRUE(UUID::isUUIDShaped(action->uid()));
    // The uid does not follow from the name: two actions called "Greet" still differ.
    EXPECT_NE(_action("Greet", {})->uid(), action->uid());
    EXPECT_EQ(action->name(), "Greet");
    EXPECT_EQ(action->slot(), -1);
    EXPECT_FALSE(action->actionIcon());
    EXPECT_FALSE(action->includeInFavorites());
    RefPtr<KPTasks> main = action->runtimeTasks();
    ASSERT_EQ(main->tasks()->count(), 2u);
    EXPECT_EQ(main->tasks()->at(0).object(), first.get());
    EXPECT_EQ(main->tasks()->at(1).object(), second.get());
    // Building the action also links a task back to it, which the task list alone would not show.
    EXPECT_EQ(second->action().get(), action.get());
    EXPECT_EQ(main->dslStatement(), "[\n    task(),\n    clearGlance()\n]");
}

TEST(Builders, IconsAndInstallationWorkflows)
{
    auto icon = _icon("star", Color::create(1, 1, 1), Color::create(0, 0, 0));
    EXPECT_EQ(icon->fileName(), "star");
    EXPECT_EQ(icon->type(), KPActionIconTypeGlyph);
    EXPECT_TRUE(icon->foregroundColor()->isEqual(*Color::create(1, 1, 1)));
    EXPECT_TRUE(icon->backgroundColor()->isEqual(*Color::create(0, 0, 0)));

    auto plain = _action("Plain", {});
    auto withoutInstallation = _actionWithIconAndInitializationTasks("Plain", icon, {}, {});
    EXPECT_EQ(withoutInstallation->actionIcon(), icon);
    // Either workflow may be null. Folding that into "none" lets two missing workflows compare
    // equal, just as two empty ones of the same type do.
    auto describe = [](const RefPtr<KPTasks>& workflow) {
        return workflow ? workflow->dslStatement() + " " + String::number(workflow->tasksType()) : String("none");
    };
    // An empty initialization list must leave the action as _action makes it, so the plain action
    // is the measure here and not a fixed text.
    EXPECT_EQ(describe(withoutInstallation->initializationTasks()), describe(plain->initializationTasks()));

    auto setUp = KPTask::newTask<KPTask>(1);
    // The first list holds the runtime tasks, the second the initialization tasks. Swapping them
    // would put another object than setUp at index 0 below.
    auto installed = _actionWithIconAndInitializationTasks("Installed", icon, { KPTask::newTask<KPTask>(1) }, { setUp });
    ASSERT_TRUE(installed->initializationTasks());
    EXPECT_EQ(installed->initializationTasks()->tasksType(), 4);
    EXPECT_EQ(installed->initializationTasks()->tasks()->at(0).object(), setUp.get());
    EXPECT_EQ(installed->runtimeTasks()->tasks()->count(), 1u);
}

TEST(Builders, MessagingLinkAndRatingTasks)
{
    auto plain = _email("Ann <ann@example.org>", "Lunch \"today\"", "Noon?\nBring maps");
    auto html = _htmlEmail("ann@example.org", "Menu", "<b>Soup</b>");
    auto link = _openURL("https://example.org/a?b=1");
    auto rate = _rate("How was it?");
    // The pointer cast lets ASSERT_TRUE end the test on a wrong type; the reference casts further
    // down throw std::bad_cast instead.
    auto* email = dynamic_cast<KPTask_Email*>(plain.get());
    ASSERT_TRUE(email);
    EXPECT_FALSE(email->isHTML());
    EXPECT_TRUE(dynamic_cast<KPTask_Email&>(*html).isHTML());
    EXPECT_EQ(dynamic_cast<KPTask_OpenURL&>(*link).url(), "https://example.org/a?b=1");
    EXPECT_EQ(rate->title(), "How was it?");
    // Each is a new task of its kind set up for the main workflow, as the workflow text shows it.
    auto action = _action("Mail", { plain, html, link, rate });
    // The raw quotes and the line feed of the first mail come back escaped. Both mails print as
    // email(), HTML or not, and the rating's title stands behind the call as a comment, not as an
    // argument.
    EXPECT_EQ(action->runtimeTasks()->dslStatement(),
        "[\n"
        "    email(\"Ann <ann@example.org>\", \"Lunch \\\"today\\\"\", \"Noon?\\nBring maps\"),\n"
        "    email(\"ann@example.org\", \"Menu\", \"<b>Soup</b>\"),\n"
        "    openURL(\"https://example.org/a?b=1\"),\n"
        "    rate() // How was it?\n"
        "]");
}
