/*
 * Exercises the contact photo task with and without its icon editor. In the editor tests the
 * action runs on a thread of its own while the test spins the main run loop, waits for the editor
 * to appear, answers it and then collects the run's result. Where the chosen icon ends up depends
 * on the run's arguments: normally with the stored action, but with a host action editor passed
 * in, only there. The fixture keeps the action, the run and the editor as members, so that
 * teardown can still end a run whose test stopped early.
 */
#include "PhotoTaskTestSupport.h"
#include "engine/KPActionEditorContext.h"
#include "flowtasks/FlowTaskProbes.h"
#include "loop/RunLoop.h"
#include "model/KPActionDataSource.h"
#include "model/KPContactActionIcon.h"
#include "model/KPCustomActionIcon.h"
#include "runtime/ClassBuilder.h"
#include "tasks/media/KPTask_ChooseContactPhoto.h"
#include "ui/NavigationController.h"
#include "ui/ScreenDriver.h"
#include "ui/ScriptedPresenter.h"
#include "utilities/UIColorExtended.h"
#include "viewers/KPActionIconEditor_Photo.h"

using namespace Orvex;
using namespace OrvexTest;
using namespace PhotoTest;

namespace {

// The host's action editor while it runs the action it edits.
class ContactPhotoActionEditor final : public Object, public KPActionEditorContext {
    ORVEX_OBJECT(ContactPhotoActionEditor, Object)
public:
    // Null until a test assigns the action, which exists only once the fixture has started the
    // run.
    RefPtr<KPAction> action() const override { return edited; }
    // Keeps each icon in the order received, so a test can check both which icon came and that it
    // came once.
    void updateActionIcon(const RefPtr<KPActionIcon>& icon) override { icons.push_back(icon); }
    void changeActionIconSize(int64_t) override { }
    void changeBackgroundWorkflowEnabled(bool) override { }

    RefPtr<KPAction> edited;
    std::vector<RefPtr<KPActionIcon>> icons;
};

class ContactPhotoTaskTest : public PhotoTaskTest {
public:
    // A test that fails with the editor open closes it, so that the run ends.
    void TearDown() override
    {
        // The editor has to be cancelled before finish() is called below, because the run waits
        // for the editor's answer and could not end while it is open.
        if (m_run && !m_run->finished() && m_editor)
            m_editor->doCancel();
        if (m_run)
            m_run->finish();
    }

    // A stored action that sets "source" to a photo and runs the task on it, on a thread of its own.
    ThreadedRun& start(const RefPtr<KPTask>& task, RefPtr<Dictionary> arguments = nullptr)
    {
        // The task reads the variable that the probe fills, so the probe has to stand first in the
        // action.
        task->setLocalInVariable("source");
        auto setter = FlowProbe::create("set", [](KPRuntimeActionContext& context, FlowProbe&) {
            context.setValueForVariable(String("source"), Value(patternImage(40, 40, 4)));
            return 0;
        });
        m_action = makeAction({ setter, task });
        // The grants are set before the action is stored and run, so both the stored action and
        // the run have them.
        m_action->setAccessGranted(Array::create({ Value(int64_t(1)), Value(int64_t(13)) }));
        // Storing the action is what lets storedIcon() find it by its uid afterwards.
        KPActionDataSource::dataSource()->addAction(m_action, nullptr);
        // The action and the arguments are captured by value, so the thread holds its own
        // references and does not depend on the locals of this method.
        m_run = std::make_unique<ThreadedRun>([action = m_action, arguments] { return FlowTest::run(action, arguments.get()); });
        return *m_run;
    }

