/*
 * Obtains a fresh device position in two timed stages: a wait for the fix, then a shorter wait for
 * its address. perform() arms the observers and the timer on the main thread and then sits in
 * wait() until a completion step calls resume(). Time-outs, the service's stop and the address
 * notice all lead to complete(), which ends in done(), directly or through the name prompt, or in
 * finishWithoutLocation(). m_finished lets only the first ending count, and cleanupAfterPerform()
 * drops the observers and the timer.
 */
#include "tasks/personal/KPTask_GetLocation.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "forms/KPPropertyDescriptor.h"
#include "loop/RunLoop.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "notify/NotificationCenter.h"
#include "runtime/Clock.h"
#include "runtime/Format.h"
#include "runtime/Set.h"
#include "services/KPLocationManager.h"
#include "ui/AlertController.h"
#include "ui/TextField.h"
#include "utilities/KPLocation.h"
#include "utilities/UIAlertControllerExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_GetLocation,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Get Location", .taskFunctionName = "getLocation", .takesInput = false });
    table.hide(KPTaskRows::input | KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt);
    table.inGroup(2);
    table.field<&KPTask_GetLocation::m_promptLocationName>("promptLocationName").form(
        "Prompt for Location Name", KPEditors::boolean()))

void KPTask_GetLocation::obtainPropertyDescriptors()
{
    // The base call comes first because the lookup below searches the descriptors it builds.
    KPTask::obtainPropertyDescriptors();
    // Nobody can answer the prompt in a background workflow.
    if (auto descriptor = propertyDescriptorByName("promptLocationName"); descriptor && editorTasksType() == 8)
        descriptor->setHidden(true);
}

RefPtr<KPLocationManager> KPTask_GetLocation::locationManager() const
{
    return KPLocationManager::locationManager();
}

KPTaskResult KPTask_GetLocation::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    RefPtr<KPRuntimeActionContext> run(keepRunContext(context));
    if (!run)
        return KPTaskResult::Failed;
    run->setTaskResult(KPTaskResult::Success);
    RefPtr<KPTask_GetLocation> protectedThis(this);
    // The state is reset here because the same task object can run again. m_started is stamped
    // before the service resumes, so a fix taken for this run is not older than it, and resume()
    // comes last so that an early stop finds its observer in place.
    RunLoop::performOnMainAndWait([this, protectedThis] {
        m_waitingForAddress = false;
        m_finished = false;
        m_completingLocation = nullptr;
        m_started = Clock::now();
        auto& center = NotificationCenter::defaultCenter();
        m_stoppedObserver = center.addObserver(NOTIFICATION_LOCATION_MANAGER_STOPPED, [this](const Notification&) { complete(); });
        m_addressObserver = center.addObserver(KPLocation::addressNotification,
            [this](const Notification& notification) { addressAvailable(notification.object()); });
        scheduleTimeout(fixTimeout);
        locationManager()->resume();
    });
    setProgressTitle("Getting Location");
    wait();
    return run->taskResult();
}

void KPTask_GetLocation::scheduleTimeout(double seconds)
{
    // One timer serves both stages, 20 seconds for the fix and then 5 for the address. The
    // callback holds a bare this, so the timer must be invalidated before the task goes away.
    m_timer = RunLoop::main().scheduleTimer(RunLoop::Seconds(seconds), false, [this] { complete(); });
}

void KPTask_GetLocation::complete()
{
    if (m_finished)
        return;
    // In the address stage the accepted fix is already kept here, so it is used again without a
    // second age check.
    RefPtr<KPLocation> location = m_completingLocation;
    if (!location) {
        location = locationManager()->location();
        // A position kept from before the task started is where the device was, not where it is.
        Value stamp = location ? location->timestamp() : Value();
        // A fix without a date is dropped too, since its age cannot be told. With a start at
        // 10:00:00, a stamp of 09:59:58 is refused and one of exactly 10:00:00 is accepted.
        if (location && (!stamp.isDate() || stamp.date() < m_started))
            location = nullptr;
    }
    if (!location) {
        finishWithoutLocation();
        return;
    }
    complete(location);
}

