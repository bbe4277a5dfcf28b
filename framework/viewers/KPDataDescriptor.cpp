#include "viewers/KPDataDescriptor.h"

#include "runtime/ClassBuilder.h"
#include <iterator>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor)

RefPtr<KPDataDescriptor> KPDataDescriptor::obtainDataDescriptorForType(int64_t)
{
    return make<KPDataDescriptor>();
}

String KPDataDescriptor::titleForData(const Value& value) const
{
    return value ? value.description() : String();
}

String KPDataDescriptor::dataDescriptorTypeName(int64_t dataType)
{
    static constexpr const char* names[] = { "Autodetect", "Text", "Contact", "Location", "Group (Phones)",
        "Group (Email Addresses)", "Action", "Event", "Reminder", "Contact Phone", "Contact Email", "Contact URL",
        "Photo", "Address", "Media Item", "Feed Item", "URL", "Array", "Dictionary Entry", "Dictionary", "Number",
        "Date", "Data", nullptr, "Named Value", "Media Query", "Media Item Collection", "Icon", "HTML Element",
        "Glance", "Photo Classification Result", "Chat Message", "Chat Conversation", "Account", "Shortcut", "Choice" };
    if (dataType < 0 || static_cast<size_t>(dataType) >= std::size(names) || !names[dataType])
        return {};
    return names[dataType];
}
