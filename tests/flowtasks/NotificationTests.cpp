/*
 * Checks two notification tasks: one that shows the user a message with a launch link, and one
 * that posts a named notification to observers inside the process. For the first, the fixture
 * replaces the support object with one that records dictionaries; the second test puts
 * HostOrvexSupport in its place and records one step further on, at the desktop notifier. Both
 * replacements are shared state, so the fixture clears them after each test.
 */
#include "FlowTaskProbes.h"
#include "HostOrvexSupport.h"
#include "engine/KPLocalActionContext.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionIcon.h"
#include "notify/DesktopNotifier.h"
#include "notify/NotificationCenter.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "services/KPOrvexSupport.h"
#include "tasks/flow/KPTask_LocalNotification.h"
#include "tasks/flow/KPTask_Notification.h"
#include "utilities/KPNamedValue.h"
#include <mutex>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// A host that may notify and keeps what it is given.
class NotificationRecordingSupport final : public KPOrvexSupport {
    ORVEX_OBJECT(NotificationRecordingSupport, KPOrvexSupport)
public:
    bool requestNotificationAuthorization() override { return allowed; }
    // Keeps an entry for each call; an object that is not a Dictionary would be kept as null by
    // the cast.
    void presentLocalNotificationNow(const RefPtr<Object>& notification) override
    {
        std::lock_guard lock(m_lock);
        posted.push_back(RefPtr<Dictionary>(dynamic_cast<Dictionary*>(notification.get())));
    }
    bool allowed { true };
    std::vector<RefPtr<Dictionary>> posted;

private:
    std::mutex m_lock;
};

// The desktop's notification service as a test sees it.
class RecordingDesktopNotifier final : public DesktopNotifier {
public:
    bool post(const DesktopNotification& notification, String* reason) override
    {
        // Recorded before the answer is looked at, so a refused post counts as well. The reason is
        // written when the answer is false and the caller passed a place for it.
        bodies.push_back(notification.body);
        if (!answer && reason)
            *reason = "no service here";
        return answer;
    }
    bool answer { true };
    std::vector<String> bodies;
};

// A null message leaves the default value unset, which is how the tests reach the fallback to the
// action's name.
RefPtr<KPTask_LocalNotification> notificationOf(const char* uid, const char* message)
{
    auto task = KPTask::newTask<KPTask_LocalNotification>(1);
    task->setLaunchActionUID(uid);
    if (message)
        task->setDefaultValue(Value(String(message)));
    return task;
}

// A null String means that there is no userInfo.
String linkOf(const Dictionary& notification)
{
    auto* info = notification.get("userInfo").asDictionary();
    return info ? info->get("orvex-action-link").string() : String();
}

class NotificationTasks : public FlowTest {
public:
    NotificationTasks()
        : m_support(make<NotificationRecordingSupport>())
    {
        KPOrvexSupport::setOrvexSupport(m_support);
    }
    ~NotificationTasks() override
    {
        KPOrvexSupport::setOrvexSupport(nullptr);
        DesktopNotifier::install(nullptr);
    }

protected:
    RefPtr<NotificationRecordingSupport> m_support;
};

} // namespace

ORVEX_DEFINE_CLASS(NotificationRecordingSupport)