    // The photo icon editor once it is on screen and shows the contact's photo.
    RefPtr<KPActionIconEditor_Photo> shownEditor()
    {
        // The main loop has to turn here: the run is on another thread, and the editor can only
        // appear while the main one handles its work.
        runLoopUntil(RunLoop::main(), [&] {
            for (const auto& presented : m_presenter->presentedControllers()) {
                auto* navigation = dynamic_cast<NavigationController*>(presented.get());
                // A navigation controller that nothing presents is not on screen and is passed
                // over.
                if (navigation && navigation->presentingViewController())
                    m_editor = RefPtr<KPActionIconEditor_Photo>(dynamic_cast<KPActionIconEditor_Photo*>(navigation->topViewController().get()));
            }
            return m_editor && m_editor->picture();
        });
        // The wait can also end without an editor, so the condition is tested again and null
        // returned in that case. Callers have to check for it.
        return m_editor && m_editor->picture() ? m_editor : nullptr;
    }

    // Goes through the data source instead of reading m_action, so it shows what a later lookup
    // would get. It gives null when the action is not found or is of another kind.
    RefPtr<KPActionIcon> storedIcon() const
    {
        RefPtr<KPActionBase> stored = KPActionDataSource::dataSource()->actionByUID(m_action->uid());
        auto* action = dynamic_cast<KPAction*>(stored.get());
        return action ? action->actionIcon() : nullptr;
    }

    // Runs a new Choose Contact Photo task on a photo, answers its editor with the function as a person
    // would, and gives the run's result (-1 when the editor never showed or the run did not end).
    int64_t runAnswering(const std::function<void(KPActionIconEditor_Photo&, ScreenDriver&)>& answer, RefPtr<Dictionary> arguments = nullptr)
    {
        // The presenter has to be in place before the run starts, since shownEditor() searches it
        // for the editor and the driver uses its window.
        scripted();
        auto& run = start(KPTask::newTask<KPTask_ChooseContactPhoto>(1), std::move(arguments));
        auto editor = shownEditor();
        if (!editor)
            return -1;
        ScreenDriver driver { m_presenter->window() };
        answer(*editor, driver);
        if (!run.finish())
            return -1;
        // The last recorded end is the one that counts, as the task under test is the last in the
        // action.
        return run.result().recorder.ended.empty() ? -1 : run.result().recorder.ended.back().second;
    }

    RefPtr<KPAction> m_action;
    std::unique_ptr<ThreadedRun> m_run;
    RefPtr<KPActionIconEditor_Photo> m_editor;
};

} // namespace

// The protocol is registered by name in addition to the C++ base class. The macro stands outside
// the unnamed namespace and completes the ORVEX_OBJECT declaration in the class.
ORVEX_DEFINE_CLASS(ContactPhotoActionEditor, b.conforms(KPActionEditorContext::protocolName))

TEST_F(ContactPhotoTaskTest, AnswersWithoutAScreen)
{
    auto task = KPTask::newTask<KPTask_ChooseContactPhoto>(1);
    EXPECT_TRUE(task->mandatory());
    EXPECT_FALSE(task->isAvailable(8));

    // No photo: a mandatory task fails, another goes on.
    auto none = runTask(task, Value("no contact"));
    EXPECT_EQ(none.result, 1);
    EXPECT_EQ(none.failMessage, String("No contact photo"));
    // Stays off for the rest of this test, so the later runs show what an optional task does.
    task->setMandatory(false);
    EXPECT_EQ(runTask(task, Value("no contact")).result, 0);

    // A photo where no screen can be shown: the run fails at once instead of waiting for the editor.
    auto unseen = runTask(task, Value(patternImage(40, 40)));
    // Being optional excuses a missing photo but not a missing screen: the result is still 1, with
    // a message.
    EXPECT_EQ(unseen.result, 1);
    EXPECT_FALSE(unseen.failMessage.isEmpty());

    // The action already shows a contact's photo and nothing asks again.
    task->setAlwaysPrompt(false);
    task->setLocalInVariable("source");
    auto setter = FlowProbe::create("set", [](KPRuntimeActionContext& context, FlowProbe&) {
        context.setValueForVariable(String("source"), Value(patternImage(40, 40)));
        return 0;
    });
    auto action = makeAction({ setter, task });
    // This icon makes the difference. There is still no screen, and the run above failed for that
    // reason, so a result of 0 here means that the editor was not asked for.
    action->setActionIcon(make<KPContactActionIcon>());
    action->setAccessGranted(Array::create({ Value(int64_t(1)), Value(int64_t(13)) }));
    auto run = FlowTest::run(action);
    EXPECT_EQ(run->recorder.ended.back().second, 0);

    EXPECT_TRUE(Value(KPTask_ChooseContactPhoto::defaultContactIcon()).as<KPCustomActionIcon>());
}

