/*
 * Exercises the host program's duties in two ways: short commands are run as child processes and
 * judged by their exit status, while the rest calls the host's classes inside the test's own
 * process. The two window tests call hostMain on the test's thread, which blocks there, while a
 * second thread plays the person, waits on the main loop for each screen and ends the command with
 * an SDL event. Tests share process-wide state (the data root in ORVEX_HOME, the current
 * presenter, the shared reminders data source, the registered support), so those that set a
 * presenter clear it before they end.
 */
#include "ExtensionProcess.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "glance/KPGlance.h"
#include "reminders/KPRemindersConstants.h"
#include "runtime/Array.h"
#include "support/FlowTestSupport.h"
#include <atomic>
#include "HostCommands.h"
#include "HostOrvexSupport.h"
#include "HostReminders.h"
#include "intents/IntentsOrvexSupport.h"
#include "launcher/KPFavoritesChooserScreen.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "model/KPActionDataSource.h"
#include "model/KPSettings.h"
#include "net/URL.h"
#include "notify/NotificationCenter.h"
#include "reminders/KPAction_ShowCalendar.h"
#include "reminders/KPCalendar.h"
#include "reminders/KPCalendarsViewController.h"
#include "reminders/KPReminder.h"
#include "reminders/KPRemindersDataSourceImpl.h"
#include "reminders/KPRemindersHostViewController.h"
#include "reminders/KPRemindersViewController.h"
#include "reminders/KPRemindersViewGroupDataSource.h"
#include "runtime/Dictionary.h"
#include "services/KPOrvexSupport.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "ui/Presenter.h"
#include "ui/Control.h"
#include "ui/SegmentedControl.h"
#include "HostActionEditor.h"
#include "engine/KPTask.h"
#include "forms/KPDynamicFormEditor.h"
#include "forms/KPForm.h"
#include "forms/KPPropertyDescriptor.h"
#include "tasks/flow/KPTask_Evaluate.h"
#include "ui/NavigationController.h"
#include "ui/ScriptedPresenter.h"
#include "ui/AlertController.h"
#include "ui/TextField.h"
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <thread>

using namespace Orvex;

// A chat code block's Copy link reaches the message table of the same process as the notification
// "$orvexNotification$" with the link under "url", from the host support's opening and routing alike;
// other links of our scheme are not taken for it.
TEST(HostDuties, CopyLinksOfChatCodeBlocksArePostedInTheProcess)
{
    auto support = make<HostOrvexSupport>();
    std::vector<String> posted;
    auto observer = NotificationCenter::defaultCenter().addObserver("$orvexNotification$", [&](const Notification& note) {
        Value link = note.userInfo() ? note.userInfo()->get("url") : Value();
        posted.push_back(link.as<URL>() ? link.as<URL>()->absoluteString() : String("(no link)"));
    });
    auto copy = URL::create("orvex://$orvexNotification$?chatMessage.textCopyUID=5E1A0B3C-7D2E-4F40-9A51-6B7C8D9E0F12&chatMessage.name=Copy");
    ASSERT_TRUE(copy);
    EXPECT_TRUE(support->openURL(copy.get()));
    EXPECT_TRUE(support->handleLocalURL(copy.get()));
    // The count is read right after the two calls with no turn of the run loop between, so the
    // notification has to be delivered before each call returns. Entry 0 comes from openURL and
    // entry 1 from handleLocalURL; the assertion also guards the indexing that follows.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0], copy->absoluteString());
    EXPECT_EQ(posted[1], copy->absoluteString());

    // Two near misses in the same scheme: a link that names an action, and one whose host lacks
    // the dollar signs but carries a "url" parameter. Both must be refused and leave the count at
    // 2, so neither the scheme nor that parameter may be enough to post.
    auto action = URL::create("orvex://squares?orvex-ask=0");
    EXPECT_FALSE(support->handleLocalURL(action.get()));
    auto other = URL::create("orvex://orvexNotification?url=x");
    EXPECT_FALSE(support->handleLocalURL(other.get()));
    EXPECT_EQ(posted.size(), 2u);

    // `orvex open` takes it too, rather than turning it down as a link to no action.
    OrvexTest::TemporaryDirectory home;
    // The command runs in a process of its own, so the observer above hears nothing of it. What
    // tells the result is the "exit=N" line that runProgram appends after the program's output and
    // errors; the whole output is printed when the check fails.
    std::string output = OrvexTest::runProgram(home.path(), ORVEX_HOST_PROGRAM, { "open", copy->absoluteString().utf8() });
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
}

