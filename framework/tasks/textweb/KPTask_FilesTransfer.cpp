/*
 * Runs a cloud transfer by starting a worker and holding the run thread until the worker ends, the
 * person cancels or the run is cancelled. The worker reports counts, progress and file names
 * through the setters, can ask for a file browser, and ends through transferFinished(), which
 * passes the result to the shared end object. That object has to be opened before the worker
 * starts, in the prompt path as in the direct one. After the wait the run thread closes it,
 * cancels the worker and only then reads the result into the output variable.
 */
#include "tasks/textweb/KPTask_FilesTransfer.h"

#include "engine/KPActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPProgressViewController.h"
#include "engine/KPTaskProgress.h"
#include "engine/KPTaskPrompt.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ProgressView.h"
#include "fs/PathText.h"
#include "loop/RunLoop.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "services/KPFileViewController.h"
#include "services/KPFileViewDataSource.h"
#include "services/KPFileViewControllerDelegate.h"
#include "services/KPNavigationController.h"
#include "services/KPOrvexSupport.h"
#include "tasks/KPOptionTable.h"
#include "tasks/textweb/KPFilesTransferWorker.h"
#include "tasks/textweb/KPTextTaskSupport.h"
#include "ui/Presenter.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_FilesTransfer,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "%@ Download", .taskFunctionName = "transferFiles" });
    table.field<&KPTask_FilesTransfer::m_path>("path").expanded();
    table.field<&KPTask_FilesTransfer::m_files>("files").expanded();
    table.field<&KPTask_FilesTransfer::m_cloudService>("cloudService");
    table.field<&KPTask_FilesTransfer::m_cloudServiceVariable>("cloudServiceVariable");
    table.field<&KPTask_FilesTransfer::m_promptToChoose>("promptToChoose");
    table.field<&KPTask_FilesTransfer::m_singleSelection>("singleSelection");
    b.conforms(KPTaskPromptDelegate::protocolName))

namespace {

// Adds to a service number what the option table lacks: the app identifier for the decoration and
// the access kind the task requires.
struct CloudServiceRow {
    int64_t number;
    const char* name;
    const char* appUID;
    int64_t accessKind;
};

// The numbers must agree with cloudServiceTable() and with the range 0 to 3 in
// smartCloudService(). A service added in one place only would have a name without an access kind,
// or could not be picked through the variable.
const CloudServiceRow cloudServiceRows[] = {
    { 0, "Dropbox", "327630330", 6 },
    { 1, "FTP", "ftp", 10 },
    { 2, "Google Drive", "507874739", 11 },
    { 3, "Microsoft OneDrive", "477537958", 12 },
};

} // namespace

const KPOptionTable& KPTask_FilesTransfer::cloudServiceTable()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid for
    // callers that keep it.
    static const KPOptionTable options {
        { 0, "Dropbox" },
        { 1, "FTP" },
        { 2, "Google Drive" },
        { 3, "Microsoft OneDrive" },
    };
    return options;
}

namespace {

// Null for an unknown number; callers then answer with no access set or a null identifier.
const CloudServiceRow* cloudServiceRow(int64_t number)
{
    for (const auto& row : cloudServiceRows) {
        if (row.number == number)
            return &row;
    }
    return nullptr;
}

// Receives the file browser's answer for a worker on the main loop.
class TransferBrowserAnswer final : public KPFileViewControllerDelegate {
public:
    explicit TransferBrowserAnswer(RefPtr<KPTask_FilesTransfer> task)
        : m_task(std::move(task))
    {
    }
    // Choosing files does not end the transfer: the texts go to the worker, which carries on and
    // reports its own end. The worker is looked up at this moment because cleanup may have dropped
    // it since the browser opened.
    void filesSelected(KPFileViewController&, const Set& files, bool all) override
    {
        std::vector<String> chosen;
        for (const Value& file : files)
            chosen.push_back(file.description());
        if (auto worker = m_task->worker())
            worker->filesSelected(chosen, all);
        release();
    }
    // Closing the browser without a choice ends the whole transfer as cancelled, which wakes the
    // waiting run.
    void fileViewControllerCancelled(KPFileViewController&) override
    {
        m_task->transferFinished(KPTaskResult::Cancelled);
        release();
    }
    // The browser is given only a raw pointer, so the object owns itself until it has answered or
    // the browser could not be presented.
    std::shared_ptr<TransferBrowserAnswer> self;

private:
    void release()
    {
        // The browser has answered: the last reference goes once this call returns.
        RunLoop::main().post([keep = std::move(self)] { });
    }
    RefPtr<KPTask_FilesTransfer> m_task;
};

} // namespace

KPTask_FilesTransfer::KPTask_FilesTransfer() = default;

