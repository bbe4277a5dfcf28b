#pragma once

#include "engine/KPTask.h"

// The task that adds an app, looked up by its store id, to the user's app directory: how it is made.
// The id is built in, never stored.
class KPTask_AddApp final : public KPTask {
    ORVEX_OBJECT(KPTask_AddApp, KPTask)
public:
    KPTask_AddApp() = default;
    static Orvex::RefPtr<KPTask_AddApp> appWithAppID(const Orvex::String& appID);
    void initWithAppID(const Orvex::String& appID) { m_appID = appID; }

    const Orvex::String& appID() const { return m_appID; }

private:
    Orvex::String m_appID;
};
