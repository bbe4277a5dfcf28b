/*
 * Records sound to a file in the run's temporary folder and turns that file into the task's
 * output. perform names the file, lets setUpOnMain choose between a button inlaid in the host
 * screen and a recorder view inside the task prompt, and then blocks. Both routes end in done(),
 * which stops the recorder and settles the result: the prompt gets there through fromForm, the
 * inlaid button through stateChanged, which also resumes the waiting run. cleanupAfterPerform then
 * deletes the file and drops the controller and the prompt, so these hold good for a single run.
 */
#include "tasks/media/KPTask_AudioCapture.h"

#include "audio/AudioRecorder.h"
#include "engine/KPInlaidViewHost.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "engine/KPTaskPrompt.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "loop/RunLoop.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "services/KPFeedbackSupport.h"
#include "tasks/media/KPAudioCaptureController.h"
#include "time/Locale.h"
#include "ui/Button.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/UIViewControllerExtended.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_AudioCapture,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Capture Audio", .taskFunctionName = "captureAudio", .takesInput = false });
    table.hide(KPTaskRows::input | KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt);
    table.group();
    table.field<&KPTask_AudioCapture::m_startRecordImmediately>("startRecordImmediately")
        .form("Start Recording Immediately", KPEditors::boolean(), 0, "NSNumber");
    table.field<&KPTask_AudioCapture::m_stopOnPause>("stopOnPause").form("Stop on Pause", KPEditors::boolean(), 0, "NSNumber");
    table.field<&KPTask_AudioCapture::m_pauseDuration>("pauseDuration");
    table.describe(KPPropertyRecipe("pauseDuration", "Pause Duration", KPEditors::stepper(1, 10, 1), KPPropertyRecipe::Advanced)
        .ofClass("NSNumber").withDefault(Value(2)));
    b.conforms(KPTaskPromptDelegate::protocolName);
    b.conforms(KPAudioCaptureControllerDelegate::protocolName))
// clang-format on

namespace {

constexpr int64_t listeningFeedback = 14;

// The dictation language named in its own language, its first letter in capitals.
String listeningLanguageName()
{
    String code;
    if (auto system = KPSystemActionContext::instance()) {
        Value value = system->valueForVariable("s:dictationLanguage");
        code = value ? value.description() : String();
    }
    // A missing variable and one with empty text both fall back to the first preferred language.
    if (code.isEmpty())
        code = Locale::preferredLanguages().front();
    // The code is passed both as the language to name and as the language to name it in; a code
    // without a display name is shown as it is.
    String name = Locale::displayLanguage(code, code);
    if (name.isEmpty())
        name = code;
    // Some languages write their own name in lower case: "français" is cut into "f" and "rançais"
    // and comes out as "Français".
    return name.substring(0, 1).uppercased() + name.substring(1);
}

} // namespace

KPTask_AudioCapture::KPTask_AudioCapture() = default;
KPTask_AudioCapture::~KPTask_AudioCapture() = default;

void KPTask_AudioCapture::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    // The same 2 stands in the field's initializer and in the form's default, so the three have to
    // change together.
    setPauseDuration(2);
}

RefPtr<Set> KPTask_AudioCapture::accessRequired() const
{
    // Built on the first call and shared by all later ones, so callers receive the same set
    // object.
    static const RefPtr<Set> access = Set::create({ Value(8) }, false);
    return access;
}

