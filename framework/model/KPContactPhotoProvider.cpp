/*
 * Keeps one process-wide source of contact photos in a shared slot that contactPhotos() reads and
 * setContactPhotos() replaces; the base class answers every photo request with null.
 */
#include "model/KPContactPhotoProvider.h"

#include "core/InstalledInstance.h"
#include "image/Image.h"

using namespace Orvex;

namespace {

constinit InstalledInstance<KPContactPhotoProvider, KPContactPhotoProvider> s_contactPhotos;

} // namespace

RefPtr<KPContactPhotoProvider> KPContactPhotoProvider::contactPhotos()
{
    return s_contactPhotos.get();
}

void KPContactPhotoProvider::setContactPhotos(RefPtr<KPContactPhotoProvider> provider)
{
    s_contactPhotos.install(std::move(provider));
}

RefPtr<Image> KPContactPhotoProvider::imageForContact(const Value&) const
{
    return nullptr;
}