// A task that asks first whether a link can be opened must hear what opening would do: the intents
// extension opens nothing, so it can open nothing.
TEST(HostDuties, TheIntentsExtensionCanOpenWhatItOpens)
{
    auto support = make<IntentsOrvexSupport>();
    EXPECT_EQ(support->projectType(), KPProjectTypeIntentsExtension);
    EXPECT_FALSE(support->rootViewController());
    for (const char* link : { "orvex://squares", "https://example.com/", "tel:123", "mailto:ann@example.com" }) {
        SCOPED_TRACE(link);
        auto url = URL::create(link);
        ASSERT_TRUE(url);
        // The result of really opening is the yardstick: the check is that both answers agree for
        // each link, so if the support begins to open some kind of link, canOpenURL has to change
        // with it or this fails.
        bool opened = support->openURL(url.get());
        EXPECT_EQ(support->canOpenURL(url.get()), opened);
    }
}

// At start `orvex` registers the reminders with the engine: the shared data source is the process's, and
// the system action "showCalendar" answers the link of the notification of a list made from a template;
// what it registered goes when the command ends.
TEST(HostDuties, TheRemindersAreRegisteredAtStart)
{
    OrvexTest::TemporaryDirectory home;
    std::string opened = OrvexTest::runProgram(home.path(), ORVEX_HOST_PROGRAM,
        { "open", "orvex://showCalendar?calendarIdentifier=E7E00000-0000-4000-8000-00000000CA1E" });
    EXPECT_NE(opened.find("exit=0"), std::string::npos) << opened;

    // The command above received its data root through its command line. The test's own process
    // needs the variable set before it asks for the store, so that it works in the temporary
    // directory too.
    OrvexTest::ScopedEnvironment root("ORVEX_HOME", home.path().string());
    auto store = KPActionDataSource::dataSource();
    // Looks the action up afresh on each call, since the test asks once while the registration
    // stands and once after it ended. Being found is not enough: the store must also count the
    // action as a system one. A missing action gives false before the cast is reached.
    auto isRegistered = [&] {
        RefPtr<KPActionBase> found = store->actionByUID(KPAction_ShowCalendar::uid());
        return found && store->isSystemAction(dynamic_cast<KPAction*>(found.get()));
    };
    {
        // The block's end is part of the test: destroying this object is what withdraws the data
        // source and the system action, and the two checks after the brace rely on it. While it
        // lives, the base class's shared instance and the implementation's are one object.
        HostReminders reminders;
        EXPECT_EQ(reminders.dataSource().get(), KPRemindersDataSourceImpl::sharedInstance().get());
        EXPECT_EQ(KPRemindersDataSource::sharedInstance().get(), reminders.dataSource().get());
        EXPECT_TRUE(isRegistered());
    }
    EXPECT_FALSE(KPRemindersDataSource::sharedInstance());
    EXPECT_FALSE(isRegistered());
}