KPTaskResult KPTask_AudioCapture::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    RefPtr<ViewController> parentController = parent.asRef<ViewController>();
    String folder = tempFolder();
    m_url = folder.isNull() ? String() : Paths::join(folder, "recording.m4a");
    // Without a folder there is nowhere to record, so the run ends before any screen or button is
    // touched.
    if (m_url.isNull()) {
        run->setFailMessage("The recording has no temporary folder to go to");
        return KPTaskResult::Failed;
    }
    // Has to come before setUpOnMain, which may already start recording: done() changes the result
    // when the recording is empty or cannot be kept, and otherwise leaves this Success standing.
    run->setTaskResult(KPTaskResult::Success);
    RefPtr<ViewController> host;
    RefPtr<View> content;
    // The block may write to host and content by reference because this call returns only after it
    // has run on the main thread.
    RunLoop::performOnMainAndWait([&] {
        host = parentController ? UIViewControllerExtended::childViewControllerOfProtocol(*parentController, KPInlaidViewHost::protocolName) : nullptr;
        setUpOnMain(host);
        // With the inlaid button content stays null, since the button is already in the host and
        // no prompt is shown.
        if (!m_guestMode)
            content = m_audioCaptureController->view();
    });
    if (m_guestMode) {
        // Sleeps until stateChanged has run done() and resumed the run; the result is final by
        // then.
        run->wait();
        // The removal is posted and not waited for, so the block holds its own reference to keep
        // the host alive until it runs.
        RefPtr<ViewController> keptHost = host;
        RunLoop::main().post([keptHost] {
            auto* inlaidHost = dynamic_cast<KPInlaidViewHost*>(keptHost.get());
            // A null view takes the button away. A false answer from the tagged call leads to the
            // plain one, the same fallback setUpOnMain uses when it puts the button in.
            if (inlaidHost && !inlaidHost->setInlaidView(nullptr, inlaidViewTag, String(), Value()))
                inlaidHost->setInlaidView(nullptr);
        });
        return run->taskResult();
    }
    KPTaskPrompt::showAndWait(this, RefPtr<KPRuntimeActionContext>(run), content, this, parentController);
    return run->taskResult();
}

void KPTask_AudioCapture::setUpOnMain(const RefPtr<ViewController>& host)
{
    m_guestMode = false;
    if (auto* inlaidHost = host ? dynamic_cast<KPInlaidViewHost*>(host.get()) : nullptr) {
        auto controller = make<KPAudioCaptureController>();
        RefPtr<Button> button = controller->guestButton();
        // The controller is kept only if the host accepts its button; otherwise it is dropped here
        // and the prompt route below makes its own.
        if (inlaidHost->acceptsInlaidView(*button)) {
            m_guestMode = true;
            m_audioCaptureController = controller;
            String language = listeningLanguageName();
            String tooltip = title().isEmpty()
                ? format("Listening (%@)...", { language })
                : format("%@\n<dark-gray>Listening (<i>%@</i>)...</dark-gray>", { displayTitle(), language });
            if (inlaidHost->setInlaidView(button, inlaidViewTag, tooltip, Value()))
                KPFeedbackSupport::feedback(listeningFeedback);
            else
                inlaidHost->setInlaidView(button);
            // Forced on whatever m_stopOnPause says: this route has no prompt with an OK to end
            // the recording, and perform waits for it to end.
            controller->setStopOnPause(true);
        }
    }
    if (!m_guestMode) {
        m_audioCaptureController = KPAudioCaptureController::newInstance();
        m_audioCaptureController->setTitle(displayTitle());
        m_audioCaptureController->setStopOnPause(m_stopOnPause);
    }
    // The delegate must be in place before recording starts below, or state changes would not
    // reach this task and perform would keep waiting.
    m_audioCaptureController->setDelegate(RefPtr<Object>(this));
    m_audioCaptureController->setPauseDuration(m_pauseDuration);
    if (m_guestMode) {
        initAudioCapture();
        m_audioCaptureController->setState(KPAudioCaptureStateRecording);
    }
}

void KPTask_AudioCapture::initAudioCapture()
{
    m_audioCaptureController->initAudioCapture(m_url);
}

void KPTask_AudioCapture::toForm(KPTaskPrompt& prompt)
{
    m_taskPrompt = &prompt;
    // A mandatory task starts with OK disabled; recordingDurationChnaged enables it once the
    // duration is above 0, using the prompt stored just above.
    if (mandatory()) {
        if (auto ok = prompt.btnOK())
            ok->setEnabled(false);
    }
    // The recorder is given its file before the state can change to recording.
    initAudioCapture();
    if (m_startRecordImmediately)
        m_audioCaptureController->setState(KPAudioCaptureStateRecording);
}

void KPTask_AudioCapture::fromForm(KPTaskPrompt&)
{
    done();
}

