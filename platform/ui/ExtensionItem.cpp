/*
 * Builds an item from a list of attachments and a title, taking both by value and moving them into
 * the new object.
 */
#include "ui/ExtensionItem.h"

#include "runtime/ClassBuilder.h"
#include "ui/ItemProvider.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(ExtensionItem, "NSExtensionItem")

RefPtr<ExtensionItem> ExtensionItem::create(std::vector<RefPtr<ItemProvider>> attachments, String title)
{
    auto item = make<ExtensionItem>();
    item->m_attachments = std::move(attachments);
    item->m_title = std::move(title);
    return item;
}

} // namespace Orvex