KPTask_FilesTransfer::~KPTask_FilesTransfer() = default;

size_t KPTask_FilesTransfer::cloudServiceCount()
{
    return cloudServiceTable().count();
}

RefPtr<Array> KPTask_FilesTransfer::cloudServices()
{
    return cloudServiceTable().values();
}

RefPtr<Array> KPTask_FilesTransfer::cloudServiceNames()
{
    return cloudServiceTable().names();
}

String KPTask_FilesTransfer::cloudServiceName(int64_t cloudService)
{
    return cloudServiceTable().name(cloudService);
}

int64_t KPTask_FilesTransfer::smartCloudService() const
{
    auto context = actionContext();
    return KPTextTaskSupport::optionOverride(context.get(), m_cloudServiceVariable, m_cloudService, 0, 3);
}

bool KPTask_FilesTransfer::promptToChoose() const
{
    // chooseFiles() and perform() test the same perform type before they show a screen, so the
    // three checks have to change together.
    if (auto* run = runtimeContext().get(); run && run->actionPerformType() == 4)
        return false;
    if (editorTasksType() == 8)
        return false;
    return m_promptToChoose;
}

String KPTask_FilesTransfer::expandedPath() const
{
    auto context = actionContext();
    // A null path is passed on as an empty text. Without a context, macros stay unexpanded. The
    // test for empty comes after expansion, so a path made only of a variable that expands to
    // nothing also becomes "/".
    String expanded = context ? context->expandMacro(m_path.isNull() ? String::empty() : m_path, true) : m_path;
    return NSStringExtended::isEmptyText(expanded) ? String("/") : expanded;
}

bool KPTask_FilesTransfer::acceptsFile(const String& path) const
{
    auto context = actionContext();
    String patterns = context ? context->expandMacro(m_files.isNull() ? String::empty() : m_files, true) : m_files;
    if (NSStringExtended::isEmptyText(patterns))
        return true;
    // Only the last component is compared: "/docs/a.pdf" is tested as "a.pdf", so a pattern that
    // names a folder does not select by folder.
    return NSStringExtended::likeMultiple(PathText::lastPathComponent(path), patterns);
}

// Only stores the number; the display picks it up at the next setTransferredFiles(), so the total
// should be set first.
void KPTask_FilesTransfer::setTotalFiles(int32_t count)
{
    m_totalFiles = count;
}

void KPTask_FilesTransfer::setTransferredFiles(int32_t count)
{
    m_transferredFiles = count;
    // The panel gets the raw counts, while the progress display names the file being worked on.
    // With 5 files and 2 done it shows "3 of 5"; with all 5 done the minimum keeps it at "5 of 5"
    // instead of "6 of 5".
    if (auto panel = m_panel)
        panel->updateFileCount(m_totalFiles.load(), count);
    else if (auto shown = progress())
        shown->setSubTitle(format("%d of %d", { Value(std::min(count + 1, m_totalFiles.load())), Value(m_totalFiles.load()) }));
}

void KPTask_FilesTransfer::setTransferProgress(float value)
{
    m_transferProgress = value;
    if (auto panel = m_panel)
        panel->progressView()->setProgress(value);
    else if (auto shown = progress())
        shown->setProgress(value);
}

void KPTask_FilesTransfer::setCurrentFile(const String& file)
{
    {
        // The lock covers the text alone and is released before the display is updated, so a
        // reader of currentFile() does not wait for the user interface.
        std::lock_guard lock(m_fileLock);
        m_currentFile = file;
    }
    if (auto panel = m_panel)
        panel->lblFile()->setText(file);
    else if (auto shown = progress())
        shown->setTitle(file);
}

String KPTask_FilesTransfer::currentFile() const
{
    // Returns a copy made under the lock, since a worker may replace the text from another thread.
    std::lock_guard lock(m_fileLock);
    return m_currentFile;
}

