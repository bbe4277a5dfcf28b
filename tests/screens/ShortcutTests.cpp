/*
 * Checks shortcuts from the record up to the screen that edits them: the link a shortcut makes for
 * an action, its stored form, the registry of its identifiers, and the form's switches, arguments
 * and ways out. The screen tests share a fixture that presents the form in a navigation controller
 * and hands it a recording delegate. Controls are either tapped through the window or changed
 * directly, after which the run loop is drained so that alerts and dismissals have taken place
 * before the results are read.
 */
#include "ScreensTestSupport.h"
#include "defaults/UserDefaults.h"
#include "engine/KPTask.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "model/KPSerializer.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "services/KPShortcut.h"
#include "services/KPShortcutViewController.h"
#include "services/KPShortcutViewControllerDelegate.h"
#include "services/KPSiriShortcutRegistry.h"
#include "ui/AlertController.h"
#include "ui/NavigationController.h"
#include "ui/ScreenDriver.h"
#include "ui/Switch.h"
#include "ui/TextField.h"
#include "ui/Window.h"
#include "utilities/KPNamedValue.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace ScreensTest;

namespace {

// Keeps the list's order and its duplicates, so a comparison with the result checks both. The
// elements must be `KPNamedValue` objects, since the cast is not tested before use.
std::vector<std::string> namesOf(const Array& list)
{
    std::vector<std::string> names;
    for (const Value& element : list)
        names.push_back(element.as<KPNamedValue>()->name().utf8());
    return names;
}

// Keeps the call count apart from the shortcut, because a null shortcut is a valid answer: one
// call with null means cancelled, and no call means that the screen has not finished.
class RecordingShortcutDelegate final : public KPShortcutViewControllerDelegate {
public:
    void shortcutViewControllerFinished(KPShortcutViewController&, KPShortcut* shortcut) override
    {
        ++calls;
        finished = shortcut;
    }
    int calls { 0 };
    RefPtr<KPShortcut> finished;
};

class ShortcutScreen : public ScreenTest {
protected:
    // Leaving out the shortcut makes the screen one for a new shortcut; passing one makes it an
    // edit. The form is the root of its own navigation controller, and the screen is returned so
    // that a test can reach its controls directly.
    RefPtr<KPShortcutViewController> present(RefPtr<KPAction> action, RefPtr<KPShortcut> shortcut = nullptr)
    {
        auto screen = KPShortcutViewController::newInstanceForAction(std::move(action));
        screen->setIsNew(!shortcut);
        if (shortcut)
            screen->setShortcut(shortcut);
        // The delegate is a member of the fixture, passed by address, so it lives until the test
        // is over.
        screen->setShortcutViewControllerDelegate(&delegate);
        EXPECT_TRUE(root().presentViewController(NavigationController::create(screen), false));
        drain();
        presenter->window()->update();
        return screen;
    }
    // Updates the window first, so that the driver searches the controls as they are after the
    // last change. Returns false if the tap could not be made.
    bool tap(const char* identifier)
    {
        presenter->window()->update();
        return ScreenDriver(presenter->window()).tapIdentifier(identifier);
    }

    RecordingShortcutDelegate delegate;
};

} // namespace

