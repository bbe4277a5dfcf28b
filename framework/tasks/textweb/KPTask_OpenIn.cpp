/*
 * Hands one input value to another application through an "Open In" menu. perform takes the value,
 * or the first item of an array, wraps it in a holder and gets a URL from that: a link as it
 * stands, or data written to the run's temporary folder under the sanitized result of nameForData.
 * The menu is then presented on the main run loop while perform waits on the run's condition. The
 * menu's callback stores its outcome and resumes the run, and that outcome decides the task
 * result.
 */
#include "tasks/textweb/KPTask_OpenIn.h"

#include "engine/KPRuntimeActionContext.h"
#include "fs/FileSystem.h"
#include "loop/ConditionWait.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPFieldTableBuilder.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "text/FileNameSanitizer.h"
#include "ui/DocumentInteraction.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPURL.h"
#include "utilities/KPURLValueHolder.h"
#include "utilities/NSStringExtended.h"
#include <atomic>
#include <memory>

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_OpenIn,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Open In", .taskFunctionName = "openIn", .isVoidTaskFunction = true });
    table.hide(KPTaskRows::output | KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt);
    table.insertGroup(2);
    table.field<&KPTask_OpenIn::m_fileName>("fileName").expanded()
        .form("File Name", KPEditors::text("'noname' if left blank", 2)))
// clang-format on

namespace {

// The name and extension of a file name ("a.tar.gz" gives "a.tar" and "gz"; ".txt" gives "" and "txt").
std::pair<String, String> openInSplitName(const String& name)
{
    int32_t dot = -1;
    for (int32_t i = static_cast<int32_t>(name.length()) - 1; i >= 0; --i) {
        if (name.view()[static_cast<size_t>(i)] == u'.') {
            dot = i;
            break;
        }
    }
    if (dot < 0)
        return { name, String() };
    return { name.substring(0, static_cast<size_t>(dot)), name.substring(static_cast<size_t>(dot) + 1) };
}

} // namespace

String KPTask_OpenIn::nameForData(const KPResourceValueHolder& holder)
{
    String extension = NSStringExtended::extensionForUti(holder.uti());
    String name = holder.name().isNull() ? String::empty() : holder.name();
    auto [holderBase, holderExtension] = openInSplitName(name);
    // Drops an extension that the type supplies anyway, so it is not doubled: "photo.JPG" with
    // type extension "jpg" becomes "photo", then "photo.jpg" at the end. A different one stays
    // part of the name: "a.tar" with "gz" ends as "a.tar.gz".
    if (!extension.isEmpty() && holderExtension.equalsIgnoringCase(extension))
        name = holderBase;
    auto context = actionContext();
    String typed = NSStringExtended::trimSpacesAndTabs(context ? context->expandMacro(m_fileName, true) : m_fileName);
    if (!typed.isEmpty()) {
        // The typed name replaces only the parts it holds. With "photo" and "jpg" from the data,
        // ".png" gives "photo.png", "report" gives "report.jpg" and "report.png" replaces both. A
        // lone "." leaves the name without an extension.
        if (typed.startsWith(".")) {
            extension = typed.substring(1);
        } else {
            auto [typedBase, typedExtension] = openInSplitName(typed);
            if (!typedBase.isEmpty())
                name = typedBase;
            if (!typedExtension.isEmpty())
                extension = typedExtension;
        }
    }
    if (name.isEmpty())
        name = "noname";
    return extension.isEmpty() ? name : name + "." + extension;
}

String KPTask_OpenIn::descriptionMarkup() const
{
    return format("Open %@ data in other apps", { Value(taggedVariable(inVariableTitle())) });
}

KPTaskResult KPTask_OpenIn::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    run->setTaskResult(KPTaskResult::Success);
    Value input = valueForInVariable();
    // An empty array becomes a null value, which gets no holder and so ends in the branch for a
    // missing file.
    if (auto* array = input.as<Array>())
        input = array->count() ? array->items()[0] : Value();
    RefPtr<KPResourceValueHolder> holder = input ? KPDataValueHolder::holderWithValue(input, false) : nullptr;
    RefPtr<URL> file;
    String name;
    if (holder) {
        // The name comes from outside: one plain file name, in the run's own folder and in the menu.
        name = FileNameSanitizer::sanitize(nameForData(*holder), "noname");
        if (auto* link = dynamic_cast<KPURLValueHolder*>(holder.get())) {
            file = link->url();
        } else if (auto* data = dynamic_cast<KPDataValueHolder*>(holder.get())) {
            String folder = run->temporaryFolder();
            RefPtr<Data> bytes = data->data();
            String path = folder.isNull() ? String() : folder + "/" + name;
            // The file counts only once it is written; absent bytes, no folder or a failed write
            // leave it null.
            if (bytes && !folder.isNull() && FileSystem::writeAtomically(path, bytes->span()))
                file = URL::fileURLWithPath(path);
        }
    }
    if (!file) {
        // Without mandatory(), having nothing to open is a success and no menu appears.
        if (!mandatory())
            return KPTaskResult::Success;
        run->setTaskResult(KPTaskResult::Failed);
        showMandatoryMessageAndWait();
        return KPTaskResult::Failed;
    }

    // Shared with the callback, which can outlive this call when the wait ends early; a local
    // variable would then be gone. The run is held by a reference for the same reason.
    auto outcome = std::make_shared<std::atomic<int>>(-1);
    RefPtr<KPRuntimeActionContext> protectedRun(run);
    RunLoop::main().post([file, name, outcome, protectedRun] {
        DocumentInteraction::current()->presentOpenInMenu(*file, name, [outcome, protectedRun](DocumentInteraction::Outcome result) {
            // Stored before the resume, so that the woken wait reads the menu's answer and not the
            // initial -1.
            outcome->store(static_cast<int>(result));
            protectedRun->resume();
        });
    });
    if (run->condition().wait() != ConditionWait::Result::Resumed) {
        run->setTaskResult(KPTaskResult::Cancelled);
        return KPTaskResult::Cancelled;
    }
    switch (static_cast<DocumentInteraction::Outcome>(outcome->load())) {
    case DocumentInteraction::Outcome::SentToApplication:
        run->setTaskResult(KPTaskResult::StoppedAsSuccess);
        break;
    case DocumentInteraction::Outcome::Dismissed:
        run->setTaskResult(KPTaskResult::Cancelled);
        break;
    case DocumentInteraction::Outcome::NoApplication: {
        run->setTaskResult(KPTaskResult::Failed);
        // The message is titled with the owning action's name, or with the task's own title when
        // the owner is not a KPAction.
        auto* owner = dynamic_cast<KPAction*>(action().get());
        showMessageWithTitleAndWait(owner ? owner->displayName() : displayTitle(),
            format("There are no apps capable to open '%@' file", { Value(name) }));
        break;
    }
    }
    return run->taskResult();
}
