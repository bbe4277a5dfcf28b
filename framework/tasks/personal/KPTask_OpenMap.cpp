#include "tasks/personal/KPTask_OpenMap.h"

#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "tasks/KPOptionTable.h"

using namespace Orvex;

namespace {

const KPOptionTable& openMapOptions()
{
    static const KPOptionTable options {
        { 0, "Apple Map" },
        { 1, "Google Map" },
    };
    return options;
}

} // namespace

RefPtr<Array> KPTask_OpenMap::mapTypes()
{
    return openMapOptions().values();
}

RefPtr<Array> KPTask_OpenMap::mapTypeNames()
{
    return openMapOptions().names();
}

RefPtr<Dictionary> KPTask_OpenMap::mapTypeNameDict()
{
    return openMapOptions().namesMap();
}

String KPTask_OpenMap::mapTypeName(const Value& value)
{
    return openMapOptions().name(value);
}
