#include "tasks/textweb/KPTask_AddApp.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_AddApp)

RefPtr<KPTask_AddApp> KPTask_AddApp::appWithAppID(const String& appID)
{
    auto task = make<KPTask_AddApp>();
    task->initWithAppID(appID);
    return task;
}

RefPtr<Object> KPTask_AddApp::clone() const
{
    RefPtr<Object> copy = KPTask::clone();
    if (auto* task = dynamic_cast<KPTask_AddApp*>(copy.get()))
        task->m_appID = m_appID;
    return copy;
}
