/*
 * Runs an export over a list of video files, one at a time, and leaves the details to subclasses.
 * perform() calls prepareExport() once and then exportVideo() for the file URLs in turn, with a
 * callback that carries progress out and the cancel request in. Errors and cancels leave the loop
 * through the local result, so that the code after it hides the display and stores the finished
 * files on these paths too.
 */
#include "tasks/media/KPVideoExportTask.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "fs/PathText.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "tasks/media/KPVideoTaskSupport.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPVideoExportTask,
    KPFieldTableBuilder table(b);
    table.answers({ .canCancel = true });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt | KPTaskRows::mandatory))
// clang-format on

KPTaskResult KPVideoExportTask::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // Cleared for each run, or a cancel from an earlier one would stop this one at its first file.
    m_cancelled = false;
    Value input = valueForInVariable();
    RefPtr<Array> items = KPVideoTaskSupport::inputAsList(input);
    // Nothing to do is a success, and it returns before the display is shown, so there is nothing
    // to hide.
    if (!items)
        return KPTaskResult::Success;

    RefPtr<KPTaskProgress> shown = progress();
    if (shown)
        shown->show();
    auto results = Array::create();
    KPTaskResult result = KPTaskResult::Success;
    String error;
    // A failure here keeps the loop from starting but still passes through the cleanup below.
    if (!prepareExport(*run, error))
        result = KPTaskResult::Failed;
    size_t total = items->count();
    for (size_t index = 0; index < total && result == KPTaskResult::Success; ++index) {
        if (shown) {
            shown->setTitle(format(progressTitleFormat(), { int64_t(index + 1), int64_t(total) }));
            shown->setProgress(0);
        }
        RefPtr<URL> url = (*items)[index].asRef<URL>();
        // Skipped items keep their number: with a text between two videos the titles read 1/3, 2/3
        // and 3/3.
        if (!url)
            continue;
        if (!url->isFileURL()) {
            error = format("%@ is not a file", { url->absoluteString() });
            result = KPTaskResult::Failed;
            break;
        }
        String extension = PathText::pathExtension(url->path());
        String output = run->temporaryFileWithExtension(extension.isEmpty() ? String("mov") : extension);
        if (output.isNull()) {
            error = "The run has no temporary folder";
            result = KPTaskResult::Failed;
            break;
        }
        auto outcome = exportVideo(url->path(), output, [&](double fraction) {
            if (shown)
                shown->setProgress(static_cast<float>(fraction));
            return !m_cancelled.load();
        }, &error);
        // The flag is tested as well, so a cancel that comes as the file finishes still ends the
        // run, and that file is not listed.
        if (outcome == VideoEditor::Outcome::Cancelled || m_cancelled) {
            result = KPTaskResult::Cancelled;
            break;
        }
        if (outcome == VideoEditor::Outcome::Failed) {
            error = format("%@: %@", { PathText::lastPathComponent(url->path()), error });
            result = KPTaskResult::Failed;
            break;
        }
        results->append(Value(URL::fileURLWithPath(output)));
    }
    if (shown)
        shown->hide();
    if (result == KPTaskResult::Failed) {
        Log::write("%@: %@", { displayTitle(), error });
        run->setFailMessage(error);
    }
    setValueForOutVariable(Value(results));
    return result;
}

RefPtr<KPVariableClass> KPVideoExportTask::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Array::staticClass(), &URL::staticClass());
}
