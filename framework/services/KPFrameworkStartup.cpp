#include "services/KPFrameworkStartup.h"

#include "net/URLProtocol.h"
#include "services/KPAppDirectoryLookup.h"
#include "services/KPContactPhotoLookup.h"
#include "services/KPLocalStorageDataSourceURLProtocol.h"
#include "utilities/KPReminderNotes.h"

using namespace Orvex;

void KPFrameworkStartup::start()
{
    KPAppDirectoryProvider::setAppDirectory(make<KPAppDirectoryLookup>());
    KPContactPhotoProvider::setContactPhotos(make<KPContactPhotoLookup>());
    URLProtocol::registerClass<KPLocalStorageDataSourceURLProtocol>();
    KPReminderNotes::installReadableNotes();
}
