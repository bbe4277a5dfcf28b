#pragma once

#include "engine/KPTask.h"

class KPAppStoreService;

// List AppStore Apps: the apps (KPAppStoreEntry) the App Store finds for a search term, 16 at most.
// The term is built in, never stored.
class KPTask_ListAppStoreApps final : public KPTask {
    ORVEX_OBJECT(KPTask_ListAppStoreApps, KPTask)
public:
    KPTask_ListAppStoreApps() = default;
    ~KPTask_ListAppStoreApps() override;
    static Orvex::RefPtr<KPTask_ListAppStoreApps> appsWithSearchTerm(const Orvex::String& searchTerm);
    void initWithSearchTerm(const Orvex::String& searchTerm) { m_searchTerm = searchTerm; }

    const Orvex::String& searchTerm() const { return m_searchTerm; }

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;

private:
    Orvex::String m_searchTerm;
    Orvex::RefPtr<KPAppStoreService> m_service;
};
