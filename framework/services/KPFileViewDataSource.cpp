/*
 * Supplies the fallback answers of a file source without pictures or links: null for both optional
 * lookups.
 */
#include "services/KPFileViewDataSource.h"

#include "image/Image.h"
#include "net/URL.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPFileViewDataSource)

RefPtr<Image> KPFileViewDataSource::thumbnail(const String&)
{
    return nullptr;
}

RefPtr<URL> KPFileViewDataSource::previewURL(const String&)
{
    return nullptr;
}
