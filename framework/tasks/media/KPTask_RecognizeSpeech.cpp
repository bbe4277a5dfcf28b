/*
 * Turns the input audio into text on a background thread while the task's own thread waits.
 * perform() reads the input and language first, then posts to the main loop, which asks for
 * authorization and passes the link to recognizeSpeech(). Results travel through the shared run
 * context: each path stores its result there before it resumes the run, and perform() returns what
 * it finds after the wait. Audio given as data goes through a temporary file, which
 * cleanupAfterPerform() removes.
 */
#include "tasks/media/KPTask_RecognizeSpeech.h"

#include "crypto/UUID.h"
#include "engine/KPInlaidViewHost.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "forms/KPLocaleChoiceModel.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "loop/RunLoop.h"
#include "model/KPActionDataSource.h"
#include "model/KPFieldTableBuilder.h"
#include "net/URL.h"
#include "recognition/SpeechRecognizer.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "time/Locale.h"
#include "ui/ViewController.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/UIViewControllerExtended.h"
#include <thread>

using namespace Orvex;

namespace {
RefPtr<KPPropertyEditor_ChoiceModel> speechLocaleChoices()
{
    return KPLocaleChoiceModel::modelWithCountries(true);
}
} // namespace

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_RecognizeSpeech,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Recognize Speech", .taskFunctionName = "recognizeSpeech" });
    table.hide(KPTaskRows::alwaysPrompt | KPTaskRows::defaultValue);
    table.group();
    table.field<&KPTask_RecognizeSpeech::m_locale>("locale")
        .form("Language", KPEditors::choice([] { return speechLocaleChoices(); }, 2));
    table.field<&KPTask_RecognizeSpeech::m_localeVariable>("localeVariable")
        .form("└ variable", KPEditors::text("variable", 1), KPPropertyRecipe::Advanced);
    table.group();
    table.field<&KPTask_RecognizeSpeech::m_showErrors>("showErrors")
        .form("Show Errors", KPEditors::boolean(), KPPropertyRecipe::Advanced, "NSNumber"))
// clang-format on

String KPTask_RecognizeSpeech::descriptionMarkup() const
{
    return format("Recognize speech in %@ and assign result to %@",
        { Value(taggedVariable(inVariableTitle())), Value(taggedVariable(outVariableTitle())) });
}

String KPTask_RecognizeSpeech::tempFolder()
{
    // Made at every use: the store's clean-up may empty its temporary folder between runs.
    String folder = Paths::join(KPActionDataSource::temporaryFolder(true), "Speech Recognition");
    FileSystem::createDirectory(folder);
    return folder;
}

String KPTask_RecognizeSpeech::tempFileWithExtension(const String& extension)
{
    // A new UUID for each name keeps two runs that share the folder from writing over each other's
    // audio.
    return Paths::join(tempFolder(), format("%@.%@", { Value(UUID::createString()), Value(extension) }));
}

RefPtr<URL> KPTask_RecognizeSpeech::inputAsURL()
{
    Value input = valueForInVariable();
    // Only the first item of a list is used, so of three recordings the last two are ignored. An
    // empty list becomes a null value, which matches no case below and ends as a null link.
    if (auto* list = input.as<Array>())
        input = list->count() ? list->items()[0] : Value();
    if (auto* link = input.as<URL>())
        return RefPtr<URL>(link);
    // Audio can come as bare data or wrapped in a holder; the holder is tried only when the input
    // itself is not data.
    RefPtr<Data> data = input.asRef<Data>();
    if (!data) {
        if (auto* holder = input.as<KPDataValueHolder>())
            data = holder->value().asRef<Data>();
    }
    if (!data)
        return nullptr;
    String path = tempFileWithExtension("m4a");
    String error;
    // A failed write leaves its reason in m_inputError, which is how perform() tells it from an
    // input that is simply absent, as both return null.
    if (!FileSystem::writeScratchFile(path, data->span(), &error)) {
        Log::write("Recognize Speech: %@", { error });
        m_inputError = format("Unable to write the audio: %@", { Value(error) });
        return nullptr;
    }
    // Remembered only for a file written here, so the clean-up does not delete a file the user
    // passed in as a link.
    m_tempFile = path;
    return URL::fileURLWithPath(path);
}

String KPTask_RecognizeSpeech::smartLocale()
{
    String identifier;
    // A variable whose value is not text falls back to the property: with m_locale "de" and a
    // variable holding 5, the result is "de". A variable holding an empty text does not; it skips
    // "de" and takes the first preferred language.
    if (!m_localeVariable.isEmpty()) {
        Value value = valueForVariable(m_localeVariable);
        identifier = value.isString() ? value.string() : m_locale;
    } else
        identifier = m_locale;
    if (identifier.isEmpty()) {
        auto preferred = Locale::preferredLanguages();
        if (!preferred.empty())
            identifier = preferred.front();
    }
    return identifier;
}

