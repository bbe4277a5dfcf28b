#include "tasks/media/KPTask_ScanDocument.h"

#include "engine/KPRuntimeActionContext.h"
#include "image/Image.h"
#include "loop/RunLoop.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "recognition/DocumentCamera.h"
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

KPTaskResult KPTask_ScanDocument::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    RefPtr<KPTask_ScanDocument> self(this);
    RefPtr<KPRuntimeActionContext> keptRun(run);
    RunLoop::main().post([self, keptRun] {
        DocumentCamera::scan([self, keptRun](DocumentCamera::Outcome outcome) {
            switch (outcome.kind) {
            case DocumentCamera::Outcome::Kind::finished: {
                auto pages = Array::create();
                for (auto& page : outcome.pages) {
                    if (page)
                        pages->append(Value(KPImageValueHolder::holderWithImage(page)));
                }
                self->setValueForOutVariable(Value(pages));
                keptRun->setTaskResult(KPTaskResult::Success);
                break;
            }
            case DocumentCamera::Outcome::Kind::cancelled:
                keptRun->setTaskResult(KPTaskResult::Cancelled);
                break;
            case DocumentCamera::Outcome::Kind::failed:
                Log::write("Scan Documents: %@", { outcome.error });
                keptRun->setTaskResult(KPTaskResult::Failed);
                break;
            }
            keptRun->resume();
        });
    });
    run->wait();
    return run->taskResult();
}