// Stops and discards the recording without going through done(), so no output is stored. The
// change to idle does not lead there either, because stateChanged ignores it outside guest mode.
void KPTask_AudioCapture::taskPromptCancelled(KPTaskPrompt&)
{
    if (!m_audioCaptureController)
        return;
    m_audioCaptureController->setState(KPAudioCaptureStateIdle);
    m_audioCaptureController->trash();
}

void KPTask_AudioCapture::done()
{
    RefPtr<KPRuntimeActionContext> run = runtimeContext();
    // A posted call can arrive when the controller or the run is already gone; there is nothing
    // left to store then.
    if (!m_audioCaptureController || !run)
        return;
    m_audioCaptureController->setState(KPAudioCaptureStateIdle);
    m_audioCaptureController->stop();
    if (m_audioCaptureController->isEmpty()) {
        run->setTaskResult(KPTaskResult::Cancelled);
        return;
    }
    RefPtr<AudioRecorder> recorder = m_audioCaptureController->recorder();
    // A missing file and a file that gives no holder are handled alike: the run fails with the
    // recorder's write error, or with a fixed text if it reports none.
    auto holder = FileSystem::fileExists(m_url) ? KPDataValueHolder::holderWithValue(Value(m_url)) : nullptr;
    if (!holder) {
        String reason = recorder && !recorder->writeError().isNull() ? recorder->writeError() : String("the file was not written");
        run->setFailMessage(format("The recording cannot be kept: %@", { reason }));
        run->setTaskResult(KPTaskResult::Failed);
        return;
    }
    setValueForOutVariable(Value(holder));
}

void KPTask_AudioCapture::recordingDurationChnaged(KPAudioCaptureController&, unsigned duration)
{
    if (mandatory() && m_taskPrompt) {
        if (auto ok = m_taskPrompt->btnOK())
            ok->setEnabled(duration != 0);
    }
}

void KPTask_AudioCapture::autoStoppedWithDuration(KPAudioCaptureController&, unsigned)
{
    // Confirms the prompt as if OK had been pressed, which leads to fromForm. In guest mode
    // stateChanged finishes the run, so nothing is done here.
    if (!m_guestMode && m_taskPrompt)
        m_taskPrompt->doOK();
}

void KPTask_AudioCapture::stateChanged(KPAudioCaptureController&, int64_t state, int64_t oldState)
{
    // Only the step from recording to idle in guest mode ends the run; the prompt route ends
    // through the prompt.
    if (state != KPAudioCaptureStateIdle || oldState != KPAudioCaptureStateRecording || !m_guestMode)
        return;
    RefPtr<KPTask_AudioCapture> protectedThis(this);
    // Posting lets the controller return from this callback before done() calls it again. The
    // output is stored before the resume, because perform then returns the result and cleanup
    // deletes the file.
    RunLoop::main().post([protectedThis] {
        protectedThis->done();
        if (RefPtr<KPRuntimeActionContext> run = protectedThis->runtimeContext())
            run->resume();
    });
}

void KPTask_AudioCapture::cleanupAfterPerform()
{
    if (!m_url.isNull() && FileSystem::fileExists(m_url))
        FileSystem::removeItem(m_url);
    m_guestMode = false;
    RunLoop::performOnMainAndWait([&] {
        // The delegate is cleared first, so a controller still held elsewhere no longer calls a
        // task that has finished.
        if (m_audioCaptureController)
            m_audioCaptureController->setDelegate(nullptr);
        m_audioCaptureController = nullptr;
        m_taskPrompt = nullptr;
    });
    KPTask::cleanupAfterPerform();
}

RefPtr<KPVariableClass> KPTask_AudioCapture::primaryVariableType() const
{
    return KPVariableClass::variableClass(&KPDataValueHolder::staticClass());
}

String KPTask_AudioCapture::descriptionMarkup() const
{
    String markup = format("Capture audio and assign it to %@", { taggedVariable(Value(outVariableTitle())) });
    if (m_startRecordImmediately)
        markup = markup + ". Recording will start immediately";
    return markup;
}