TEST(ShortcutLink, CarriesExpandedArgumentsAndTheBackgroundFlag)
{
    auto action = makeShortcutAction();
    auto shortcut = make<KPShortcut>();
    // The list covers the odd cases in one link. "to" comes twice and the later value wins, with
    // its spaces and ampersand escaped as %20 and %26. "empty" expands to nothing and is left out,
    // and so is the value without a name.
    shortcut->setArguments(
        namedValues({ { "to", "$(a:who)" }, { "empty", "$(a:nothing)" }, { "", "unnamed" }, { "to", "Ann & Bob" } }));
    shortcut->setLaunchInBackground(true);
    EXPECT_EQ(shortcut->shortcutURLForAction(*action)->absoluteString(),
        "orvex://6F1C2B8E-0000-4000-8000-000000000001?orvex-ask=0&to=Ann%20%26%20Bob&orvex-background=1");

    shortcut->setLaunchInBackground(false);
    // Prompting turns orvex-ask from 0 to 1, and without the background flag its parameter is
    // missing rather than 0. This time "to" holds a variable alone, which the action's context
    // expands to World.
    shortcut->setPromptToLaunch(true);
    shortcut->setArguments(namedValues({ { "to", "$(a:who)" } }));
    EXPECT_EQ(shortcut->shortcutURLForAction(*action)->absoluteString(),
        "orvex://6F1C2B8E-0000-4000-8000-000000000001?orvex-ask=1&to=World");

    // In this form the host is x-callback-url and the action's identifier moves into the path. The
    // value of x-source is not pinned, so only the start and the end of the link are compared.
    shortcut->setXCallbackURL(true);
    String link = shortcut->shortcutURLForAction(*action)->absoluteString();
    EXPECT_TRUE(link.startsWith("orvex://x-callback-url/6F1C2B8E-0000-4000-8000-000000000001?x-source="))
        << link.utf8();
    EXPECT_TRUE(link.endsWith("&to=World")) << link.utf8();
}

TEST(ShortcutRecord, StoresInOrderAndComesBack)
{
    auto shortcut = make<KPShortcut>();
    shortcut->setName("Morning");
    shortcut->setArguments(namedValues({ { "to", "$(a:who)" } }));
    shortcut->setSiriShortcut(true);
    shortcut->setLaunchInBackground(true);
    RefPtr<Dictionary> record = shortcut->store({});
    // The order of the keys is part of the check. The flags that were not set, promptToLaunch and
    // xCallbackURL, are written as well.
    EXPECT_EQ(OrvexTest::keysOf(*record),
        (std::vector<String> {
            "$class$", "arguments", "name", "siriShortcut", "promptToLaunch", "launchInBackground", "xCallbackURL" }));

    // Reading back goes through the general serializer, which has to pick the class from the
    // record; the cast below gives null if it made something else.
    Value loaded = KPSerializer().deSerialize(Value(record));
    auto* copy = loaded.as<KPShortcut>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name(), "Morning");
    EXPECT_TRUE(copy->siriShortcut());
    EXPECT_TRUE(copy->launchInBackground());
    EXPECT_FALSE(copy->promptToLaunch());
    EXPECT_EQ(namesOf(*copy->arguments()), std::vector<std::string> { "to" });

    auto clone = shortcut->clone();
    auto* cloned = static_cast<KPShortcut*>(clone.get());
    // Compares the addresses of the first elements, not their contents. If the clone shared them,
    // editing an argument of the copy would change the original too.
    EXPECT_NE(cloned->arguments()->at(0).object(), shortcut->arguments()->at(0).object())
        << "arguments are deep copies";
}

