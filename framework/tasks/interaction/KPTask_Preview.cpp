/*
 * Turns the values named by the input into files, keeps the paths that can be previewed and shows
 * them on one screen while the run waits. perform drives the steps: preparePreviewItems fills
 * m_previewItems with paths and m_filesValues with the objects that own the files, showItems
 * presents the paths, and cleanupFiles then releases the owners. The files must therefore outlive
 * the screen, and cleanup comes after the wait. A cancel from the progress display sets
 * m_cancelled, which the preparation polls.
 */
#include "tasks/interaction/KPTask_Preview.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "image/ImageCodec.h"
#include "text/UTF8.h"
#include <fstream>
#include "model/KPFieldTableBuilder.h"
#include "net/URL.h"
#include "runtime/Data.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "services/KPFilePreviewController.h"
#include "tasks/interaction/KPInteractionSupport.h"
#include "types/TypeDatabase.h"
#include "ui/Presenter.h"
#include "utilities/KPFilesValue.h"
#include "utilities/NSStringExtended.h"
#include "utilities/UIAlertControllerExtended.h"
#include "utilities/UIViewControllerExtended.h"
#include "viewers/KPDataDescriptor_Data_QuickLook.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_Preview,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Preview", .taskFunctionName = "preview", .isVoidTaskFunction = true, .canCancel = true });
    using Row = KPPropertyRecipe;
    table.redescribe(Row("localInVariable", "Preview", KPEditors::variable("variable", 7), Row::Advanced));
    table.hide({ "localOutVariable", "defaultValue", "alwaysPrompt", "mandatory" }))

KPTask_Preview::KPTask_Preview() = default;
KPTask_Preview::~KPTask_Preview() = default;

String KPTask_Preview::descriptionMarkup() const
{
    return format("Preview <var>%@</var>", { inVariableTitle() });
}

bool KPTask_Preview::canPreviewFile(const String& path)
{
    if (path.isEmpty() || !FileSystem::fileExists(path) || FileSystem::isDirectory(path))
        return false;
    // A PDF is accepted by its extension's type alone; its content is not read.
    String type = TypeDatabase::shared().identifierForFilenameExtension(PathText::pathExtension(path));
    if (!type.isEmpty() && TypeDatabase::shared().conformsTo(type, "com.adobe.pdf"))
        return true;
    // Judged by its head, never read whole: a file may be larger than memory.
    constexpr size_t headSize = 1 << 20;
    std::ifstream stream(path.utf8(), std::ios::binary);
    if (!stream)
        return false;
    std::string head(headSize, '\0');
    // A read that hits the end of the file sets eof, and gcount tells how much arrived: a file of
    // 10 bytes leaves a head of 10 and counts as whole. A file of exactly 1 MiB fills the buffer
    // without reaching eof, so it takes the path for cut files below.
    stream.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(stream.gcount()));
    bool whole = stream.eof();
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(head.data()), head.size());
    if (whole)
        return KPDataDescriptor_Data_QuickLook::canPreviewBytes(*Data::create(std::string_view(head)), type);
    // For a cut file, a known image format is enough only if the pixel size can also be read from
    // the head.
    if (ImageCodec::formatOf(bytes) != ImageFormat::Unknown)
        return ImageCodec::pixelSize(bytes).has_value();
    // A character may be cut at the end of the head: the last one that is not ASCII is left out.
    size_t end = head.size();
    // A UTF-8 character has at most four bytes, so four steps back reach its lead byte. With a
    // head ending in E2 82, 82 is a continuation byte and is dropped, then E2 is a lead byte, is
    // dropped too and ends the loop. With a head ending in "A", the step back is undone and
    // nothing is lost. A complete last character that is not ASCII is dropped as well, which does
    // not change the verdict on the rest.
    for (size_t back = 0; back < 4 && end > 0; ++back) {
        auto byte = static_cast<uint8_t>(head[--end]);
        if (byte < 0x80) {
            ++end;
            break;
        }
        if (byte >= 0xC0)
            break;
    }
    return UTF8::isValid(std::string_view(head.data(), end));
}

void KPTask_Preview::progressCancelled()
{
    // The flag stops the loops in preparePreviewItems at their next check; a file already being
    // produced is finished first.
    m_cancelled = true;
    if (auto context = runtimeContext())
        context->setTaskResult(KPTaskResult::Cancelled);
}

