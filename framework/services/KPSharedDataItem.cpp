/*
 * Carries one shared item unchanged from its creation to its readers; value, type and name can
 * also be looked up by property name, the file name cannot.
 */
#include "services/KPSharedDataItem.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPSharedDataItem,
    b.property<&KPSharedDataItem::data>("data");
    b.property<&KPSharedDataItem::type>("type");
    b.property<&KPSharedDataItem::name>("name"))
// clang-format on

KPSharedDataItem::KPSharedDataItem(Value data, String type, String name, String fileName)
    : m_data(std::move(data))
    , m_type(std::move(type))
    , m_name(std::move(name))
    , m_fileName(std::move(fileName))
{
}

RefPtr<KPSharedDataItem> KPSharedDataItem::itemWithData(Value data, const String& type, const String& name)
{
    // The file name keeps its null default, which marks an item not read from the inbox.
    return make<KPSharedDataItem>(std::move(data), type, name);
}
