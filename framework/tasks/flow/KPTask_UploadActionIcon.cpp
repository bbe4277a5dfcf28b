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

int32_t KPTask_UploadActionIcon::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return 1;
    Value value = run->valueForVariable(KPVariableNames::shared().current, Value(), true, nullptr);
    auto* holder = value.as<KPDataValueHolder>();
    RefPtr<Data> data = holder ? holder->data() : nullptr;
    if (!data)
        return 1;
    String accountID = KPSettings::getInstance().iconUploadAccount();
    RefPtr<KPAccount> found = accountID.isEmpty() ? nullptr : KPCustomAccountManager::customInstance()->accountByID(accountID);
    auto* account = dynamic_cast<KPCustomAccount*>(found.get());
    if (!account) {
        Log::write("Upload Action Icon: no icon upload account is set");
        return 1;
    }
    // The holder's name comes with the data: made one plain name, so that it cannot reach another folder.
    String name = FileNameSanitizer::sanitize(holder->name(), "icon.png");
    FileUploadServer server { account->objectForKeyedSubscript("destination"), account->objectForKeyedSubscript("user"),
        account->objectForKeyedSubscript("password"), account->objectForKeyedSubscript("certificate") };
    RefPtr<KPTaskProgress> shown = progress();
    if (shown)
        shown->show();
    String error;
    bool uploaded = FileUpload::upload(server, name, *data, &error);
    if (shown)
        shown->hide();
    if (!uploaded)
        Log::write("Upload Action Icon: %@", { error });
    return uploaded ? 0 : 1;
}