TEST_F(NotificationTasks, ALocalNotificationCarriesItsMessageAndAFinishingLaunchLink)
{
    auto arguments = Dictionary::create({ { "name", Value(String("Bob")) } });
    auto run = FlowTest::run(FlowTest::makeAction({ notificationOf("ZZ", "Hello $(name)") }), arguments.get());
    EXPECT_EQ(run->outcome.result, 0);
    ASSERT_EQ(m_support->posted.size(), 1u);
    EXPECT_EQ(m_support->posted[0]->get("alertBody"), Value(String("Hello Bob")));
    EXPECT_EQ(m_support->posted[0]->get("alertAction"), Value(String("Hello Bob")));
    EXPECT_EQ(linkOf(*m_support->posted[0]), String("orvex://ZZ?orvex-ask=NO"));

    // Without a message the found action names the notification; a background run adds no "orvex-ask".
    auto stored = KPAction::actionWithUid("7B2F0E4D-0000-4000-8000-000000000001", "Lights", nullptr, 0);
    KPActionDataSource::dataSource()->addAction(stored, nullptr);
    auto task = notificationOf("7B2F0E4D-0000-4000-8000-000000000001", nullptr);
    // Names a variable that was not set, so neither the input nor a default value supplies a
    // message and the found action's name is used, giving Launch "Lights".
    task->setLocalInVariable("nothing");
    auto background = Dictionary::create({ { "$actionPerformType", Value(int64_t(4)) } });
    EXPECT_EQ(FlowTest::run(FlowTest::makeAction({ task }), background.get())->outcome.result, 0);
    ASSERT_EQ(m_support->posted.size(), 2u);
    EXPECT_EQ(m_support->posted[1]->get("alertBody"), Value(String("Launch \"Lights\"")));
    EXPECT_EQ(linkOf(*m_support->posted[1]), String("orvex://7B2F0E4D-0000-4000-8000-000000000001?orvex-ask=NO"));

    // Neither a message nor an action, or no permission: 1 and nothing posted.
    auto bare = notificationOf("missing", nullptr);
    // The uid "missing" finds no action, so there is no name to fall back on either and the task
    // fails.
    bare->setLocalInVariable("nothing");
    EXPECT_EQ(FlowTest::run(FlowTest::makeAction({ bare }))->outcome.result, 1);
    // Permission is asked for during the run; the count stays at 2 because neither failing run
    // posted.
    m_support->allowed = false;
    EXPECT_EQ(FlowTest::run(FlowTest::makeAction({ notificationOf("ZZ", "Hello") }))->outcome.result, 1);
    EXPECT_EQ(m_support->posted.size(), 2u);
}

TEST_F(NotificationTasks, TheHostPostsToTheDesktopAndSaysWhyWhenItCannot)
{
    auto notifier = make<RecordingDesktopNotifier>();
    DesktopNotifier::install(notifier);
    auto host = make<HostOrvexSupport>();
    // Takes the place of the recording support set by the fixture, so that the message goes on to
    // the notifier.
    KPOrvexSupport::setOrvexSupport(host);
    auto run = FlowTest::run(FlowTest::makeAction({ notificationOf("ZZ", "Backup done") }));
    EXPECT_EQ(run->outcome.result, 0);
    EXPECT_EQ(notifier->bodies, std::vector<String> { "Backup done" });

    // A refused post does not fail the task: the result stays 0, and the notifier has been given
    // both bodies.
    notifier->answer = false;
    EXPECT_EQ(FlowTest::run(FlowTest::makeAction({ notificationOf("ZZ", "Second") }))->outcome.result, 0);
    EXPECT_EQ(notifier->bodies.size(), 2u);
}

TEST_F(NotificationTasks, ANotificationIsPostedToObserversWithItsExpandedUserInfo)
{
    // Declared before the observer, whose callback writes to it by reference, so that it is
    // destroyed after it.
    std::vector<String> seen;
    auto observer = NotificationCenter::defaultCenter().addObserver("listCreated", [&](const Notification& notification) {
        seen.push_back(notification.object().description() + "|" + notification.userInfo()->get("list").description());
    });
    auto task = make<KPTask_Notification>();
    // Name, object and userInfo values are expanded when the task runs. "$(kind)Created" becomes
    // listCreated, the name the observer waits for.
    task->setName("$(kind)Created");
    task->setObject("$(who)");
    task->setUserInfo(Array::create({ Value(KPNamedValue::valueWithName("list", "$(title)")) }));
    auto arguments = Dictionary::create({ { "kind", Value(String("list")) }, { "who", Value(String("reminders")) },
        { "title", Value(String("Groceries")) } });
    EXPECT_EQ(FlowTest::run(FlowTest::makeAction({ task }), arguments.get())->outcome.result, 0);
    EXPECT_EQ(seen, std::vector<String> { "reminders|Groceries" });
    // The copy, made after the run, still has the unexpanded name, so running the task does not
    // write the expanded text back.
    auto copy = task->clone();
    EXPECT_EQ(static_cast<KPTask_Notification&>(*copy).name(), String("$(kind)Created"));

    auto unnamed = make<KPTask_Notification>();
    unnamed->setName("$(missing)");
    auto failed = FlowTest::run(FlowTest::makeAction({ unnamed }));
    EXPECT_EQ(failed->outcome.result, 1);
    EXPECT_EQ(failed->context->failMessage(), String("Name for notification is not specified"));
}