// Follows one action's entry in the defaults suite through its life: filled by two keys, kept
// while one remains, and gone with the last.
TEST_F(ShortcutScreen, RegistryRoundTripAndRemovalOfTheLastKey)
{
    auto voice = KPSiriShortcutRegistry::voiceShortcutRegistryWithActionUID("action-1");
    voice->registerShortcut("morning", "A0000000-0000-4000-8000-000000000001");
    voice->registerShortcut("evening", "A0000000-0000-4000-8000-000000000002");
    // Both kinds read the action's one dictionary, whoever wrote it.
    auto donated = KPSiriShortcutRegistry::donatedShortcutRegistryWithActionUID("action-1");
    EXPECT_EQ(donated->shortcutUID("morning"), "A0000000-0000-4000-8000-000000000001");
    EXPECT_EQ(donated->shortcutUIDs(),
        (std::vector<String> { "A0000000-0000-4000-8000-000000000001", "A0000000-0000-4000-8000-000000000002" }));
    // An unknown key gives a null string, which differs from a key with an empty identifier.
    EXPECT_TRUE(voice->shortcutUID("noon").isNull());

    auto suite = UserDefaults::suite(KPSiriShortcutRegistry::suiteName);
    voice->unregisterShortcut("morning");
    // "evening" is still registered at this point, so the dictionary must stay.
    EXPECT_TRUE(suite->dictionaryForKey("voiceShortcutsForAction:action-1"));
    voice->unregisterShortcut("evening");
    EXPECT_TRUE(suite->objectForKey("voiceShortcutsForAction:action-1").isNil())
        << "the last key takes the entry along";

    // A second action gets an entry of its own, to show that clearing everything stops at the
    // registry's own action.
    voice->registerShortcut("morning", "A0000000-0000-4000-8000-000000000001");
    KPSiriShortcutRegistry::voiceShortcutRegistryWithActionUID("action-2")
        ->registerShortcut("x", "B0000000-0000-4000-8000-000000000001");
    voice->unregisterAllShortcuts();
    EXPECT_TRUE(voice->shortcutUIDs().empty());
    EXPECT_EQ(KPSiriShortcutRegistry::voiceShortcutRegistryWithActionUID("action-2")->shortcutUIDs().size(), 1u);
}

TEST_F(ShortcutScreen, ANewShortcutStartsFromTheAction)
{
    auto screen = present(makeShortcutAction());
    // The name comes from the action's "Greet $(a:who)", expanded with the value World.
    EXPECT_EQ(screen->nameField().text(), "Greet World");
    EXPECT_EQ(screen->title(), "New Shortcut");
    EXPECT_EQ(namesOf(*screen->argumentList()), (std::vector<std::string> { "to", "count" }));

    auto existing = make<KPShortcut>();
    existing->setName("Mine");
    // Overlaps the action's inputs "to" and "count" on purpose: "count" is in both lists, "extra"
    // only in the shortcut and "to" only in the action.
    existing->setArguments(namedValues({ { "count", "3" }, { "extra", "x" } }));
    auto edit = KPShortcutViewController::newInstanceForAction(makeShortcutAction());
    edit->setShortcut(existing);
    // This screen is never presented, so the form is filled by hand.
    edit->toForm();
    EXPECT_EQ(edit->nameField().text(), "Mine");
    EXPECT_EQ(edit->title(), "Shortcut");
    // The shortcut's own arguments come first in their order, then the inputs it lacks. "count" is
    // not added again, which leaves "to" at the end.
    EXPECT_EQ(namesOf(*edit->argumentList()), (std::vector<std::string> { "count", "extra", "to" }));
}