void KPTask_Preview::preparePreviewItems(KPRuntimeActionContext& context)
{
    // Paths and owners left from an earlier preparation go first, so a second call does not add to
    // the first one's list.
    m_previewItems.clear();
    cleanupFiles();
    auto overlay = progress();
    if (overlay) {
        overlay->setTitle("Generating Preview");
        overlay->show();
    }
    // The expanded input is a comma-separated list of variables, each with an optional name after
    // "=". For "a=Report,b" the value of a is named Report, and b gets the fallback name. An entry
    // with more than one "=" gets the fallback name too.
    String entries = context.expandMacro(inVariable(), true);
    for (const String& entry : (entries.isNull() ? String::empty() : entries).split(",")) {
        if (m_cancelled)
            break;
        auto parts = entry.split("=");
        String variable = parts.empty() ? String::empty() : parts[0];
        String name = parts.size() == 2 ? NSStringExtended::unQuote(parts[1]) : String();
        if (name.isEmpty())
            name = KPFilesValue::fallbackName;
        Value value = context.valueForVariable(variable, Value(), true, nullptr);
        auto files = KPFilesValue::valueWithValue(value, name, String(), RefPtr<KPRuntimeActionContext>(&context));
        // The owner is recorded before any file is taken from it, so cleanupFiles reaches it even
        // if nextFile throws or the run is cancelled halfway.
        m_filesValues.push_back(files);
        int32_t total = files->totalFiles();
        if (overlay && total > 1)
            overlay->setProgress(0);
        for (int32_t taken = 0; taken < total && !m_cancelled; ++taken) {
            String path = files->nextFile();
            if (canPreviewFile(path))
                m_previewItems.push_back(path);
            // Progress counts files taken, whether or not they can be previewed: after the first
            // of four it stands at 0.25. A single file moves no bar.
            if (overlay && total > 1)
                overlay->setProgress(float(taken + 1) / float(total));
        }
    }
    if (overlay)
        overlay->hide();
}

void KPTask_Preview::cleanupFiles()
{
    for (auto& files : m_filesValues)
        files->cleanup(true);
    m_filesValues.clear();
}

KPTaskResult KPTask_Preview::showItems(KPRuntimeActionContext& run, const Value& parent)
{
    RefPtr<ViewController> over(parent.as<ViewController>());
    std::vector<RefPtr<URL>> items;
    for (const String& path : m_previewItems)
        items.push_back(URL::fileURLWithPath(path));
    // One screen over every file, stepped through by the person, as the platform's quick look is.
    auto outcome = Presenter::presentAndWait(run.condition(), [items, over](Presenter::Done done) -> RefPtr<ViewController> {
        // The controller is returned only if it really has a presenter after the call; null means
        // that no screen came up. Dismissing the preview calls done, which ends the wait.
        auto preview = make<KPFilePreviewController>(items);
        preview->setOnDismiss([done] { done(); });
        RefPtr<ViewController> top = over ? over : UIAlertControllerExtended::presentedViewController();
        if (!top)
            return nullptr;
        UIViewControllerExtended::presentViewController(*top, preview);
        return preview->presentingViewController() ? RefPtr<ViewController>(preview) : nullptr;
    });
    if (outcome == Presenter::Outcome::CannotPresent) {
        Log::write("Preview: nothing can show the files here");
        return KPTaskResult::Failed;
    }
    return KPTaskResult::Success;
}

KPTaskResult KPTask_Preview::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    m_cancelled = false;
    KPTaskResult result = KPTaskResult::Success;
    try {
        preparePreviewItems(*run);
        // Cancelling is checked before emptiness, since a run cancelled early has no items either
        // and should not be told that there is nothing to preview.
        if (m_cancelled) {
            result = KPTaskResult::Cancelled;
        } else if (m_previewItems.empty()) {
            showMessageWithTitleAndWait(displayTitle(), noItemsMessage);
        } else if (!KPInteractionSupport::canAsk(*this)) {
            Log::write("Preview: nothing can show the files here");
            result = KPTaskResult::Failed;
        } else {
            result = showItems(*run, parent);
        }
    } catch (const Exception& exception) {
        Log::write("Exception occurred: %@, %@", { exception.description(), String::empty() });
        result = KPTaskResult::Failed;
    }
    // The files go on every way out: shown, cancelled, nothing to show or failed.
    cleanupFiles();
    m_previewItems.clear();
    // The result is stored in the run as well as returned, replacing whatever progressCancelled
    // may have set there.
    run->setTaskResult(result);
    return result;
}
