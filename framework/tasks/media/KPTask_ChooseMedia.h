#pragma once

#include "photos/PhotoLibrary.h"
#include "tasks/KPOptionTable.h"
#include <functional>
#include <optional>

class KPActionContext;
class KPTask;

// The sources of the Choose Photos task (its photo variant names them the same way), and what the
// photo-library tasks share: the access request, the album lookup and the per-album dates of the
// last "New Photos" and "New Videos" runs.
class KPTask_ChooseMedia {
public:
    KP_OPTION_TABLE(chooseMediaSourceTable, chooseMediaSources, chooseMediaSourceNames, chooseMediaSourceNamesMap, chooseMediaSourceName)
    static size_t chooseMediaSourceCount() { return chooseMediaSourceTable().count(); }

    static constexpr const char* noAccessFailMessage = "No access to Photos. You should enable it in Settings";

    // Asks for read-and-write access to the photo library and answers exactly once, on the calling
    // thread; limited access counts as refused. A refusal is shown first (not in the intents extension),
    // waited for where a screen shows it.
    static void requestPermissionsForTask(KPTask&, const std::function<void(bool granted)>&);
    // The camera roll for an empty title; else the first regular album, then the first smart album,
    // whose title equals it ignoring case.
    static std::optional<Orvex::PhotoCollection> getAssetCollection(const Orvex::String& title);
    // Whole days between two dates.
    static int64_t daysDifferenceBetweenDate(Orvex::Date, Orvex::Date);
    // "s:newPhotoDates" for 0, "s:newVideoDates" for 1, else null.
    static Orvex::String newMediaDateVariable(int64_t mediaType);
    // The stored date of the album ("Camera Roll" when empty) and kind, in seconds since 2001; 0 when none.
    static double newMediaDate(const Orvex::String& album, int64_t mediaType, KPActionContext&);
    static void updateNewMediaDate(double seconds, const Orvex::String& album, int64_t mediaType, KPActionContext&);
    // The titles of the regular and smart albums, sorted.
    static std::vector<Orvex::String> albumTitles();
};
