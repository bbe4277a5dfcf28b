#include "tasks/textweb/KPTask_OpenURL.h"

#include "model/KPAppDirectoryProvider.h"
#include "runtime/Array.h"

using namespace Orvex;

namespace {

constexpr int64_t secureVariantOffset = 1000;

struct Browser {
    int64_t type;
    const char* urlTemplate;
};

constexpr Browser browsers[] = {
    { 2, "googlechrome://%@" },
    { 3, "ophttp://%@" },
    { 4, "atomic://%@" },
    { 5, "atomiclite://%@" },
    { 6, "perfect://%@" },
    { 7, "icabmobile://%@" },
    { 8, "merc://%@" },
    { 9, "360://%@" },
    { 10, "sleipnir://%@" },
    { 2 + secureVariantOffset, "googlechromes://%@" },
};

} // namespace

size_t KPTask_OpenURL::browserTypeCount()
{
    return 11;
}

RefPtr<Array> KPTask_OpenURL::browserTypes()
{
    static const RefPtr<Array> types = [] {
        std::vector<Value> numbers;
        for (int32_t type = 1; type < static_cast<int32_t>(browserTypeCount()); ++type)
            numbers.push_back(type);
        return Array::create(std::move(numbers), false);
    }();
    return types;
}

String KPTask_OpenURL::browserTypeName(int64_t browserType)
{
    if (browserType == 0)
        return "Default";
    if (browserType == 1)
        return "Safari";
    String urlTemplate = browserTypeURL(browserType);
    return urlTemplate.isNull() ? String() : KPAppDirectoryProvider::appDirectory()->nameForURLTemplate(urlTemplate);
}

String KPTask_OpenURL::browserTypeURL(int64_t browserType)
{
    for (const auto& browser : browsers) {
        if (browser.type == browserType)
            return browser.urlTemplate;
    }
    return {};
}
