#pragma once

#include "services/KPAppStoreWorkerTask.h"

// Fetches a known app's icon again and keeps it as the app's icon, then posts "appIconRefreshed" with
// the app's uid on the main queue. Fails only when the answer names no icon.
class KPRefreshAppIconWorkerTask final : public KPAppStoreWorkerTask {
    ORVEX_OBJECT(KPRefreshAppIconWorkerTask, KPAppStoreWorkerTask)
public:
    static constexpr const char* appIconRefreshedNotification = "appIconRefreshed";

    KPRefreshAppIconWorkerTask() = default;
    static Orvex::RefPtr<KPRefreshAppIconWorkerTask> taskWithAppUID(const Orvex::String& uid);
    void initWithAppUID(const Orvex::String& uid);

    Orvex::String defaultTitle() const override { return "Refreshing..."; }

protected:
    void done() override;
};
