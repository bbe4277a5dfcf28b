#include "tasks/media/KPTask_ChooseMedia.h"

#include "engine/KPActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "engine/KPSystemVariables.h"
#include "engine/KPTask.h"
#include "privacy/PrivacyAccess.h"
#include "runtime/Dictionary.h"
#include "services/KPOrvexSupport.h"
#include <algorithm>
#include <cmath>

using namespace Orvex;

const KPOptionTable& KPTask_ChooseMedia::chooseMediaSourceTable()
{
    static const KPOptionTable table {
        { 0, "Photos" },
        { 1, "Photo" },
        { 2, "Selfie" },
        { 3, "Last Photo" },
        { 4, "Today's Photos" },
        { 5, "New Photos" },
        { 6, "Clipboard" },
        { 7, "Gallery" },
        { 8, "Last 7 Days Photos" },
        { 9, "Last 30 Days Photos" },
        { 10, "All Photos" },
    };
    return table;
}

void KPTask_ChooseMedia::requestPermissionsForTask(KPTask& task, const std::function<void(bool granted)>& block)
{
    bool answer = false;
    PrivacyAccess::requestAccess(PrivacyAccess::Kind::Photos, [&](bool granted) { answer = granted; });
    if (!answer) {
        auto support = KPOrvexSupport::orvexSupport();
        if (!support || support->projectType() != KPProjectTypeIntentsExtension)
            task.showMessageWithTitleAndWait("No Access to Photos", "You should enable access to Photos in the Settings");
    }
    block(answer);
}

std::optional<PhotoCollection> KPTask_ChooseMedia::getAssetCollection(const String& title)
{
    auto& library = PhotoLibrary::sharedPhotoLibrary();
    if (title.isEmpty()) {
        for (auto& album : library.smartAlbums()) {
            if (album.subtype == PhotoCollection::SmartAlbumUserLibrary)
                return album;
        }
        return std::nullopt;
    }
    for (auto& album : library.fetchAlbums()) {
        if (album.title.equalsIgnoringCase(title))
            return album;
    }
    for (auto& album : library.smartAlbums()) {
        if (album.title.equalsIgnoringCase(title))
            return album;
    }
    return std::nullopt;
}

int64_t KPTask_ChooseMedia::daysDifferenceBetweenDate(Date first, Date second)
{
    double seconds = std::fabs(first.timeIntervalSinceReferenceDate() - second.timeIntervalSinceReferenceDate());
    return int64_t(seconds / 24 / 60 / 60);
}

String KPTask_ChooseMedia::newMediaDateVariable(int64_t mediaType)
{
    if (mediaType == 0)
        return KPSystemActionContext::prefixedVariable(VAR_SYSTEM_NEW_PHOTO_DATES);
    if (mediaType == 1)
        return KPSystemActionContext::prefixedVariable(VAR_SYSTEM_NEW_VIDEO_DATES);
    return {};
}

namespace {

String newMediaDateKey(const String& album)
{
    return album.isEmpty() ? String("Camera Roll") : album;
}

} // namespace

double KPTask_ChooseMedia::newMediaDate(const String& album, int64_t mediaType, KPActionContext& context)
{
    String variable = newMediaDateVariable(mediaType);
    if (variable.isNull())
        return 0;
    Value dates = context.valueForVariable(variable);
    auto* map = dates.as<Dictionary>();
    Value date = map ? map->get(newMediaDateKey(album)) : Value();
    return date.isDate() ? date.date().timeIntervalSinceReferenceDate() : 0;
}

void KPTask_ChooseMedia::updateNewMediaDate(double seconds, const String& album, int64_t mediaType, KPActionContext& context)
{
    String variable = newMediaDateVariable(mediaType);
    if (variable.isNull())
        return;
    // The whole map is written back, so a title holding quotes or brackets needs no subscript syntax.
    Value current = context.valueForVariable(variable);
    auto* map = current.as<Dictionary>();
    RefPtr<Dictionary> dates = map ? map->mutableCopy() : Dictionary::create();
    dates->set(newMediaDateKey(album), Date(seconds));
    context.setValueForVariable(variable, Value(dates));
}

std::vector<String> KPTask_ChooseMedia::albumTitles()
{
    auto& library = PhotoLibrary::sharedPhotoLibrary();
    std::vector<String> titles;
    for (auto& album : library.fetchAlbums())
        titles.push_back(album.title);
    for (auto& album : library.smartAlbums())
        titles.push_back(album.title);
    std::sort(titles.begin(), titles.end(), [](const String& a, const String& b) { return a < b; });
    return titles;
}
