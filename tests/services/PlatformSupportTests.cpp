/*
 * Checks support services against real help files, sounds and permission states, replacing the
 * device with recorders and scripted answers. The help tests look up page names, compare them with
 * what the page writer makes and then with the bundled HTML files. The feedback tests route sound
 * and haptic output into one recorder, and the access tests install a scripted presenter, a
 * permission status and a project type before asking for contacts or calendars. Output, recorder,
 * presenter, support object and statuses are shared by the whole process, so each fixture puts
 * them in place in SetUp or the test body and resets them in TearDown.
 */
#include "audio/SoundPlayer.h"
#include "engine/KPTask.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "haptics/HapticFeedback.h"
#include "loop/RunLoop.h"
#include "model/KPSettings.h"
#include "privacy/PrivacyAccess.h"
#include "services/KPContactsSupport.h"
#include "services/KPEventStoreSupport.h"
#include "services/KPFeedbackSupport.h"
#include "services/KPHelpPageWriter.h"
#include "services/KPHelpSupport.h"
#include "services/KPOrvexSupport.h"
#include "services/KPSoundSupport.h"
#include "support/TestSupport.h"
#include "ui/AlertController.h"
#include "ui/ScriptedPresenter.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>

using namespace Orvex;

namespace {

TEST(HelpSupport, PagesOfTypesTasksAndWorkflows)
{
    // The count is exact, so adding or removing a type mapping means changing this number too.
    EXPECT_EQ(KPHelpSupport::type2HelpFileMap().count(), 38u);
    // Several types may share one page, as UIImage and KPImageValueHolder do. NSObject gets the
    // page type-unknown, while a task class name or an empty name gets no page at all, written
    // here as nullptr.
    const std::pair<const char*, const char*> types[] = {
        { "KPContactPhone", "type-contact-phone" },
        { "NSMutableDictionary", "type-map" },
        { "UIImage", "type-image" },
        { "KPImageValueHolder", "type-image" },
        { "HTMLElement", "type-httpelement" },
        { "NSObject", "type-unknown" },
        { "KPTask_If", nullptr },
        { "", nullptr },
    };
    for (const auto& [name, page] : types)
        EXPECT_EQ(KPHelpSupport::helpFileForType(name), page ? String(page) : String()) << name;

    // A task class name loses its KPTask_ prefix, is lowercased and gets "task-" in front, so
    // KPTask_HTTPRequest gives task-httprequest. A name without that prefix, such as XY, comes
    // back unchanged.
    EXPECT_EQ(KPHelpSupport::helpFileForTaskType("KPTask_If"), "task-if");
    EXPECT_EQ(KPHelpSupport::helpFileForTaskType("KPTask_HTTPRequest"), "task-httprequest");
    EXPECT_EQ(KPHelpSupport::helpFileForTaskType("XY"), "XY");

    const std::pair<int64_t, const char*> workflows[] = { { 1, "workflow-main" }, { 2, nullptr },
        { 32, "workflow-clear-glance" }, { 512, "workflow-imessage" }, { 2048, "tasks" }, { 4096, nullptr } };
    for (const auto& [type, page] : workflows)
        EXPECT_EQ(KPHelpSupport::helpFileForWorkflowType(type), page ? String(page) : String()) << type;
}

// What would have been heard and felt.
TEST(HelpSupport, EveryPageTheCodeNamesIsInTheBundle)
{
    std::vector<String> named = KPHelpPageWriter::namedPages();
    // These known names must be found first. Without this check, an empty list from namedPages()
    // would let the loop over named pages below pass without testing anything.
    for (const char* page : { "type-contact-phone", "type-unknown", "workflow-main", "tasks", "task-if", "task-wait" })
        EXPECT_NE(std::find(named.begin(), named.end(), String(page)), named.end()) << page;
    std::vector<String> made;
    for (const auto& page : KPHelpPageWriter::pages())
        made.push_back(page.name);
    String help = Paths::join(Paths::resourcesFolder(), "Help");
    // Each named page must both be made by the writer and exist on disk, so a page that was added
    // to the writer but not yet generated into the Help folder fails on the second check. A page
    // that is made but never named is not reported.
    for (const String& page : named) {
        EXPECT_NE(std::find(made.begin(), made.end(), page), made.end()) << "the writer makes no " << page.utf8();
        EXPECT_TRUE(FileSystem::fileExists(Paths::join(help, page + ".html")))
            << page.utf8() << ".html is missing: run scripts/update-help-pages";
    }
}

TEST(HelpSupport, PagesTellWhatATypeHoldsAndHowATaskIsSetUp)
{
    auto pages = KPHelpPageWriter::pages();
    // A missing page yields an empty string instead of dereferencing end(), so the searches below
    // return npos and the expectations fail in the normal way.
    auto page = [&](const char* name) {
        auto found = std::find_if(pages.begin(), pages.end(), [&](const auto& p) { return p.name == name; });
        return found == pages.end() ? std::string() : found->html;
    };
    std::string wait = page("task-wait");
    EXPECT_NE(wait.find("<title>Wait</title>"), std::string::npos) << wait;
    EXPECT_NE(wait.find("<tr id=\"timeInterval\"><td>Time Interval</td>"), std::string::npos) << wait;
    EXPECT_NE(wait.find("Stepper"), std::string::npos) << wait;
    EXPECT_NE(page("tasks").find("href=\"task-foreach.html\""), std::string::npos);
    std::string text = page("type-string");
    EXPECT_NE(text.find("<title>Text</title>"), std::string::npos);
    EXPECT_NE(text.find("<tr id=\"length\">"), std::string::npos) << text;
    EXPECT_NE(page("workflow-background").find("Background Workflow"), std::string::npos);
}

// Collects sounds and haptics in a single list of text lines, so a test can compare both with one
// expected vector. Sounds arrive through the SoundOutput interface, haptics through the callback
// that setDevice() installs.
class FeedbackRecorder final : public SoundOutput {
public:
    void play(const String& name, const SoundFile& sound) override
    {
        std::lock_guard lock(mutex);
        // A sound without samples gets a suffix, so a file that loaded as empty no longer equals
        // the expected "sound name" line and the test fails.
        events.push_back("sound " + name.utf8() + (sound.samples.empty() ? " (silent)" : ""));
    }
    void haptic(HapticFeedback::Kind kind)
    {
        // Indexed by the numeric value of Kind, so the order here must match the enumerators, and
        // a new kind needs an entry or the lookup reads past the array.
        static const char* const names[] = { "success", "warning", "error", "soft", "medium", "rigid", "selection" };
        std::lock_guard lock(mutex);
        events.push_back(std::string("haptic ") + names[static_cast<int>(kind)]);
    }
    // Sounds play on the player's thread, so what was heard and felt is compared in order of name.
    std::vector<std::string> take()
    {
        // Wait before taking the lock. The player's thread needs the same mutex in play(), so
        // waiting while holding it could block both threads for good.
        SoundPlayer::shared().waitUntilIdle();
        std::lock_guard lock(mutex);
        // Emptying the list here lets each case start from nothing, so leftovers from one case
        // can't show up in the next.
        auto taken = std::exchange(events, {});
        std::sort(taken.begin(), taken.end());
        return taken;
    }