// Returns at once; the browser opens later on the main loop and its answer comes back through
// TransferBrowserAnswer. The captured reference keeps the task alive until then, and the selection
// mode is read now, on the caller's thread.
void KPTask_FilesTransfer::chooseFiles(const RefPtr<KPFileViewDataSource>& source)
{
    RefPtr<KPTask_FilesTransfer> self(this);
    bool single = m_singleSelection;
    RunLoop::main().post([self, source, single] {
        auto presenter = Presenter::current();
        // Over the transfer's prompt while it is up: the toolkit presents one screen over another only
        // from the top one.
        RefPtr<ViewController> host = self->m_end.presentationHost();
        if (!host)
            host = KPOrvexSupport::orvexSupport()->rootViewController();
        auto* run = self->runtimeContext().get();
        // Each way out without a browser has to end the transfer, or the run thread would go on
        // waiting for an answer that cannot come.
        if (!presenter || !presenter->canPresent() || !host || (run && run->actionPerformType() == 4)) {
            Log::write("%@: the file browser cannot be shown here", { self->displayTitle() });
            self->transferFinished(KPTaskResult::Failed);
            return;
        }
        auto answer = std::make_shared<TransferBrowserAnswer>(self);
        answer->self = answer;
        auto browser = KPFileViewController::newInstance();
        browser->setDataSource(source);
        browser->setSingleSelection(single);
        browser->setFileViewControllerDelegate(answer.get());
        KPNavigationController::setSheetPresentationStyle(*browser);
        // A browser that was not presented sends no answer, so the self-reference is cleared here;
        // the local pointer then frees the object when this block ends.
        if (!host->presentViewController(browser, true)) {
            answer->self = nullptr;
            self->transferFinished(KPTaskResult::Failed);
        }
    });
}

// Sets the result and nothing more: it does not wake a waiting run. The base ignores the flag, and
// perform() calls this before a worker exists.
void KPTask_FilesTransfer::noFilesToTransfer(bool)
{
    if (auto* run = runtimeContext().get())
        run->setTaskResult(KPTaskResult::Success);
}

void KPTask_FilesTransfer::transferFinished(KPTaskResult result)
{
    m_end.finish({ result });
}

RefPtr<KPProgressViewController> KPTask_FilesTransfer::progressViewController() const
{
    return m_panel;
}

void KPTask_FilesTransfer::toForm(KPTaskPrompt& prompt)
{
    prompt.setInProgress(true);
}

void KPTask_FilesTransfer::taskPromptDidAppear(KPTaskPrompt& prompt)
{
    // The prompt is known before the worker starts, so that its end closes it.
    m_end.setPrompt(RefPtr<KPTaskPrompt>(&prompt));
    prompt.setInProgress(true);
    if (m_panel) {
        m_panel->lblTitle()->setText(displayTitle());
        m_panel->progressView()->setProgress(0);
    }
    // The exchange returns the old flag, so if the prompt appears again the worker is not started
    // twice. The worker is tested first, which leaves the flag untouched when there is none.
    if (m_worker && !m_workerStarted.exchange(true))
        m_worker->perform(runtimeContext(), m_end.parent());
}

// Only the end object is told; the worker itself is stopped by perform() once its wait is over.
void KPTask_FilesTransfer::taskPromptCancelled(KPTaskPrompt&)
{
    m_end.cancelledByPrompt();
}

// A null worker makes perform() report the service as unsupported and fail, so a transfer task has
// to override this.
RefPtr<KPFilesTransferWorker> KPTask_FilesTransfer::createFilesTransferWorker()
{
    return nullptr;
}

void KPTask_FilesTransfer::reportUnsupportedService()
{
    // Names the effective service, the variable's choice included, and not simply the stored one.
    String message = format("'%@' service is unsupported for '%@'",
        { cloudServiceName(smartCloudService()), KPOrvexSupport::projectTypeName(KPOrvexSupport::orvexSupport()->projectType()) });
    if (auto* run = runtimeContext().get())
        run->setFailMessage(message);
    showMessageWithTitleAndWait(displayTitle(), message);
}

