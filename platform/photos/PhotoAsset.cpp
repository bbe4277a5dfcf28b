/*
 * Exposes a fetched photo's fields to the runtime as read-only properties and defines its identity
 * and its text form. Two assets are equal when their local identifiers are, whatever their other
 * fields hold.
 */
#include "photos/PhotoAsset.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(
    PhotoAsset, "PHAsset", b.property<&PhotoAsset::localIdentifier>("localIdentifier");
    b.property<&PhotoAsset::mediaType>("mediaType"); b.property<&PhotoAsset::mediaSubtypes>("mediaSubtypes");
    b.property<&PhotoAsset::burstIdentifier>("burstIdentifier");
    b.property<&PhotoAsset::representsBurst>("representsBurst"); b.property<&PhotoAsset::creationDate>("creationDate");
    b.property<&PhotoAsset::modificationDate>("modificationDate"); b.property<&PhotoAsset::pixelWidth>("pixelWidth");
    b.property<&PhotoAsset::pixelHeight>("pixelHeight");
    b.property<&PhotoAsset::uniformTypeIdentifier>("uniformTypeIdentifier"))

bool PhotoAsset::isEqual(const Object& other) const
{
    if (this == &other)
        return true;
    // The exact class is required, which also makes the cast below valid.
    if (!other.isMemberOf(staticClass()))
        return false;
    // Must stay in step with `hash()`, which uses the same identifier, so that equal assets hash
    // alike.
    return static_cast<const PhotoAsset&>(other).m_fields.localIdentifier == m_fields.localIdentifier;
}

String PhotoAsset::description() const
{
    // The subtypes print as one number: an image (1) with PhotoHDR (2) and PhotoScreenshot (4)
    // shows "mediaType=1/6".
    return format("<PHAsset> %@ mediaType=%d/%d, %lldx%lld",
        { Value(m_fields.localIdentifier), Value(int64_t(m_fields.mediaType)), Value(int64_t(m_fields.mediaSubtypes)),
            Value(m_fields.pixelWidth), Value(m_fields.pixelHeight) });
}

} // namespace Orvex