    // Guards events, which the player's thread and the test's thread both touch.
    std::mutex mutex;
    std::vector<std::string> events;
};

class FeedbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary directory is a member, so it exists before SetUp and outlives TearDown,
        // where the variable is removed again.
        setenv("ORVEX_HOME", m_root.path().c_str(), 1);
        m_recorder = make<FeedbackRecorder>();
        SoundPlayer::shared().setOutput(m_recorder);
    }
    void TearDown() override
    {
        SoundPlayer::shared().setOutput(nullptr);
        HapticFeedback::setRecorder({}, false);
        unsetenv("ORVEX_HOME");
    }
    void setDevice(bool haptics)
    {
        // The callback holds its own reference to the recorder, not to the fixture, and keeps it
        // alive until TearDown installs an empty callback.
        HapticFeedback::setRecorder(
            [recorder = m_recorder](HapticFeedback::Kind kind) { recorder->haptic(kind); }, haptics);
    }

    OrvexTest::TemporaryDirectory m_root;
    RefPtr<FeedbackRecorder> m_recorder;
};

TEST_F(FeedbackTest, ModeAndDeviceChooseSoundOrHaptic)
{
    struct Case {
        int64_t mode;
        bool haptics;
        int64_t type;
        std::vector<std::string> expected;
    };
    // Types 3 and 8 under mode 1 with haptics give only a haptic, yet type 15 gives both. Without
    // haptics, type 3 falls back to its sound. Mode 2 plays the sound for type 9 even though
    // haptics are available, and mode 0 gives nothing for type 0. Where both occur, "haptic" sorts
    // before "sound", as take() returns them.
    const Case cases[] = {
        { 1, false, 3, { "sound action-failed.aif" } },
        { 1, true, 3, { "haptic error" } },
        { 1, true, 15, { "haptic medium", "sound dictation_off.aif" } },
        { 1, true, 8, { "haptic selection" } },
        { 1, true, 17, {} },
        { 2, true, 4, {} },
        { 2, true, 9, { "sound shared-data.aif" } },
        { 0, true, 0, {} },
    };
    for (const auto& testCase : cases) {
        // Packs the case into one number for failure messages: mode 1 with haptics and type 15
        // reads 1115.
        SCOPED_TRACE(testCase.mode * 1000 + testCase.haptics * 100 + testCase.type);
        KPSettings::getInstance().setFeedbackMode(testCase.mode);
        setDevice(testCase.haptics);
        KPFeedbackSupport::feedback(testCase.type);
        EXPECT_EQ(m_recorder->take(), testCase.expected);
    }
}

