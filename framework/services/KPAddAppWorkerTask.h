#pragma once

#include "services/KPAppStoreWorkerTask.h"

class KPAppDirectoryEntry;

// Finds an app by its name and adds the first result, with its icon, to the user's app directory. Its
// result data is the new entry; without a result it fails.
class KPAddAppWorkerTask final : public KPAppStoreWorkerTask {
    ORVEX_OBJECT(KPAddAppWorkerTask, KPAppStoreWorkerTask)
public:
    KPAddAppWorkerTask() = default;
    static Orvex::RefPtr<KPAddAppWorkerTask> taskWithAppName(const Orvex::String& name);
    void initWithAppName(const Orvex::String& name);

    // A user entry for the first result, with no link scheme; null when it has no identifier.
    Orvex::RefPtr<KPAppDirectoryEntry> getAppDirectoryEntry() const;

protected:
    void done() override;
};