TEST_F(ContactPhotoTaskTest, TheChosenIconIsStoredWithTheRunningAction)
{
    EXPECT_EQ(runAnswering([](KPActionIconEditor_Photo& editor, ScreenDriver& driver) {
        EXPECT_TRUE(editor.mandatory());
        EXPECT_EQ(editor.contactVariable(), String("source"));
        // The probe's photo is 40 x 40, so a width of 40 shows that the editor received the
        // picture from the variable.
        EXPECT_EQ(editor.contactImage()->pixelWidth(), 40);
        EXPECT_TRUE(driver.tapIdentifier("save"));
    }),
        0);
    EXPECT_TRUE(Value(storedIcon()).as<KPContactActionIcon>());
}

TEST_F(ContactPhotoTaskTest, WithoutAnIconFromTheEditorTheActionGetsTheMaleGlyph)
{
    EXPECT_EQ(runAnswering([](KPActionIconEditor_Photo& editor, ScreenDriver&) {
        // A failed assertion leaves only this function, not the test. The editor then stays open.
        ASSERT_TRUE(editor.delegate());
        // Calls the delegate directly with no icon, an answer that the save button is not used for
        // here.
        editor.delegate()->photoIconEntryEditorIconChosen(editor, nullptr);
    }),
        0);
    auto* glyph = Value(storedIcon()).as<KPCustomActionIcon>();
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->fileName(), String("769-male-selected"));
    // Both colours are pointers, so they are checked before being dereferenced below.
    ASSERT_TRUE(glyph->foregroundColor() && glyph->backgroundColor());
    EXPECT_EQ(UIColorExtended::hexString(*glyph->foregroundColor()), String("FFFFFF"));
    EXPECT_EQ(UIColorExtended::hexString(*glyph->backgroundColor()), String("2B6CC4"));
}

TEST_F(ContactPhotoTaskTest, FromTheHostsActionEditorTheIconGoesToTheEditorOnly)
{
    auto host = make<ContactPhotoActionEditor>();
    // The host reaches the task through the run's arguments, under the same key that a real editor
    // would use.
    auto arguments = Dictionary::create({ { VAR_ACTION_EDITOR, Value(host) } });
    EXPECT_EQ(runAnswering(
                  [&](KPActionIconEditor_Photo&, ScreenDriver& driver) {
                      // The action is created when the run starts, so it cannot be given to the
                      // host earlier. It is set before the tap, which lets the run go on.
                      host->edited = m_action;
                      EXPECT_TRUE(driver.tapIdentifier("save"));
                  },
                  arguments),
        0);
    // The icon may reach the host only after the run has ended, so the main loop is turned until
    // it arrives.
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return !host->icons.empty(); }));
    ASSERT_EQ(host->icons.size(), 1u);
    EXPECT_TRUE(Value(host->icons[0]).as<KPContactActionIcon>());
    // The stored action must not have received the contact icon as well.
    EXPECT_FALSE(Value(storedIcon()).as<KPContactActionIcon>());
}

TEST_F(ContactPhotoTaskTest, CancelGivesTwoAndLeavesTheIcon)
{
    RefPtr<KPActionIcon> before;
    EXPECT_EQ(runAnswering([&](KPActionIconEditor_Photo&, ScreenDriver& driver) {
        // Taken inside the answer because the action does not exist before the run starts, and
        // before the tap so that it is the icon from before the cancel.
        before = m_action->actionIcon();
        EXPECT_TRUE(driver.tapIdentifier("cancel"));
    }),
        2);
    // A result of 2 sets a cancel apart from success, 0, and failure, 1. The stored icon has to
    // equal the one noted earlier, so the fallback glyph is not applied either.
    EXPECT_EQ(storedIcon(), before);
}
