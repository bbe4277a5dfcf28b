/*
 * Adds a zoom and an offset to the base icon and carries them through locked accessors, cloning
 * and storing. Both clone and store start from the base class's result and then add the two
 * fields, so a further field needs a line in copyPhotoFields and one in store. Each accessor takes
 * the lock for itself, so a scale and an offset read in turn may come from different moments.
 */
#include "model/KPPhotoActionIcon.h"

#include "fs/FileSystem.h"
#include "model/KPIconDataSource.h"
#include "model/KPSerializer.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Log.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPPhotoActionIcon, b.property<&KPPhotoActionIcon::scale, &KPPhotoActionIcon::setScale>("scale");
                   b.property<&KPPhotoActionIcon::offsetValue, &KPPhotoActionIcon::setOffsetValue>("offset");
                   b.property<&KPPhotoActionIcon::title>("title"))

KPPhotoActionIcon::KPPhotoActionIcon()
{
    setType(KPActionIconTypePhoto);
}

float KPPhotoActionIcon::scale() const
{
    std::lock_guard guard(lock());
    return m_scale;
}

void KPPhotoActionIcon::setScale(float scale)
{
    std::lock_guard guard(lock());
    m_scale = scale;
}

Point KPPhotoActionIcon::offset() const
{
    std::lock_guard guard(lock());
    return m_offset;
}

void KPPhotoActionIcon::setOffset(Point offset)
{
    std::lock_guard guard(lock());
    m_offset = offset;
}

RefPtr<GeometryValue> KPPhotoActionIcon::offsetValue() const
{
    return GeometryValue::create(offset());
}

void KPPhotoActionIcon::setOffsetValue(RefPtr<GeometryValue> value)
{
    // Null resets the offset to a default Point instead of keeping the old one.
    setOffset(value ? value->point() : Point {});
}

RefPtr<Image> KPPhotoActionIcon::imageForAction(const Value&)
{
    return nullptr;
}

void KPPhotoActionIcon::copyPhotoFields(KPPhotoActionIcon& copy) const
{
    // The getter has released this icon's lock before the setter takes the copy's, so the two are
    // not held together here.
    copy.setScale(scale());
    copy.setOffset(offset());
}

RefPtr<Object> KPPhotoActionIcon::clone() const
{
    RefPtr<KPActionIcon> copy = cloneBase();
    // The cast is unchecked: it relies on cloneBase returning a KPPhotoActionIcon or a subclass.
    copyPhotoFields(static_cast<KPPhotoActionIcon&>(*copy));
    return copy;
}

RefPtr<Dictionary> KPPhotoActionIcon::store(const Value& context) const
{
    RefPtr<Dictionary> record = KPActionIcon::store(context);
    record->set("scale", KPSerializer::objectForFloatValue(scale()));
    record->set("offset", KPSerializer::objectForPointValue(offset()));
    return record;
}

void KPPhotoActionIcon::removeAssets()
{
    String path = KPIconDataSource::resolveIconPath(fileName(), type(), true);
    // A stored name could point anywhere; only the kind's own folder is cleaned.
    if (path.isNull() || !KPIconDataSource::isInIconsFolder(path, type()) || !FileSystem::fileExists(path))
        return;
    // A failed removal is only logged; the caller is not told.
    String error;
    if (!FileSystem::removeItem(path, &error))
        Log::write("Unable to remove stored icon: '%@'. Error:%@", { path, error });
}
