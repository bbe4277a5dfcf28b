/*
 * Obtains pictures of paper pages from the document camera and outputs them as a list, by one of
 * two routes. perform chooses the viewfinder screen when the system camera is in use, available
 * and able to ask the person; otherwise it lets DocumentCamera::scan work without that screen.
 * Both routes block the calling thread while the camera work goes on through callbacks, and both
 * end in finishScan. The result must be stored before the waiting thread is released, since it is
 * read from the run right afterwards.
 */
#include "tasks/media/KPTask_ScanDocument.h"

#include "engine/KPRuntimeActionContext.h"
#include "image/Image.h"
#include "loop/RunLoop.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "recognition/DocumentCamera.h"
#include "services/KPNavigationController.h"
#include "tasks/interaction/KPInteractionSupport.h"
#include "tasks/media/KPCameraPickerController.h"
#include "tasks/media/KPDocumentCameraController.h"
#include "ui/NavigationController.h"
#include "ui/Presenter.h"
#include "runtime/Array.h"
#include "runtime/ClassInfo.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "utilities/KPImageValueHolder.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_ScanDocument,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Scan Documents", .taskFunctionName = "scanDocuments", .takesInput = false });
    table.hide(KPTaskRows::input | KPTaskRows::alwaysPrompt | KPTaskRows::mandatory | KPTaskRows::defaultValue))
// clang-format on

RefPtr<KPVariableClass> KPTask_ScanDocument::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Array::staticClass(), &Image::staticClass());
}

RefPtr<Set> KPTask_ScanDocument::accessRequired() const
{
    // Access kind 13: the camera.
    static const RefPtr<Set> access = Set::create({ Value(13) }, false);
    return access;
}

String KPTask_ScanDocument::descriptionMarkup() const
{
    return format("Scan documents using camera and assign result to %@", { Value(taggedVariable(outVariableTitle())) });
}

namespace {

// What a scan leaves in the run: the pages as images in page order; cancel 2; a failure 1, logged.
void finishScan(KPTask& task, KPRuntimeActionContext& run, DocumentCamera::Outcome& outcome)
{
    // Only a finished scan sets the output variable; cancel and failure leave it alone. Null pages
    // are left out: three pages with a null second one give a list of two, still in order, and no
    // pages at all give an empty list with Success.
    switch (outcome.kind) {
    case DocumentCamera::Outcome::Kind::finished: {
        auto pages = Array::create();
        for (auto& page : outcome.pages) {
            if (page)
                pages->append(Value(KPImageValueHolder::holderWithImage(page)));
        }
        task.setValueForOutVariable(Value(pages));
        run.setTaskResult(KPTaskResult::Success);
        break;
    }
    case DocumentCamera::Outcome::Kind::cancelled:
        run.setTaskResult(KPTaskResult::Cancelled);
        break;
    case DocumentCamera::Outcome::Kind::failed:
        Log::write("Scan Documents: %@", { outcome.error });
        run.setTaskResult(KPTaskResult::Failed);
        break;
    }
}

} // namespace

KPTaskResult KPTask_ScanDocument::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    if (DocumentCamera::usesSystemCamera() && KPCameraPickerController::isCameraAvailable() && KPInteractionSupport::canAsk(*this))
        return scanThroughViewfinder(*run, parent);
    // The callbacks hold the task and the run strongly, so both outlive the scan whichever thread
    // finishes with them last.
    RefPtr<KPTask_ScanDocument> self(this);
    RefPtr<KPRuntimeActionContext> keptRun(run);
    RunLoop::main().post([self, keptRun] {
        DocumentCamera::scan([self, keptRun](DocumentCamera::Outcome outcome) {
            // Has to come before resume, which lets perform go on to read the result.
            finishScan(*self, *keptRun, outcome);
            keptRun->resume();
        });
    });
    run->wait();
    return run->taskResult();
}

KPTaskResult KPTask_ScanDocument::scanThroughViewfinder(KPRuntimeActionContext& run, const Value& parent)
{
    RefPtr<KPTask_ScanDocument> self(this);
    RefPtr<KPRuntimeActionContext> keptRun(&run);
    RefPtr<ViewController> over = parent.asRef<ViewController>();
    // Stands as the result if the screen goes away without its completion having run; finishScan
    // overwrites it otherwise.
    run.setTaskResult(KPTaskResult::Cancelled);
    auto shown = Presenter::presentAndWait(run.condition(), [self, keptRun, over](Presenter::Done done) -> RefPtr<ViewController> {
        auto camera = KPDocumentCameraController::newInstance();
        camera->setCompletion([self, keptRun, done](DocumentCamera::Outcome outcome) {
            // Only a finished scan has pages to straighten. A cancelled or failed one is recorded
            // at once, and done is called on either path so that the wait can end.
            if (outcome.kind != DocumentCamera::Outcome::Kind::finished) {
                finishScan(*self, *keptRun, outcome);
                done();
                return;
            }
            // The run keeps waiting until the straightened outcome is stored. That outcome passes
            // through finishScan too, so a failure at this stage is logged and fails the task.
            DocumentCamera::straightenPages(std::move(outcome), [self, keptRun, done](DocumentCamera::Outcome straightened) {
                finishScan(*self, *keptRun, straightened);
                done();
            });
        });
        if (!KPNavigationController::presentViewController(camera, over, true))
            return nullptr;
        // When the camera sits inside a navigation controller, that container is the screen to
        // report, not the camera within it.
        return camera->navigationController() ? RefPtr<ViewController>(camera->navigationController()) : RefPtr<ViewController>(camera);
    });
    if (shown == Presenter::Outcome::CannotPresent) {
        Log::write("Scan Documents: the document camera could not be shown");
        run.setTaskResult(KPTaskResult::Failed);
    }
    return run.taskResult();
}