void KPTask_GetLocation::finishWithoutLocation()
{
    m_finished = true;
    m_timer.invalidate();
    if (auto* run = runtimeContext().get()) {
        run->setFailMessage("Unable to obtain current location");
        run->setTaskResult(KPTaskResult::Failed);
    }
    hideProgress();
    // Needed even when there is no run context, or perform() would stay in wait().
    resume();
}

void KPTask_GetLocation::complete(const RefPtr<KPLocation>& location)
{
    if (m_finished)
        return;
    m_timer.invalidate();
    // m_waitingForAddress allows only one address wait. The first pass without an address returns
    // here after arming the second timer; the next pass goes on with or without one, so the two
    // timers together allow at most 20 + 5 = 25 seconds.
    if (!location->address() && !m_waitingForAddress) {
        setProgressTitle("Getting Address");
        m_waitingForAddress = true;
        m_completingLocation = location;
        scheduleTimeout(addressTimeout);
        return;
    }
    hideProgress();
    // Set before the prompt opens, so a late notice cannot complete the task again while the user
    // is typing.
    m_finished = true;
    auto* run = runtimeContext().get();
    bool background = run && run->actionPerformType() == 4;
    if (m_promptLocationName && !background && canShowMessage())
        promptLocationName(location);
    else
        done(location);
}

void KPTask_GetLocation::addressAvailable(const Value& location)
{
    // The notice can concern another location object, so it is matched by identity with the one
    // being completed, not by coordinates.
    if (!m_waitingForAddress || !m_completingLocation || location.object() != m_completingLocation.get())
        return;
    complete();
}

void KPTask_GetLocation::promptLocationName(const RefPtr<KPLocation>& location)
{
    RefPtr<KPTask_GetLocation> protectedThis(this);
    // This method returns while the alert is still open, so the handler holds strong references to
    // the task and the location. perform() keeps waiting until the handler reaches done().
    UIAlertControllerExtended::showPromptWithTitle("Location Name", "Specify optional name for location (e.g. Office or Home)",
        [protectedThis, location](AlertController& alert, int32_t) {
            String name = alert.textFields().empty() ? String() : alert.textFields().front()->text();
            location->setName(name.isNull() ? String::empty() : name);
            protectedThis->done(location);
        },
        UIAlertControllerExtended::OptionOK, false, String::empty());
}

void KPTask_GetLocation::done(const RefPtr<KPLocation>& location)
{
    // The output and the result must be in place before resume(), because perform() reads the
    // result as soon as wait() returns.
    setValueForOutVariable(Value(location));
    if (auto* run = runtimeContext().get())
        run->setTaskResult(KPTaskResult::Success);
    resume();
}

void KPTask_GetLocation::setProgressTitle(const String& title)
{
    if (RefPtr<KPTaskProgress> shown = progress()) {
        shown->setTitle(title);
        shown->show();
    }
}

void KPTask_GetLocation::hideProgress()
{
    if (RefPtr<KPTaskProgress> shown = progress())
        shown->hide();
}

void KPTask_GetLocation::cleanupAfterPerform()
{
    // The teardown runs on the main thread, where the completion steps run, so it cannot overlap
    // one of them.
    RefPtr<KPTask_GetLocation> protectedThis(this);
    RunLoop::performOnMainAndWait([this, protectedThis] {
        m_timer.invalidate();
        m_stoppedObserver.remove();
        m_addressObserver.remove();
        m_completingLocation = nullptr;
        m_waitingForAddress = false;
        m_finished = false;
    });
    KPTask::cleanupAfterPerform();
}

RefPtr<Set> KPTask_GetLocation::accessRequired() const
{
    static const RefPtr<Set> access = Set::create({ Value(0) }, false);
    return access;
}

RefPtr<KPVariableClass> KPTask_GetLocation::primaryVariableType() const
{
    return KPVariableClass::variableClass(&KPLocation::staticClass());
}

String KPTask_GetLocation::descriptionMarkup() const
{
    return format("Get current geo location and assign it to %@", { taggedVariable(Value(outVariableTitle())) });
}