TEST_F(FeedbackTest, EveryTypeWithASoundHasAFileThatPlays)
{
    KPSoundSupport::releaseSounds();
    // Calls the sound service directly, without going through the feedback mode. A type with a
    // null file name must stay quiet, and any other must give exactly one line without the silent
    // suffix.
    for (int64_t type = 0; type <= 16; ++type) {
        String file = KPSoundSupport::soundFileForType(type);
        KPSoundSupport::playSound(type);
        auto heard = m_recorder->take();
        if (file.isNull())
            EXPECT_TRUE(heard.empty()) << type;
        else
            EXPECT_EQ(heard, std::vector<std::string> { "sound " + file.utf8() }) << type;
    }
}

// MARK: Access to contacts and calendars

class ExtensionSupport final : public KPOrvexSupport {
public:
    explicit ExtensionSupport(int64_t type) : m_type(type) { }
    int64_t projectType() const override { return m_type; }

private:
    int64_t m_type;
};

// Serves as the subject of an access request. Its title becomes the alert's title, and an empty
// one makes the alert use the name of the resource, such as Contacts.
class TitledTask final : public KPTask {
public:
    explicit TitledTask(const char* title) { setTitle(title); }
};

class AccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_presenter = ScriptedPresenter::create();
        Presenter::setCurrent(m_presenter);
    }
    void TearDown() override
    {
        // Runs what is still queued on the main loop while the presenter and support object are
        // still installed.
        while (RunLoop::main().runOnce()) { }
        for (auto kind : { PrivacyAccess::Kind::Contacts, PrivacyAccess::Kind::Events, PrivacyAccess::Kind::Reminders })
            PrivacyAccess::setStatus(kind, PrivacyAccess::Status::Authorized);
        KPOrvexSupport::setOrvexSupport(nullptr);
        Presenter::setCurrent(nullptr);
    }

    RefPtr<ScriptedPresenter> m_presenter;
};

