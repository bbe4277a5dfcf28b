/*
 * Fills the framework's provider slots in one pass: three get a newly made object, while the
 * others take a class, a function or their own install call.
 */
#include "services/KPFrameworkStartup.h"

#include "launcher/KPWallpaperDataSource.h"
#include "location/ReverseGeocoder.h"
#include "model/KPSettings.h"
#include "net/URLProtocol.h"
#include "services/KPAppDirectoryLookup.h"
#include "services/KPContactPhotoLookup.h"
#include "services/KPLocalStorageDataSourceURLProtocol.h"
#include "services/KPServiceReverseGeocoder.h"
#include "utilities/KPReminderNotes.h"

using namespace Orvex;

void KPFrameworkStartup::start()
{
    KPAppDirectoryProvider::setAppDirectory(make<KPAppDirectoryLookup>());
    KPContactPhotoProvider::setContactPhotos(make<KPContactPhotoLookup>());
    URLProtocol::registerClass<KPLocalStorageDataSourceURLProtocol>();
    ReverseGeocoder::setProvider(make<KPServiceReverseGeocoder>());
    // A function is handed over instead of a file, so customWallPaperFile() runs whenever the
    // provider is called.
    KPSettings::setSharedCustomWallpaperProvider([] { return KPWallpaperDataSource::customWallPaperFile(); });
    KPReminderNotes::installReadableNotes();
}
