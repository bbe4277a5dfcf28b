/*
 * Advertises a fixed iBeacon for as long as a task prompt is up. perform blocks in showAndWait
 * while toForm opens the Bluetooth adapter, whose state reports decide whether advertising starts
 * or an error closes the prompt. Two atomic flags carry the outcome back: one for failure, one for
 * advertising that still has to be stopped.
 */
#include "tasks/textweb/KPTask_IBeacon.h"

#include "bluetooth/BeaconAdvertiser.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskPrompt.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Log.h"
#include "runtime/WeakPtr.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ViewController.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_IBeacon,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Host iBeacon", .taskFunctionName = "hostIBeacon", .isVoidTaskFunction = true, .takesInput = false });
    table.hide(KPTaskRows::input | KPTaskRows::defaultValue | KPTaskRows::prompting);
    b.conforms(KPTaskPromptDelegate::protocolName))
// clang-format on

KPTaskResult KPTask_IBeacon::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // Cleared on each run, so a failure from an earlier run of the same task object does not carry
    // over.
    m_failed = false;
    KPTaskPrompt::showAndWait(this, run, nullptr, this, parent.asRef<ViewController>());
    stopAdvertising();
    // An adapter failure closes the prompt through doCancel, so Failed is set here, after the
    // wait, to replace the result the prompt left.
    if (m_failed)
        run->setTaskResult(KPTaskResult::Failed);
    return run->taskResult();
}

void KPTask_IBeacon::toForm(KPTaskPrompt& prompt)
{
    if (auto ok = prompt.btnOK())
        ok->setTitle("Done");
    // The callback holds the task strongly but the prompt weakly, so a state that arrives after
    // the prompt is gone is dropped.
    WeakPtr<KPTaskPrompt> weakPrompt(&prompt);
    RefPtr<KPTask_IBeacon> self(this);
    BeaconAdvertiser::current()->open([self, weakPrompt](int64_t state) {
        if (auto shown = weakPrompt.strongRef())
            self->peripheralManagerDidUpdateState(*shown, state);
    });
}

void KPTask_IBeacon::peripheralManagerDidUpdateState(KPTaskPrompt& prompt, int64_t state)
{
    const char* failure = nullptr;
    if (state == BeaconAdvertiser::statePoweredOn) {
        BeaconAdvertiser::Beacon beacon { proximityUUID, major, minor, localName };
        // Stopped with the card even while the start is still under way.
        m_advertising = true;
        BeaconAdvertiser::current()->startAdvertising(beacon, [](const String& error) {
            Log::write(error.isNull() ? String("Started advertizing") : error);
        });
        return;
    }
    if (state == BeaconAdvertiser::statePoweredOff)
        failure = "Unable to start iBeacon: Bluetooth is turned OFF";
    else if (state == BeaconAdvertiser::stateUnsupported)
        failure = "Unable to start iBeacon: Unsupported device.";
    // Other states show nothing and leave the prompt open, so a later powered-on report can still
    // start advertising.
    if (!failure)
        return;
    WeakPtr<KPTaskPrompt> weakPrompt(&prompt);
    RefPtr<KPTask_IBeacon> self(this);
    showMessageWithTitle("Error", failure, [self, weakPrompt] {
        self->m_failed = true;
        if (auto shown = weakPrompt.strongRef())
            shown->doCancel();
    });
}

void KPTask_IBeacon::fromForm(KPTaskPrompt&)
{
    stopAdvertising();
}

void KPTask_IBeacon::taskPromptCancelled(KPTaskPrompt&)
{
    stopAdvertising();
}

void KPTask_IBeacon::stopAdvertising()
{
    // The exchange lets one caller through per start, so the prompt callbacks and perform can all
    // call this.
    if (!m_advertising.exchange(false))
        return;
    BeaconAdvertiser::current()->stopAdvertising();
}