// The host's action editor works on a copy: a task's row opens the task's own form, whose saved values go
// into the copy's task; Save hands the copy back, Cancel nothing, and the action it was copied from stays
// as it was.
TEST(HostDuties, TheHostsActionEditorEditsTheTasksOfACopy)
{
    OrvexTest::TemporaryDirectory home;
    OrvexTest::ScopedEnvironment root("ORVEX_HOME", home.path().string());
    auto presenter = ScriptedPresenter::create();
    // The editor's screens go through the process's current presenter, so the scripted one has to
    // be in place before anything is presented. It is taken out again at the end so that later
    // tests do not inherit it.
    Presenter::setCurrent(presenter);
    auto evaluate = KPTask::newTask<KPTask_Evaluate>(1);
    evaluate->setDefaultValue(Value("6*7"));
    auto original = KPAction::actionWithUid("reminder:6A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "Count", nullptr, -1, nullptr,
        KPTasks::tasksWithTaskArray({ evaluate }), nullptr);
    auto copy = RefPtr<KPAction>(dynamic_cast<KPAction*>(original->clone().get()));
    ASSERT_TRUE(copy);
    std::vector<RefPtr<KPAction>> handedBack;
    int finishedCount = 0;
    RefPtr<ViewController> screen = presenter->rootViewController();
    // The callback keeps both a count and the value, because Cancel calls it with null: the count
    // tells "finished with nothing" apart from "not finished yet". After Save the count is 1 and
    // entry 0 is the copy; after Cancel it is 2 and entry 1 is null.
    ASSERT_TRUE(HostActionEditor::present(*screen, copy, [&](RefPtr<KPAction> edited) {
        ++finishedCount;
        handedBack.push_back(edited);
    }));
    auto* navigation = dynamic_cast<NavigationController*>(screen->presentedViewController().get());
    ASSERT_TRUE(navigation);
    RefPtr<HostActionEditor> editor(dynamic_cast<HostActionEditor*>(navigation->topViewController().get()));
    ASSERT_TRUE(editor);
    // Asks for the view so that it is loaded before the table is questioned; the returned view
    // itself is not needed.
    editor->view();
    ASSERT_EQ(editor->numberOfSections(editor->tableView()), 2u) << "the action's rows, then its main workflow";
    auto tasks = editor->tasksInSection(1);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_NE(tasks[0].get(), evaluate.get()) << "the copy's own task";

    editor->editTask(*tasks[0]);
    RefPtr<KPDynamicFormEditor> form;
    // The form does not have to be up when editTask returns, so the loop is run until it is. Each
    // pass looks from scratch for the topmost screen's navigation and its top controller, and
    // resets the form to null when that is something else, so a screen still on its way is not
    // mistaken for it.
    ASSERT_TRUE(RunLoop::main().runUntil([&] {
        auto* shown = dynamic_cast<NavigationController*>(ViewController::topmostPresented(screen)->navigationController().get());
        form = shown ? RefPtr<KPDynamicFormEditor>(dynamic_cast<KPDynamicFormEditor*>(shown->topViewController().get())) : nullptr;
        return form && form->isOnScreen();
    }, std::chrono::seconds(10)));
    KPPropertyDescriptor* expression = form->form()->propertyDescriptorByName("defaultValue");
    ASSERT_TRUE(expression);
    EXPECT_EQ(form->propertyValue(*expression).string(), "6*7");
    form->setPropertyValue(*expression, Value("2+2"));
    form->doSave();
    // The saved value may arrive after doSave returns, hence the wait. It is watched on tasks[0],
    // the copy's task, which goes from "6*7" to "2+2", while the task the original was built from
    // must still read "6*7".
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return tasks[0]->defaultValue().string() == "2+2"; }, std::chrono::seconds(10)));
    EXPECT_EQ(evaluate->defaultValue().string(), "6*7") << "the original is untouched";

    editor->save();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return finishedCount == 1; }, std::chrono::seconds(10)));
    ASSERT_EQ(handedBack.size(), 1u);
    // Compares pointers, not contents: Save returns the very object given to present, so the
    // caller needs to make the copy itself if the source must stay unchanged.
    EXPECT_EQ(handedBack[0].get(), copy.get());
    EXPECT_FALSE(screen->presentedViewController()) << "the editor has gone";

    // A fresh clone of the original, so the second round starts without the first round's edit.
    auto again = RefPtr<KPAction>(dynamic_cast<KPAction*>(original->clone().get()));
    ASSERT_TRUE(HostActionEditor::present(*screen, again, [&](RefPtr<KPAction> edited) {
        ++finishedCount;
        handedBack.push_back(edited);
    }));
    RefPtr<HostActionEditor> second(dynamic_cast<HostActionEditor*>(
        dynamic_cast<NavigationController*>(screen->presentedViewController().get())->topViewController().get()));
    ASSERT_TRUE(second);
    second->cancel();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return finishedCount == 2; }, std::chrono::seconds(10)));
    EXPECT_FALSE(handedBack[1]) << "Cancel hands nothing back";
    Presenter::setCurrent(nullptr);
}