TEST_F(AccessTest, ContactsAndCalendarAccessByStatusAndExecutable)
{
    struct Case {
        const char* label;
        PrivacyAccess::Kind kind;
        PrivacyAccess::Status status;
        int32_t projectType;
        const char* subjectTitle;
        const char* outcome; // "granted" or "failed"
        const char* alertTitle; // null: no alert
        const char* alertMessage;
    };
    using Kind = PrivacyAccess::Kind;
    using Status = PrivacyAccess::Status;
    // Project type 4 is the case where a denial calls the failure callback without showing an
    // alert. An undecided status ends in granted, also without an alert.
    const Case cases[] = {
        { "authorised", Kind::Contacts, Status::Authorized, 0, "Find", "granted", nullptr, nullptr },
        { "undecided is asked and granted", Kind::Contacts, Status::NotDetermined, 0, "Find", "granted", nullptr,
            nullptr },
        { "denied", Kind::Contacts, Status::Denied, 0, "Find", "failed", "Find", MSG_NO_ACCESS_TO_CONTACTS },
        { "restricted, untitled", Kind::Contacts, Status::Restricted, 0, "", "failed", "Contacts",
            MSG_NO_ACCESS_TO_CONTACTS },
        { "denied in the intents extension", Kind::Contacts, Status::Denied, 4, "Find", "failed", nullptr, nullptr },
        { "reminders, untitled", Kind::Reminders, Status::Denied, 0, "", "failed", "Reminders",
            "No access to Reminders. You should allow it in Settings." },
        { "events", Kind::Events, Status::Denied, 0, "", "failed", "Calendar",
            "No access to Calendar. You should allow it in Settings." },
        { "events granted", Kind::Events, Status::Authorized, 0, "", "granted", nullptr, nullptr },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        PrivacyAccess::setStatus(testCase.kind, testCase.status);
        KPOrvexSupport::setOrvexSupport(make<ExtensionSupport>(testCase.projectType));
        auto subject = make<TitledTask>(testCase.subjectTitle);
        std::string outcome;
        auto granted = [&] { outcome = "granted"; };
        auto failed = [&] { outcome = "failed"; };
        // The presenter keeps the alerts of earlier cases, so each case is judged by the growth of
        // the list rather than its size.
        size_t alertsBefore = m_presenter->presentedAlerts().size();
        // The tap is scripted before the request, so the answer is ready when the alert appears,
        // and only for cases that expect one.
        if (testCase.alertTitle)
            m_presenter->tapActionWithTitle("OK");
        if (testCase.kind == Kind::Contacts)
            KPContactsSupport::accessContacts(subject.get(), granted, failed);
        else
            KPEventStoreSupport::eventStoreSupport()->accessEvents(subject.get(),
                testCase.kind == Kind::Reminders ? KPEventStoreSupport::entityTypeReminder
                                                 : KPEventStoreSupport::entityTypeEvent,
                granted, failed);
        // The callback may come later through the run loop. If none comes within five seconds,
        // outcome stays empty and the next check fails instead of hanging.
        RunLoop::main().runUntil([&] { return !outcome.empty(); }, std::chrono::seconds(5));
        EXPECT_EQ(outcome, testCase.outcome);
        auto alerts = m_presenter->presentedAlerts();
        // Asserted rather than expected, because alerts.back() below would be invalid on an empty
        // list.
        ASSERT_EQ(alerts.size(), alertsBefore + (testCase.alertTitle ? 1 : 0));
        if (testCase.alertTitle) {
            EXPECT_EQ(alerts.back()->title(), testCase.alertTitle);
            EXPECT_EQ(alerts.back()->message(), testCase.alertMessage);
        }
    }
    EXPECT_TRUE(m_presenter->failures().empty());
}

} // namespace
