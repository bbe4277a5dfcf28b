/*
 * Unpacks a zip archive into a temporary folder and outputs the paths of the files written.
 * archiveFile() first turns the input, whether data, a URL or a path, into a local file,
 * downloading or saving it if need be. perform() then extracts it with ZipReader, whose callbacks
 * collect the paths and drive the progress display. If asked to prompt, it lets the user pick from
 * the unpacked files, and the chosen paths replace the full list.
 */
#include "tasks/textweb/KPTask_Uncompress.h"

#include "archive/ZipReader.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "net/URL.h"
#include "net/URLLoader.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "services/KPFileViewController.h"
#include "services/KPLocalFileViewDataSource.h"
#include "tasks/textweb/KPFileBrowserPrompt.h"
#include "tasks/textweb/KPTextTaskSupport.h"
#include "text/FileNameSanitizer.h"
#include "utilities/KPDataValueHolder.h"
#include <atomic>
#include <mutex>
#include "model/KPSettings.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_Uncompress,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Uncompress Files", .taskFunctionName = "uncompress" });
    table.hide(KPTaskRows::showProgress | KPTaskRows::defaultValue);
    table.redescribe(KPPropertyRecipe("alwaysPrompt", "Browse Archive Contents", KPEditors::boolean()).ofClass("NSNumber")))

namespace {

String uncompressSafeName(const String& name, const char* fallback)
{
    return FileNameSanitizer::sanitize(name, fallback);
}

} // namespace

String KPTask_Uncompress::archiveFile(const Value& input, const String& folder)
{
    // Only one archive is handled per run: a list is reduced to the text of its first element and
    // a map to the text of its first entry's value. Empty ones give null.
    Value value = input;
    if (auto* list = value.asArray())
        value = list->count() ? Value(KPTextTaskSupport::textForm((*list)[0])) : Value();
    else if (auto* map = value.asDictionary())
        value = map->count() ? Value(KPTextTaskSupport::textForm(map->entries()[0].second)) : Value();
    if (!value)
        return {};
    // What is written here goes into the task's own folder, so runs at the same time never share a file.
    auto write = [&](const RefPtr<Data>& data, const String& name) -> String {
        // Each failure in here comes back as a null path, which perform() treats as having no
        // archive.
        if (!data || folder.isNull())
            return {};
        String path = Paths::join(folder, uncompressSafeName(name, "archive.zip"));
        String error;
        if (!FileSystem::writeAtomically(path, data->asStringView(), &error)) {
            Log::write("Uncompress Files: %@", { error });
            return {};
        }
        return path;
    };
    // A holder brings its own file name; bare data has none and is saved as "archive.zip".
    if (auto* holder = value.as<KPDataValueHolder>())
        return write(holder->data(), holder->name());
    if (auto* data = value.as<Data>())
        return write(RefPtr<Data>(data), "archive.zip");
    String text = KPTextTaskSupport::textForm(value);
    RefPtr<URL> url = value.asRef<URL>();
    // A leading slash marks a path, so such a text is not tried as a URL.
    if (!url && !text.startsWith("/"))
        url = URL::create(text);
    // A text that parses as a URL but has no scheme, such as "a.zip", falls through to the path
    // check at the end.
    if (url && !url->scheme().isEmpty()) {
        // A local file is used where it lies, without a copy in the task's folder.
        if (url->isFileURL())
            return Paths::isReadableNamedFile(url->path()) ? url->path() : String();
        URLRequest request(url);
        // Has to be set before sending, as it bounds how much the synchronous load may bring in.
        request.setMaximumResponseSize(KPSettings::getInstance().maximumResponseSize());
        URLLoadResult loaded = URLLoader::sendSynchronousRequest(request);
        if (loaded.error) {
            Log::write("Uncompress Files: %@", { loaded.error->localizedDescription() });
            return {};
        }
        // The saved file is named after the last part of the URL's path: "/files/a.zip" gives
        // "a.zip".
        return write(loaded.data, PathText::lastPathComponent(url->path()));
    }
    return Paths::isReadableNamedFile(text) ? text : String();
}

