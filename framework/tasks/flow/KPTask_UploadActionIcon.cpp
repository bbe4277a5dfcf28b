/*
 * Uploads the data held in the current variable to the server described by the custom account
 * chosen in the settings. Perform checks the run, the data and the account in that order, so
 * nothing is shown or sent until all three are there. The task result then follows the outcome of
 * the upload.
 */
#include "tasks/flow/KPTask_UploadActionIcon.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "engine/KPVariableNames.h"
#include "model/KPSettings.h"
#include "net/FileUpload.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Log.h"
#include "services/KPCustomAccount.h"
#include "services/KPCustomAccountManager.h"
#include "text/FileNameSanitizer.h"
#include "utilities/KPDataValueHolder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_UploadActionIcon)

KPTaskResult KPTask_UploadActionIcon::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    Value value = run->valueForVariable(KPVariableNames::shared().current, Value(), true, nullptr);
    auto* holder = value.as<KPDataValueHolder>();
    // A value that is no data holder and a holder without data both end as null, and so as Failed.
    RefPtr<Data> data = holder ? holder->data() : nullptr;
    if (!data)
        return KPTaskResult::Failed;
    String accountID = KPSettings::getInstance().iconUploadAccount();
    RefPtr<KPAccount> found = accountID.isEmpty() ? nullptr : KPCustomAccountManager::customInstance()->accountByID(accountID);
    // An unset account ID, an unknown one and an account of another class all give null here and
    // take the same exit.
    auto* account = dynamic_cast<KPCustomAccount*>(found.get());
    if (!account) {
        Log::write("Upload Action Icon: no icon upload account is set");
        return KPTaskResult::Failed;
    }
    // The holder's name is outside data: made one plain name, so that it cannot reach another folder.
    String name = FileNameSanitizer::sanitize(holder->name(), "icon.png");
    FileUploadServer server { account->objectForKeyedSubscript("destination"), account->objectForKeyedSubscript("user"),
        account->objectForKeyedSubscript("password"), account->objectForKeyedSubscript("certificate") };
    RefPtr<KPTaskProgress> shown = progress();
    if (shown)
        shown->show();
    String error;
    bool uploaded = FileUpload::upload(server, name, *data, &error);
    // Hidden before the outcome is looked at, so the display goes away after a failed upload too.
    if (shown)
        shown->hide();
    if (!uploaded)
        Log::write("Upload Action Icon: %@", { error });
    return uploaded ? KPTaskResult::Success : KPTaskResult::Failed;
}
