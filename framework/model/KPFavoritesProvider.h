#pragma once

#include "core/RefCounted.h"
#include "runtime/Array.h"

class KPAction;

// How the launcher's usage records and pinned favorites reach the engine, backup and restore. The process's
// provider is the launcher's ranking (KPFavoritesDataSource) unless a test installs another; this base
// works on the stored forms directly: usage records as JSON data under "actionUsage.<uid>" of the suite
// "group.61lanterns.orvex.statistics", the default domain's pinned favorites as a list under
// "com.61lanterns.orvex.widget.pinnedFavorites" of the suite "group.61lanterns.orvex.sharedFavorites".
class KPFavoritesProvider : public Orvex::RefCounted<KPFavoritesProvider> {
public:
    static constexpr const char* statisticsSuite = "group.61lanterns.orvex.statistics";
    static constexpr const char* sharedFavoritesSuite = "group.61lanterns.orvex.sharedFavorites";
    static constexpr const char* pinnedFavoritesKey = "com.61lanterns.orvex.widget.pinnedFavorites";

    virtual ~KPFavoritesProvider() = default;

    static Orvex::RefPtr<KPFavoritesProvider> favorites();
    // Null goes back to the launcher's ranking.
    static void setFavorites(Orvex::RefPtr<KPFavoritesProvider>);

    // One file "<uid>.actionUsage" per action with usage records into the folder's "Statistics"; answers
    // whether every record was written (a failure is also logged).
    virtual bool exportActionUsagesToFolder(const Orvex::String& folder);
    virtual void clearAllUsages();
    // Takes the usage files of the documents folder's "Statistics" into the records, deleting each file
    // taken.
    virtual void reloadUsages();

    // One finished run of the action, for the launcher's ordering; the base records nothing.
    virtual void registerActionUsage(const KPAction&) { }

    virtual Orvex::RefPtr<Orvex::Array> pinnedFavorites() const;
    virtual void setPinnedFavorites(const Orvex::RefPtr<Orvex::Array>&);
};