// perform() is waiting while this runs, so every way out must resume the run, either directly or
// through the message shown on the main loop. The result and fail message are set before that,
// because perform() reads the result as soon as it wakes.
void KPTask_RecognizeSpeech::recognizeSpeech(const RefPtr<URL>& url, const String& localeIdentifier)
{
    auto* run = runtimeContext().get();
    // These references are captured by the closures below, which keeps the run and the task alive
    // after this method has returned.
    RefPtr<KPRuntimeActionContext> keptRun(run);
    RefPtr<KPTask_RecognizeSpeech> self(this);
    RefPtr<SpeechRecognizer> recognizer = SpeechRecognizer::current();
    String reason;
    if (!recognizer->isAvailable(localeIdentifier, &reason)) {
        Log::write("Recognize Speech: %@", { reason });
        keptRun->setTaskResult(KPTaskResult::Failed);
        keptRun->setFailMessage("Speech recognition is not available");
        RunLoop::main().post([self] { self->showMessageWithTitleAndResume(String(), "Speech recognition is not available"); });
        return;
    }
    if (RefPtr<KPTaskProgress> shown = progress()) {
        shown->setTitle("Speech recognizing...");
        shown->show();
    }
    // Recognition gets its own detached thread, so the caller's thread is not held for the length
    // of the audio.
    std::thread([self, keptRun, recognizer, url, localeIdentifier] {
        String text;
        String error;
        if (!recognizer->recognizeFile(url->path(), localeIdentifier, text, &error)) {
            Log::write("Recognize Speech: %@", { error });
            keptRun->setTaskResult(KPTaskResult::Failed);
            String message = format("Failed to perform speech recognition: %@", { Value(error) });
            keptRun->setFailMessage(message);
            // With m_showErrors off the user sees no alert here, but the run still fails and keeps
            // the message. An unavailable recogniser or a refused authorization is shown whatever
            // this setting says.
            if (self->m_showErrors)
                RunLoop::main().post([self, message] { self->showMessageWithTitleAndResume(String(), message); });
            else
                keptRun->resume();
            return;
        }
        // The output has to be stored before resume(), or the tasks that follow could read the
        // variable too early.
        self->setValueForOutVariable(Value(text));
        keptRun->setTaskResult(KPTaskResult::Success);
        keptRun->resume();
    }).detach();
}

KPTaskResult KPTask_RecognizeSpeech::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    RefPtr<KPRuntimeActionContext> keptRun(run);
    RefPtr<KPTask_RecognizeSpeech> self(this);
    RefPtr<KPTaskProgress> shown = progress();
    RefPtr<ViewController> over = parent.asRef<ViewController>();
    // Cleared for each perform; a reason left from an earlier one would fail this run at the check
    // below.
    m_inputError = String();
    RefPtr<URL> url = inputAsURL();
    if (!m_inputError.isEmpty()) {
        // Audio that could not be handed on is no missing input: the run learns why it failed.
        run->setFailMessage(m_inputError);
        return KPTaskResult::Failed;
    }
    // The variables are read here, before the post, so the closures carry plain values and do not
    // look them up on another thread.
    String localeIdentifier = smartLocale();
    RunLoop::main().post([self, keptRun, shown, over, url, localeIdentifier] {
        if (shown) {
            // A parent that is not a view controller leaves `over` null, and the progress then
            // gets a null host.
            RefPtr<ViewController> host = over ? UIViewControllerExtended::childViewControllerOfProtocol(*over, KPInlaidViewHost::protocolName) : nullptr;
            shown->setInlaidViewHost(host);
        }
        SpeechRecognizer::current()->requestAuthorization([self, keptRun, url, localeIdentifier](SpeechRecognizer::Authorization status) {
            if (status != SpeechRecognizer::Authorization::authorized) {
                const char* message = "No access to speech recognition. You should allow it in Settings.";
                keptRun->setTaskResult(KPTaskResult::Failed);
                keptRun->setFailMessage(message);
                RunLoop::main().post([self, message] { self->showMessageWithTitleAndResume(String(), message); });
                return;
            }
            if (url) {
                self->recognizeSpeech(url, localeIdentifier);
                return;
            }
            // A null link here means there was no usable input, since a failed write has already
            // returned. A mandatory task fails; otherwise the output is cleared and the run
            // succeeds.
            if (self->mandatory())
                keptRun->setTaskResult(KPTaskResult::Failed);
            else {
                self->setValueForOutVariable(Value());
                keptRun->setTaskResult(KPTaskResult::Success);
            }
            keptRun->resume();
        });
    });
    // Holds this thread until one of the paths above resumes the run; only then is the task result
    // final.
    run->wait();
    if (shown)
        shown->hide();
    return run->taskResult();
}

void KPTask_RecognizeSpeech::cleanupAfterPerform()
{
    KPTask::cleanupAfterPerform();
    // Runs after the wait, when the recogniser has finished with the file. Emptying the path keeps
    // a later clean-up from removing it again.
    if (!m_tempFile.isEmpty()) {
        FileSystem::removeItem(m_tempFile);
        m_tempFile = String();
    }
}
