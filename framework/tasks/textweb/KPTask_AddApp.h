#pragma once

#include "engine/KPTask.h"

namespace Orvex {
class Image;
}
class KPAppDirectoryEntry;
class KPAppStoreService;

// Add App: looks an app up in the App Store by its store id and adds it, with its icon, to the user's
// app directory. The action model inserts it before an action's installation tasks when the action's
// icon is the icon of an app the directory lacks. The id is built in, never stored. The lookup goes out
// from the main loop; the answer, icon download included, is worked on the run thread.
class KPTask_AddApp final : public KPTask {
    ORVEX_OBJECT(KPTask_AddApp, KPTask)
public:
    KPTask_AddApp() = default;
    ~KPTask_AddApp() override;
    static Orvex::RefPtr<KPTask_AddApp> appWithAppID(const Orvex::String& appID);
    void initWithAppID(const Orvex::String& appID) { m_appID = appID; }

    const Orvex::String& appID() const { return m_appID; }

    // The new entry of the lookup's first app, or null when it found none.
    Orvex::RefPtr<KPAppDirectoryEntry> getAppDirectoryEntry() const;
    // The image at the link, fitted into 120 by 120 points at scale 1; null for none.
    static Orvex::RefPtr<Orvex::Image> loadAppIcon(const Orvex::String& link);
    // Adds the looked-up app and its icon to the user's app directory.
    void done();

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;

private:
    Orvex::String m_appID;
    Orvex::RefPtr<KPAppStoreService> m_service;
};
