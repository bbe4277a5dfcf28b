/*
 * Checks the help reached from the variable keyboard in two parts. The first builds a small help
 * folder on disk and looks at the HTML made from one table row and the template. The second opens
 * the variables popup on a scripted presenter, asks for help on a typed list and follows the
 * remembered row into the text field. That part sets a global presenter, which has to be taken
 * back at the end.
 */
#include "KeyboardTestSupport.h"
#include "forms/KPVariableKeyboard.h"
#include "forms/KPVariablesPopupChooseHelpViewController.h"
#include "forms/KPVariablesPopupViewController.h"
#include "loop/RunLoop.h"
#include "runtime/Dictionary.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "ui/NavigationController.h"
#include "ui/ScriptedPresenter.h"
#include "ui/TextField.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

// A bundle whose help holds the property template and one page of properties.
class PropertyHelpBundle {
public:
    PropertyHelpBundle()
    {
        auto help = folder.path() / "Help";
        std::filesystem::create_directories(help);
        // The template is copied from the source tree, so the expected fragments below are checked
        // against the real one; only the page of rows is made up.
        std::filesystem::copy_file(std::filesystem::path(ORVEX_SOURCE_DIR) / "resources/Help/property-template.html",
            help / "property-template.html");
        // The three rows cover a complete entry with markup, one with a name cell only, and an id
        // that contains double quotes and so needs single quotes around it.
        std::ofstream(help / "type-list.html") << "<html><body><table>"
                                                  "<tr id=\"count\"><td><b>count</b> &amp; size</td><td>Number</td>"
                                                  "<td>How many <i>elements</i> the list holds.</td></tr>"
                                                  "<tr id=\"first\"><td>first</td></tr>"
                                                  "<tr id='say \"hi\"'><td>quoted</td><td>String</td><td>Found.</td></tr>"
                                                  "</table></body></html>";
    }

    // The folder must be declared before the environment setting, which takes its path. Members
    // are destroyed in reverse, so the setting ends while the folder still exists.
    OrvexTest::TemporaryDirectory folder;
    OrvexTest::ScopedEnvironment resources { "ORVEX_RESOURCES", folder.path().string() };
};

} // namespace

TEST(VariableKeyboardHelp, PropertyHelpFillsTheTemplateFromThePagesRow)
{
    PropertyHelpBundle bundle;
    // For "count" the heading keeps the bold markup while the title drops it. A row without a type
    // shows "-", and an id without a row becomes the heading itself above the apology, with an
    // empty title.
    struct HelpCase {
        const char* id;
        std::vector<const char*> expected;
    } cases[] {
        { "count", { "<title>count &amp; size</title>", "<h2><b>count</b> &amp; size</h2>", "Type: Number",
                       "How many <i>elements</i> the list holds." } },
        { "first", { "<h2>first</h2>", "Type: -", "Oops! There's no help for that property. You may contact <a href=\"mailto:" } },
        { "missing", { "<h2>missing</h2>", "<title></title>", "no help for that property" } },
        // An id is compared as text, never read as part of a query.
        { "say \"hi\"", { "<h2>quoted</h2>", "Found." } },
        { "\"] | //*[@id=\"count", { "no help for that property" } },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.id);
        std::string html = KPVariableKeyboard::propertyHelpHTML("type-list", test.id).utf8();
        for (auto* expected : test.expected)
            EXPECT_NE(html.find(expected), std::string::npos) << expected << "\n" << html;
    }
    // Without a page there is no HTML at all and the result is null, unlike a missing row, which
    // still fills the template.
    EXPECT_TRUE(KPVariableKeyboard::propertyHelpHTML("type-none", "count").isNull());
    EXPECT_TRUE(KPVariableKeyboard::propertyHelpHTML("../type-list", "count").isNull());
}

TEST(VariableKeyboardHelp, HelpOnATypedListAsksWhichHelpIsWanted)
{
    // The condition is never true, so this runs the loop for a hundredth of a second and lets
    // earlier work finish before the new presenter is set.
    RunLoop::main().runUntil([] { return false; }, std::chrono::duration<double>(0.01));
    auto presenter = ScriptedPresenter::create();
    Presenter::setCurrent(presenter);
    OrvexTest::FakeKeyboardEditor editor;
    auto keyboard = make<KPVariableKeyboard>();
    // The keyboard gets the address of a local object, so it is detached again before the test
    // ends.
    keyboard->setTableViewEditor(&editor);
    auto field = make<TextField>();
    keyboard->setTextComponent(field);

    auto popup = KPVariablesPopupViewController::present(
        *presenter->rootViewController(), String(), { "list", "name" }, nullptr, "Runtime", *keyboard, *keyboard, {}, nullptr);
    ASSERT_TRUE(popup);
    auto navigation = popup->navigationController();
    ASSERT_TRUE(navigation);

    // "list" holds texts: a typed collection, so the two-row choice comes first.
    popup->accessoryButtonTappedForRowWithIndexPath(popup->tableView(), { 0, 0 });
    // The tapped row is kept so that finishing the popup later knows which name to insert.
    EXPECT_EQ(popup->indexPath(), (IndexPath { 0, 0 }));
    auto choice = dynamic_cast<KPVariablesPopupChooseHelpViewController*>(navigation->topViewController().get());
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->variable(), "list");
    choice->tableView().reloadData();
    EXPECT_EQ(choice->tableView().numberOfRowsInSection(0), 2u);

    // The remembered row goes in when the help page finishes the popup.
    editor.type = KPVariableKeyboardType::Variables;
    popup->done();
    // The name is inserted through the run loop, so the test waits for it, for two seconds at
    // most.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return field->text() == "list"; }, std::chrono::seconds(2)));

    // Order matters: the screen is detached first, then the loop runs out remaining work while the
    // presenter is still set, and only then is the presenter cleared.
    keyboard->setTableViewEditor(nullptr);
    RunLoop::main().runUntil([] { return false; }, std::chrono::duration<double>(0.01));
    Presenter::setCurrent(nullptr);
}