// While `orvex` shows an activity, a reminder's action runs in the background as it is due and its outcome
// comes back into the reminder: the scheduler finds the action through the reminders data source, and
// the end of the run reaches the data source, as the host registered it.
TEST(HostDuties, AReminderActionRunsInTheBackgroundWhileTheLauncherShows)
{
    OrvexTest::VirtualDisplay display;
    if (display.name().empty()) {
        ORVEX_DISPLAY_UNAVAILABLE("Xvfb could not start (is the xvfb package installed?)");
    }
    OrvexTest::TemporaryDirectory home;
    // The variables must be set before hostMain starts: SDL reads its driver and display when its
    // video part is initialised, and the window then opens on the virtual display instead of the
    // desktop of whoever runs the test.
    OrvexTest::ScopedEnvironment environment({ { "ORVEX_HOME", home.path().c_str() }, { "DISPLAY", display.name().c_str() },
        { "WAYLAND_DISPLAY", nullptr }, { "SDL_VIDEODRIVER", "x11" } });
    // The shared instance is the one the host registers as well, so the list and the reminder
    // saved here before the command starts are what its scheduler finds.
    auto dataSource = KPRemindersDataSourceImpl::sharedInstance();
    RefPtr<KPCalendar> garden = dataSource->newCalendar();
    garden->setTitle("Garden");
    ASSERT_TRUE(dataSource->saveCalendar(*garden, nullptr));

    // The action's background workflow, due at once, leaves a glance.
    std::atomic<int> runs { 0 };
    auto probe = FlowProbe::create("Water", [&](KPRuntimeActionContext& context, FlowProbe&) {
        context.setValueForVariable("$glance", Value(make<KPGlance>()));
        ++runs;
        return 0;
    });
    auto background = KPTasks::tasksWithTaskArray({ probe });
    background->setTasksType(8);
    background->setPriority(0);
    auto watering = KPAction::actionWithUid("reminder:4D7C9F3B-2E5A-4B8C-9D1E-6F0A2B3C4D5E", "Water the plants", nullptr, -1, nullptr,
        KPTasks::tasksWithTaskArray({ FlowProbe::create("Main") }), nullptr);
    watering->setWorkflows(Array::create({ Value(background) }));
    // The workflow is given its action by plain pointer, which is possible only once the action
    // has been built; the action in turn already holds the workflow in its array. The local
    // reference keeps the action alive until the test ends.
    background->setAction(watering.get());
    RefPtr<KPReminder> plants = dataSource->newReminder();
    plants->setCalendar(garden);
    plants->setTitle("Plants");
    plants->setAction(watering);
    ASSERT_TRUE(dataSource->saveReminder(*plants, nullptr));

    std::atomic<bool> cameBack { false };
    // Registered before the command starts, so that a run finishing early is not missed. The flag
    // is atomic because the person's thread polls it while the handler may set it on another.
    auto observer = NotificationCenter::defaultCenter().addObserver(
        NOTIFICATION_REMINDER_ACTION_FINISHED_IN_BACKGROUND, [&](const Notification&) { cameBack = true; });
    // hostMain occupies the test's thread until it is told to quit, so the waiting happens here.
    // The wait is an EXPECT and not an ASSERT on purpose of control flow: even after 30 seconds
    // without a result the quit event is still pushed, and the command can end.
    std::thread person([&] {
        EXPECT_TRUE(OrvexTest::waitUntil([&] { return cameBack.load(); }, std::chrono::seconds(30))) << "the background run did not come back";
        SDL_Event quit {};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    const char* command[] = { "orvex", "launcher" };
    int status = hostMain(2, const_cast<char**>(command));
    person.join();
    EXPECT_EQ(status, 0);
    EXPECT_GE(runs.load(), 1);
    // Read back through the data source by identifier rather than from the local reminder, so the
    // check covers what was stored when the run's outcome came back.
    RefPtr<KPReminder> stored = dataSource->reminderByCalendarItemIdentifier(plants->calendarItemIdentifier());
    ASSERT_TRUE(stored && stored->action());
    EXPECT_TRUE(stored->action()->glance()) << "the run's glance is kept with the reminder's action";
    // Works off what is still queued on the main loop while the presenter, the support and the
    // temporary root still exist; only then are the first two cleared.
    while (RunLoop::main().runOnce()) { }
    Presenter::setCurrent(nullptr);
    KPOrvexSupport::setOrvexSupport(nullptr);
}

// `orvex reminders --list ID` shows the host screen in a window with its lists screen given the shared data
// source, the host's activity switcher on this activity's segment, and the list asked for opened (not the
// one the settings remember); the reminders screen's action editor is the host's: choosing puts a copy of
// the store's action on the reminder as its own, editing in the host's action editor attaches the edited
// copy once it is saved. The
// switcher's segments are the host's activities, and choosing one shows it.
TEST(HostDuties, TheRemindersActivityOpensTheListAskedForWithTheHostsActionEditor)
{
    OrvexTest::VirtualDisplay display;
    if (display.name().empty()) {
        ORVEX_DISPLAY_UNAVAILABLE("Xvfb could not start (is the xvfb package installed?)");
    }
    OrvexTest::TemporaryDirectory home;
    OrvexTest::ScopedEnvironment environment({ { "ORVEX_HOME", home.path().c_str() }, { "DISPLAY", display.name().c_str() },
        { "WAYLAND_DISPLAY", nullptr }, { "SDL_VIDEODRIVER", "x11" } });
    std::string actions = std::string(ORVEX_TEST_FIXTURES) + "/extensions/action.actions";
    // Fills the store under the temporary root with the fixture's actions, so that the chooser
    // step below can fetch one of them by its identifier.
    ASSERT_EQ(importCommand({ actions }), 0);

    auto dataSource = KPRemindersDataSourceImpl::sharedInstance();
    auto makeList = [&](const char* title) {
        RefPtr<KPCalendar> list = dataSource->newCalendar();
        list->setTitle(title);
        EXPECT_TRUE(dataSource->saveCalendar(*list, nullptr));
        return list;
    };
    auto errands = makeList("Errands");
    auto work = makeList("Work");
    // The remembered list and the requested one differ deliberately: settings say "Errands", the
    // command line says "Work". Finding "Work" on screen therefore shows that the argument wins.
    KPSettings::getInstance().setSelectedCalendarIdentifier(errands->calendarIdentifier());
    RefPtr<KPReminder> report = dataSource->newReminder();
    report->setCalendar(work);
    report->setTitle("Weekly report");
    ASSERT_TRUE(dataSource->saveReminder(*report, nullptr));

    std::atomic<bool> checked { false };
    // What the person sees on top: a presented screen, or the top of its navigation.
    auto topmost = [] { return ViewController::topmostPresented(Presenter::current()->rootViewController()); };
    // Plays the person while hostMain runs the main loop. Screens are touched only through
    // waitOnMainUntil and performOnMainAndWait, which do the work on the main thread. Each stage
    // is skipped if the one before failed, and a failing ASSERT leaves just its own block, so
    // control still reaches the close event that lets the command end.
    std::thread person([&] {
        RefPtr<KPRemindersHostViewController> host;
        RefPtr<KPRemindersViewController> shown;
        bool opened = OrvexTest::waitOnMainUntil([&] {
            RefPtr<ViewController> root = Presenter::current() ? Presenter::current()->rootViewController() : nullptr;
            host = root ? RefPtr<KPRemindersHostViewController>(dynamic_cast<KPRemindersHostViewController*>(root->presentedViewController().get())) : nullptr;
            if (!host || !host->isReady())
                return false;
            auto* second = dynamic_cast<KPRemindersViewController*>(host->viewControllerForColumn(SplitViewController::Column::Secondary).get());
            shown = RefPtr<KPRemindersViewController>(second);
            // Waits for the list inside the data source and not merely for the screen, since the
            // checks below go straight through it to the list's identifier.
            return shown && shown->remindersViewGroupDataSource() && shown->remindersViewGroupDataSource()->calendar();
        });
        EXPECT_TRUE(opened);
        RefPtr<KPAction> chosen;
        RefPtr<KPAction> edited;
        if (opened) {
            RunLoop::performOnMainAndWait([&] {
                auto lists = host->calendarsViewController();
                EXPECT_EQ(shown->remindersViewGroupDataSource()->calendar()->calendarIdentifier(), work->calendarIdentifier());
                EXPECT_EQ(lists->remindersDataSource().get(), dataSource.get());
                ASSERT_TRUE(lists->activitySwitcher());
                EXPECT_EQ(lists->activitySwitcher()->titleForSegmentAtIndex(lists->activityIndex()), String("Reminders"));
                EXPECT_EQ(lists->activitySwitcher()->selectedSegmentIndex(), int64_t(lists->activityIndex()));
                EXPECT_TRUE(shown->hasEditActionForReminder());
                shown->chooseActionForReminder(report);
            });
            KPFavoritesChooserScreen* chooser = nullptr;
            EXPECT_TRUE(OrvexTest::waitOnMainUntil([&] {
                chooser = dynamic_cast<KPFavoritesChooserScreen*>(topmost().get());
                return chooser && chooser->isOnScreen();
            }));
            if (chooser) {
                RunLoop::performOnMainAndWait([&] {
                    auto shout = KPActionDataSource::dataSource()->actionByUID("E7E00000-0000-4000-8000-000000001001");
                    chooser->done(RefPtr<KPAction>(dynamic_cast<KPAction*>(shout.get())), false);
                });
            }
            EXPECT_TRUE(OrvexTest::waitOnMainUntil([&] {
                chosen = report->action();
                return chosen && !dynamic_cast<KPFavoritesChooserScreen*>(topmost().get());
            }));
            if (chosen) {
                EXPECT_EQ(chosen->name(), String("Shout"));
                // The store's action has an identifier without this prefix, so the prefix shows
                // that the reminder received a copy under an identifier of its own.
                EXPECT_TRUE(chosen->uid().startsWith("reminder:")) << chosen->uid().utf8();
                RunLoop::performOnMainAndWait([&] { shown->editActionForReminder(report); });
                HostActionEditor* editor = nullptr;
                EXPECT_TRUE(OrvexTest::waitOnMainUntil([&] {
                    editor = dynamic_cast<HostActionEditor*>(topmost().get());
                    return editor && editor->isOnScreen();
                }));
                if (editor) {
                    EXPECT_NE(editor->action(), chosen.get()) << "the attached action is edited on a copy";
                    // The person renames it in the name's prompt, then saves.
                    RunLoop::performOnMainAndWait([&] { editor->editName(); });
                    AlertController* prompt = nullptr;
                    EXPECT_TRUE(OrvexTest::waitOnMainUntil([&] {
                        prompt = dynamic_cast<AlertController*>(topmost().get());
                        return prompt && prompt->isOnScreen();
                    }));
                    if (prompt) {
                        RunLoop::performOnMainAndWait([&] {
                            ASSERT_FALSE(prompt->textFields().empty());
                            EXPECT_EQ(prompt->textFields()[0]->text(), String("Shout"));
                            prompt->textFields()[0]->setText("Shout Twice");
                            prompt->selectAction(*prompt->actionWithTitle("OK"));
                        });
                    }
                    // Two conditions: the new name has reached the editor's action, and the prompt
                    // has gone so that the editor is on top again. Saving before that would act
                    // while the prompt is still shown.
                    EXPECT_TRUE(OrvexTest::waitOnMainUntil([&] { return editor->action()->name() == String("Shout Twice") && topmost().get() == editor; }));
                    RunLoop::performOnMainAndWait([&] { editor->save(); });
                }
                EXPECT_TRUE(OrvexTest::waitOnMainUntil([&] {
                    edited = report->action();
                    // The attached action must be another object than the one chosen before, and
                    // the editor must have closed. Object identity changes here while the
                    // identifier, compared below, stays the same.
                    return edited && edited != chosen && !dynamic_cast<HostActionEditor*>(topmost().get());
                }));
                if (edited)
                    EXPECT_EQ(edited->name(), String("Shout Twice"));
                if (edited)
                    EXPECT_EQ(edited->uid(), chosen->uid()) << "edited, the action stays the reminder's";
            }
        }
        // The switcher's other segment puts the launcher in the reminders' place, with the switcher in its
        // bar, and back.
        bool switched = false;
        if (opened) {
            auto choose = [](SegmentedControl& switcher, int64_t segment) {
                RunLoop::performOnMainAndWait([&] {
                    // The index is set before the event is sent, so that whoever handles the event
                    // reads the new segment.
                    switcher.setSelectedSegmentIndex(segment);
                    switcher.sendActionsForControlEvents(ControlEvent::ValueChanged);
                });
            };
            RefPtr<SegmentedControl> switcher;
            // This one switcher is kept for the whole round trip. The launcher must show it within
            // its own view, and the returning reminders screen must hold the same object, which
            // the pointer comparison further down proves.
            RunLoop::performOnMainAndWait([&] { switcher = host->calendarsViewController()->activitySwitcher(); });
            EXPECT_EQ(switcher->numberOfSegments(), 2u);
            EXPECT_EQ(switcher->titleForSegmentAtIndex(0), String("Actions"));
            choose(*switcher, 0);
            bool launcher = OrvexTest::waitOnMainUntil([&] {
                RefPtr<ViewController> root = Presenter::current()->rootViewController();
                RefPtr<ViewController> shown = root ? root->presentedViewController() : nullptr;
                return shown && !dynamic_cast<KPRemindersHostViewController*>(shown.get()) && shown->title() == String("Actions")
                    && switcher->superview() && switcher->superview()->isDescendantOfView(*shown->view());
            });
            EXPECT_TRUE(launcher) << "the launcher takes the reminders' place";
            if (launcher) {
                choose(*switcher, 1);
                switched = OrvexTest::waitOnMainUntil([&] {
                    RefPtr<ViewController> root = Presenter::current()->rootViewController();
                    auto* again = root ? dynamic_cast<KPRemindersHostViewController*>(root->presentedViewController().get()) : nullptr;
                    return again && again->isReady() && again->calendarsViewController()->activitySwitcher() == switcher;
                });
                EXPECT_TRUE(switched) << "and the reminders come back";
            }
        }
        // Gathers the stages into one flag, which starts false, so a stage that was skipped also
        // fails the test after the join.
        checked = opened && chosen && edited && edited != chosen && switched;
        SDL_Event close {};
        close.type = SDL_WINDOWEVENT;
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&close);
    });

    // The argument array below points into this string, so it has to stay alive until hostMain
    // returns.
    std::string list = work->calendarIdentifier().utf8();
    const char* command[] = { "orvex", "reminders", "--list", list.c_str() };
    int status = hostMain(4, const_cast<char**>(command));
    person.join();
    EXPECT_TRUE(checked);
    EXPECT_EQ(status, 0);
    while (RunLoop::main().runOnce()) { }
    Presenter::setCurrent(nullptr);
    KPOrvexSupport::setOrvexSupport(nullptr);
}
