#include "model/KPContactPhotoProvider.h"

#include "image/Image.h"
#include <mutex>

using namespace Orvex;

namespace {

struct InstalledPhotoProvider {
    std::mutex mutex;
    RefPtr<KPContactPhotoProvider> provider;
};

InstalledPhotoProvider& installedPhotoProvider()
{
    static InstalledPhotoProvider instance;
    return instance;
}

} // namespace

RefPtr<KPContactPhotoProvider> KPContactPhotoProvider::contactPhotos()
{
    auto& shared = installedPhotoProvider();
    std::lock_guard lock(shared.mutex);
    if (!shared.provider)
        shared.provider = make<KPContactPhotoProvider>();
    return shared.provider;
}

void KPContactPhotoProvider::setContactPhotos(RefPtr<KPContactPhotoProvider> provider)
{
    auto& shared = installedPhotoProvider();
    std::lock_guard lock(shared.mutex);
    shared.provider = std::move(provider);
}

RefPtr<Image> KPContactPhotoProvider::imageForContact(const Value&) const
{
    return nullptr;
}
