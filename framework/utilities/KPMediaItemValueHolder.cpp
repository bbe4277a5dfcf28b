/*
 * Resolves a media-library item from its persistent ID and derives its one-line description. A
 * holder built from an item hands both ID and item to the base class, so value() answers at once;
 * otherwise value() queries the library and stores the hit. mediaItem() and description() both go
 * through value(). A factory registered during static initialisation lets the base class wrap bare
 * items in this holder.
 */
#include "utilities/KPMediaItemValueHolder.h"

#include "media/MediaQuery.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Log.h"
#include "utilities/MPMediaItemExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPMediaItemValueHolder, b.property<&KPMediaItemValueHolder::mediaItem>("mediaItem");
                   b.conforms(KPSerializableProtocols::serializable))

namespace {

RefPtr<KPValueHolder> holderForPlainItem(const Value& value)
{
    if (auto* item = value.as<MediaItem>())
        return KPMediaItemValueHolder::holderWithMediaItem(item);
    return nullptr;
}

const bool s_registeredPlainItemFactory = [] {
    KPValueHolder::registerPlainValueFactory("KPMediaItemValueHolder", &holderForPlainItem);
    return true;
}();

} // namespace

KPMediaItemValueHolder::KPMediaItemValueHolder(RefPtr<MediaItem> item)
{
    if (!item)
        return;
    // The ID must be read before the next line moves the item away.
    setValueID(Value(item->persistentID()));
    setValue(Value(std::move(item)));
}

RefPtr<KPMediaItemValueHolder> KPMediaItemValueHolder::holderWithMediaItem(RefPtr<MediaItem> item)
{
    return make<KPMediaItemValueHolder>(std::move(item));
}

Value KPMediaItemValueHolder::value() const
{
    Value kept = KPValueHolder::value();
    if (kept)
        return kept;
    Value identity = valueID();
    if (!identity)
        return {};
    // A failing library query is logged and reads as no item; nothing is stored, so a later read
    // queries again.
    try {
        auto query = MediaQuery::create();
        query->addFilterPredicate({ "persistentID", identity, MediaPropertyPredicate::Comparison::EqualTo });
        auto items = query->itemList();
        if (items.empty())
            return {};
        Value found(items.front());
        const_cast<KPMediaItemValueHolder*>(this)->setValue(found);
        return found;
    } catch (const Exception& exception) {
        Log::exception(exception);
    } catch (const std::exception& exception) {
        Log::exception(exception);
    }
    return {};
}

RefPtr<MediaItem> KPMediaItemValueHolder::mediaItem() const
{
    return value().as<MediaItem>();
}

String KPMediaItemValueHolder::description() const
{
    {
        std::lock_guard lock(m_descriptionLock);
        if (!m_description.isNull())
            return m_description;
    }
    // The lock is not held during the library lookup and formatting, so two threads may both build
    // the text and the later one is kept.
    RefPtr<MediaItem> item = mediaItem();
    if (!item)
        return {};
    String text = MPMediaItemExtended::mediaDescription(*item);
    std::lock_guard lock(m_descriptionLock);
    m_description = text;
    return text;
}