// The four switches depend on each other, so a stored combination that does not fit must be
// corrected when the form is filled. Each case gives the stored flags and the expected position
// and enabled state of every switch.
TEST_F(ShortcutScreen, SwitchesStayInLine)
{
    // The order of these fields matters, because the cases fill them by position: voice,
    // background, prompt, x-callback.
    struct State {
        bool siri, background, prompt, xCallback;
    };
    // In the first case voice is off while background is stored as on. The form then shows
    // background off and disabled, leaves prompting on, and enables x-callback, which stays off.
    struct Case {
        const char* what;
        State before;
        State on;
        State enabled;
    } cases[] = {
        { "voice off turns background off and allows x-callback", { false, true, true, false },
            { false, false, true, false }, { true, false, true, true } },
        { "voice on turns x-callback off", { true, false, false, true }, { true, false, false, false },
            { true, true, true, false } },
        { "background with voice turns prompting off", { true, true, true, false }, { true, true, false, false },
            { true, true, false, false } },
    };
    for (const Case& c : cases) {
        auto shortcut = make<KPShortcut>();
        shortcut->setName("S");
        shortcut->setSiriShortcut(c.before.siri);
        shortcut->setLaunchInBackground(c.before.background);
        shortcut->setPromptToLaunch(c.before.prompt);
        shortcut->setXCallbackURL(c.before.xCallback);
        auto screen = KPShortcutViewController::newInstanceForAction(makeShortcutAction());
        screen->setShortcut(shortcut);
        screen->toForm();
        // These three arrays must list the switches in the same order, since one index runs
        // through them all and is printed when a check fails.
        Switch* switches[] = { &screen->siriShortcutSwitch(), &screen->launchInBackgroundSwitch(),
            &screen->promptToLaunchSwitch(), &screen->xCallbackSwitch() };
        bool on[] = { c.on.siri, c.on.background, c.on.prompt, c.on.xCallback };
        bool enabled[] = { c.enabled.siri, c.enabled.background, c.enabled.prompt, c.enabled.xCallback };
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(switches[i]->isOn(), on[i]) << c.what << ", switch " << i;
            EXPECT_EQ(switches[i]->isEnabled(), enabled[i]) << c.what << ", switch " << i;
        }
    }

    auto screen = present(makeShortcutAction());
    screen->setAllowShortcutTypeChange(false);
    EXPECT_FALSE(screen->siriShortcutSwitch().isEnabled());
    // The window has to be updated before the search, so that the row's absence reflects the new
    // setting.
    presenter->window()->update();
    EXPECT_FALSE(ScreenDriver(presenter->window()).findByIdentifier("siriShortcut")) << "the voice row is left out";
}

TEST_F(ShortcutScreen, BackgroundLaunchAddsTheWorkflowsArgumentsOnce)
{
    // A workflow of type 1024 comes with the action, so a voice shortcut can launch it in the
    // background and has arguments to offer.
    auto screen = present(makeShortcutAction(1024));
    // Voice has to be switched on first, because the background switch is disabled while voice is
    // off.
    ASSERT_TRUE(tap("siriShortcut"));
    ASSERT_TRUE(tap("launchInBackground"));
    EXPECT_TRUE(screen->isDirty());
    // The workflow declares "count" and "mood". "count" is already among the action's inputs, so
    // only "mood" is appended.
    EXPECT_EQ(namesOf(*screen->argumentList()), (std::vector<std::string> { "to", "count", "mood" }));
    // Off and on again: switching off leaves the list alone, and the second switching on must not
    // append "mood" twice.
    ASSERT_TRUE(tap("launchInBackground"));
    ASSERT_TRUE(tap("launchInBackground"));
    EXPECT_EQ(namesOf(*screen->argumentList()), (std::vector<std::string> { "to", "count", "mood" }));

    ASSERT_TRUE(tap("done"));
    drain();
    // Stops the test here if the screen has not answered, because the lines below read the
    // shortcut through the pointer.
    ASSERT_EQ(delegate.calls, 1);
    ASSERT_TRUE(delegate.finished);
    EXPECT_TRUE(delegate.finished->launchInBackground());
    EXPECT_TRUE(delegate.finished->siriShortcut());
    EXPECT_EQ(delegate.finished->name(), "Greet World");
    EXPECT_EQ(namesOf(*delegate.finished->arguments()), (std::vector<std::string> { "to", "count", "mood" }));
}