KPTaskResult KPTask_FilesTransfer::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // Worker and flag are left from an earlier run of the same task; a flag still set would keep
    // the prompt from starting the new worker.
    m_worker = nullptr;
    m_workerStarted = false;
    // An input task without a value has nothing to transfer. The handler is virtual and may choose
    // another result, so the run's result is returned instead of a fixed success.
    if (supportsInput() && !valueForInVariable()) {
        noFilesToTransfer(true);
        return run->taskResult();
    }
    // The worker is made first, so that a missing one is told here, on the run thread.
    m_worker = createFilesTransferWorker();
    if (!m_worker) {
        reportUnsupportedService();
        run->setTaskResult(KPTaskResult::Failed);
        return KPTaskResult::Failed;
    }
    auto presenter = Presenter::current();
    // Tasks that only choose files get no panel, because the file browser is their screen.
    bool panelShown = !chooseFilesOnly() && run->actionPerformType() != 4 && presenter && presenter->canPresent();
    RefPtr<KPRuntimeActionContext> kept(run);
    // Success is the starting point and must be set before the worker can end, or it would
    // overwrite the real outcome.
    run->setTaskResult(KPTaskResult::Success);
    if (panelShown) {
        // The worker starts once the panel is up; the transfer's end closes the prompt.
        m_end.open(kept, true, parent);
        // The view is created on the main thread, and the call waits so that the panel exists when
        // its view is handed to the prompt below. The wait also lets the lambda capture by
        // reference.
        RunLoop::performOnMainAndWait([&] { m_panel = KPProgressViewController::newInstance(); });
        RefPtr<KPTask_FilesTransfer> self(this);
        KPTaskPrompt::showAndWait(self, kept, m_panel->view(), self, parent.asRef<ViewController>());
        // With the panel gone, reports that still arrive from the worker go to the progress
        // display, if there is one.
        m_panel = nullptr;
        // From here on a late end of the worker changes nothing.
        m_end.closeInto(*run, nullptr);
    } else {
        RefPtr<KPTaskProgress> shown = chooseFilesOnly() ? nullptr : progress();
        if (shown)
            shown->show();
        // Opened before the worker starts, since a worker may finish inside its own perform()
        // call, before the run begins to wait.
        m_end.open(kept, false, parent);
        // Records the start made here, so that a prompt callback would not start the same worker
        // again.
        m_workerStarted = true;
        m_worker->perform(kept, parent);
        run->wait();
        if (shown)
            shown->hide();
        // Woken without an end: the run was cancelled.
        if (!m_end.closeInto(*run, nullptr))
            run->setTaskResult(KPTaskResult::Cancelled);
    }
    // Reached after success as well as after a failure or cancel, so the worker is told to stop
    // before its result is read or dropped.
    m_worker->cancel();
    // Anything but success leaves the output variable as it was.
    if (run->taskResult() != KPTaskResult::Success)
        return run->taskResult();
    auto result = m_worker->transferResult();
    // For a choosing task an empty list is an answer and is stored; only a null result leaves the
    // output alone, and the mandatory rule is not applied.
    if (chooseFilesOnly()) {
        if (result)
            setValueForOutVariable(Value(result));
        return run->taskResult();
    }
    // For a real transfer an empty list counts as nothing transferred: a mandatory task shows its
    // message and fails, another one succeeds with its output unchanged.
    if (result && result->count()) {
        setValueForOutVariable(Value(result));
    } else if (mandatory()) {
        showMandatoryMessageAndWait();
        return KPTaskResult::Failed;
    }
    return run->taskResult();
}

void KPTask_FilesTransfer::cleanupAfterPerform()
{
    KPTask::cleanupAfterPerform();
    // The worker is null when the run ended before one was made. Its own cleanup runs before the
    // reference is dropped, and from then on worker() answers null.
    if (m_worker)
        m_worker->cleanupAfterPerform();
    m_worker = nullptr;
}

String KPTask_FilesTransfer::defaultTitle() const
{
    String name = cloudServiceName(smartCloudService());
    // The service name fills the registered title: with "%@ Download" and service 0 this gives
    // "Dropbox Download". Without a registered title the name stands alone.
    return format(String(answers().defaultTitle ? answers().defaultTitle : "%@"), { name.isNull() ? String::empty() : name });
}

String KPTask_FilesTransfer::displayTitle() const
{
    return NSStringExtended::isEmptyText(title()) ? defaultTitle() : title();
}

RefPtr<Set> KPTask_FilesTransfer::accessRequired() const
{
    // Uses the effective service, so a kind variable can change the access asked for: service 1
    // gives a set holding 10, service 2 one holding 11.
    const auto* row = cloudServiceRow(smartCloudService());
    return row ? Set::create({ Value(row->accessKind) }, false) : nullptr;
}

String KPTask_FilesTransfer::decorationAppUID() const
{
    const auto* row = cloudServiceRow(smartCloudService());
    return row ? String(row->appUID) : String();
}

String KPTask_FilesTransfer::serviceDescription() const
{
    // Takes the stored service, not the effective one, because the variable is handed over beside
    // it and the text should not depend on a run.
    String name = cloudServiceName(m_cloudService);
    return taggedVariable(encodeExpression(m_cloudServiceVariable.isNull() ? String::empty() : m_cloudServiceVariable),
        Value(name.isNull() ? String::empty() : name));
}

String KPTask_FilesTransfer::folderText() const
{
    // The path as typed, with its macros unexpanded, for display; transfers use expandedPath().
    return NSStringExtended::isEmptyText(m_path) ? String("/") : m_path;
}

String KPTask_FilesTransfer::description() const
{
    // A description that was set wins over the generated one. With the defaults the generated text
    // ends in "transferFiles(Dropbox, /, *)", where "/" and "*" stand in for an empty path and
    // filter.
    if (descriptionSet())
        return KPTask::description();
    String name = cloudServiceName(m_cloudService);
    return format("%@ = %@(%@, %@, %@)", { outVariable(), taskFunctionName(), name.isNull() ? String::empty() : name, folderText(),
        NSStringExtended::isEmptyText(m_files) ? String("*") : m_files });
}
