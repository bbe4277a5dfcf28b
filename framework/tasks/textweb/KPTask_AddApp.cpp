#include "tasks/textweb/KPTask_AddApp.h"

#include "model/KPFieldTableBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_AddApp,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Add App" });
    table.transient<&KPTask_AddApp::m_appID>("appID"))

RefPtr<KPTask_AddApp> KPTask_AddApp::appWithAppID(const String& appID)
{
    auto task = make<KPTask_AddApp>();
    task->initWithAppID(appID);
    return task;
}