TEST_F(ShortcutScreen, DoneChecksTheFormCancelReportsNothing)
{
    auto screen = present(makeShortcutAction());
    screen->nameField().setText({});
    // The answer is queued before the alert exists, and the scripted presenter uses it when the
    // alert comes up. A pending count of zero therefore shows that the alert was presented and
    // answered.
    presenter->tapActionWithTitle("OK");
    screen->doDone();
    ASSERT_TRUE(runUntil([&] { return presenter->pendingAnswerCount() == 0; }));
    drain();
    EXPECT_EQ(presenter->lastAlert()->message(), "Name should be specified");
    EXPECT_EQ(presenter->lastAlert()->title(), "New Shortcut");
    EXPECT_TRUE(screen->nameField().isFirstResponder()) << "the name field gets the focus";

    // With a name in place the first check passes and the next one is reached. The action was made
    // without a workflow, so nothing can run it in the background.
    screen->nameField().setText("Go");
    screen->siriShortcutSwitch().setOn(true);
    screen->launchInBackgroundSwitch().setOn(true);
    presenter->tapActionWithTitle("OK");
    screen->doDone();
    ASSERT_TRUE(runUntil([&] { return presenter->pendingAnswerCount() == 0; }));
    EXPECT_EQ(presenter->lastAlert()->message(),
        "Shortcut for launching Action in background can not be created: "
        "Action does not offer Background or Siri Workflows");
    drain();
    EXPECT_EQ(delegate.calls, 0) << "the screen stays";

    screen->doCancel();
    drain();
    EXPECT_EQ(delegate.calls, 1);
    // Cancel does call the delegate, but with a null shortcut.
    EXPECT_FALSE(delegate.finished);
    EXPECT_FALSE(root().presentedViewController());
}

// A form pushed onto an existing stack has no Done or Cancel, so going back has to save.
TEST_F(ShortcutScreen, APushedEditSavesOnTheWayBack)
{
    // The plain controller at the bottom gives the form something to go back to.
    auto stack = NavigationController::create(make<ViewController>());
    ASSERT_TRUE(root().presentViewController(stack, false));
    drain();
    auto existing = make<KPShortcut>();
    existing->setName("Old");
    auto screen = KPShortcutViewController::newInstanceForAction(makeShortcutAction());
    screen->setShortcut(existing);
    screen->setShortcutViewControllerDelegate(&delegate);
    stack->pushViewController(screen, false);
    drain();
    presenter->window()->update();
    ScreenDriver driver(presenter->window());
    EXPECT_FALSE(driver.findByIdentifier("done"));
    EXPECT_FALSE(driver.findByIdentifier("cancel"));
    EXPECT_TRUE(driver.findByIdentifier("help")) << "in the stack's toolbar";
    screen->nameField().setText("New");
    ASSERT_TRUE(driver.tapIdentifier("back"));
    // Waits for the delegate rather than the animation, as the report comes some time after the
    // tap.
    ASSERT_TRUE(runUntil([&] { return delegate.calls == 1; }));
    // The edit is written into the object that was passed in, not into a copy, so whoever holds it
    // sees the new name.
    EXPECT_EQ(delegate.finished, existing);
    EXPECT_EQ(existing->name(), "New");
    EXPECT_EQ(stack->topViewController(), stack->viewControllers().front());
    EXPECT_TRUE(stack->isToolbarHidden()) << "the screen below has the stack as it was";
}

TEST_F(ShortcutScreen, AddingAnArgumentNeedsANameAndAValue)
{
    auto screen = present(makeShortcutAction());
    // Two answers are queued because two alerts follow: the first fills the prompt with an empty
    // name and the value 5, the second closes the complaint about the missing name.
    presenter->tapActionWithTitle("OK", { "", "5" });
    presenter->tapActionWithTitle("OK");
    screen->addArgument();
    ASSERT_TRUE(runUntil([&] { return presenter->pendingAnswerCount() == 0; }));
    drain();
    EXPECT_EQ(presenter->lastAlert()->message(), "Name should be specified");

    // A complete pair needs one answer, since no complaint follows.
    presenter->tapActionWithTitle("OK", { "level", "5" });
    screen->addArgument();
    ASSERT_TRUE(runUntil([&] { return presenter->pendingAnswerCount() == 0; }));
    drain();
    // "level" is appended once, and the rejected attempt has left nothing in the list.
    EXPECT_EQ(namesOf(*screen->argumentList()), (std::vector<std::string> { "to", "count", "level" }));
    EXPECT_TRUE(screen->isDirty());
}