KPTaskResult KPTask_Uncompress::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // Applies the mandatory rule to a result: a failure of a mandatory task shows its message
    // first. Success and Cancelled pass through unchanged, so a caller that wants the message
    // after a cancel must hand in Failed.
    auto finish = [&](KPTaskResult result) {
        if (result != KPTaskResult::Success && result != KPTaskResult::Cancelled && mandatory()) {
            showMandatoryMessageAndWait();
            return KPTaskResult::Failed;
        }
        return result;
    };
    String folder = tempFolder();
    Value input = rawValueForInVariable();
    String archive = input ? archiveFile(input, folder) : String();
    // Covers both an input that gave no path and a path whose file is not there.
    if (archive.isNull() || !FileSystem::fileExists(archive))
        return finish(KPTaskResult::Failed);

    String unpacked = tempFolder();
    RefPtr<KPTaskProgress> shown = progress();
    if (shown) {
        shown->setTitle("Uncompressing:");
        shown->setProgress(0);
        shown->show();
    }
    // Guards the list of paths, and the entry count is atomic, so the callbacks may arrive on more
    // than one thread.
    std::mutex lock;
    std::vector<String> written;
    std::atomic<size_t> entryCount { 0 };
    ZipReader::Callbacks callbacks;
    callbacks.willStart = [&](size_t count) { entryCount = count; };
    callbacks.didWriteFile = [&](const String& path) {
        std::lock_guard guard(lock);
        written.push_back(path);
        // The count is 0 until willStart has run, and testing it keeps the division below from
        // using zero.
        if (shown && entryCount)
            shown->setProgress(float(written.size()) / float(entryCount));
    };
    String error;
    ZipReader reader(archive);
    // Extraction is tried only after a successful open, so the error text belongs to whichever
    // step failed.
    bool done = reader.open(&error) && reader.extractTo(unpacked, callbacks, &error);
    // Hidden on success and failure alike, before a message or the browser comes up.
    if (shown)
        shown->hide();
    // Returns directly instead of through finish(), which would show a mandatory task's message on
    // top of this one.
    if (!done) {
        Log::write("Uncompress Files: %@: %@", { PathText::lastPathComponent(archive), error });
        run->setFailMessage(format("Unable to uncompress %@: %@", { PathText::lastPathComponent(archive), error }));
        showMessageWithTitleAndWait(displayTitle(), format("Unable to uncompress %@: %@", { PathText::lastPathComponent(archive), error }));
        return KPTaskResult::Failed;
    }
    // Paths are collected in the order they were written; sorting gives the output an order that
    // does not depend on it.
    std::sort(written.begin(), written.end());
    auto results = Array::create();
    for (const String& path : written)
        results->append(Value(path));
    // An archive that yielded no files skips the browser and is dealt with by the empty check
    // below.
    if (results->count() && alwaysPrompt()) {
        auto answer = KPFileBrowserPrompt::choose(*run, parent, [unpacked, archive](KPFileViewController& browser) {
            browser.setDataSource(KPLocalFileViewDataSource::sourceWithRootPath(unpacked));
            browser.setBrowserTitle(PathText::lastPathComponent(archive));
            browser.setPromptToReturnAll(true);
        });
        switch (answer.kind) {
        case KPFileBrowserPrompt::Answer::Kind::CannotPresent:
            Log::write("Uncompress Files: the archive's contents cannot be shown here");
            return KPTaskResult::Failed;
        case KPFileBrowserPrompt::Answer::Kind::Cancelled:
            // Cancelling a mandatory task counts as a failure, so that finish() shows the message.
            return finish(mandatory() ? KPTaskResult::Failed : KPTaskResult::Cancelled);
        case KPFileBrowserPrompt::Answer::Kind::Chosen:
            // Choosing everything keeps the full sorted list; otherwise just the picked files are
            // returned, in the order the prompt gives them.
            if (!answer.all) {
                results = Array::create();
                for (const String& file : answer.files)
                    results->append(Value(file));
            }
            break;
        }
    }
    // With nothing to return the output variable keeps its old value, and the task succeeds unless
    // it is mandatory.
    if (results->count() == 0)
        return mandatory() ? finish(KPTaskResult::Failed) : KPTaskResult::Success;
    setValueForOutVariable(Value(results));
    return KPTaskResult::Success;
}

RefPtr<KPVariableClass> KPTask_Uncompress::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Array::staticClass(), &Classes::NSString());
}

RefPtr<Array> KPTask_Uncompress::decorationAppUIDs() const
{
    return Array::create({ Value(String("archiver")) }, false);
}

String KPTask_Uncompress::descriptionMarkup() const
{
    // "chosen" or "all" follows the prompt option, so the description tells whether the user will
    // be asked.
    return format("Uncompress %@ %@ files and assign results to %@", { String(alwaysPrompt() ? "chosen" : "all"),
        taggedVariable(Value(encodeExpression(inVariableTitle()))), taggedVariable(Value(encodeExpression(outVariableTitle()))) });
}
