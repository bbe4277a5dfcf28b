#include "tasks/textweb/KPTask_Call.h"

#include "model/KPAppDirectoryProvider.h"
#include <array>

using namespace Orvex;

namespace {

constexpr std::array<const char*, 4> templates = { "tel:%@", "skype:%@?call", "gvconnect://call?%@", "facetime:%@" };

} // namespace

size_t KPTask_Call::callTypeCount()
{
    return templates.size();
}

String KPTask_Call::callTypeUrl(int64_t callType)
{
    return callType >= 0 && static_cast<size_t>(callType) < templates.size() ? String(templates[callType]) : String();
}

String KPTask_Call::callTypeName(int64_t callType)
{
    String urlTemplate = callTypeUrl(callType);
    return urlTemplate.isNull() ? String() : KPAppDirectoryProvider::appDirectory()->nameForURLTemplate(urlTemplate);
}
