#include "tasks/textweb/KPTask_SMS.h"

#include "model/KPAppDirectoryProvider.h"
#include <array>

using namespace Orvex;

namespace {

constexpr std::array<const char*, 3> smsTemplates
    = { nullptr, "whatsapp://send?abid=%@&text=%@", "gvconnect://sms?number=%@&message=%@" };

} // namespace

size_t KPTask_SMS::smsTypeCount()
{
    return smsTemplates.size();
}

String KPTask_SMS::smsTypeUrl(int64_t smsType)
{
    bool known = smsType >= 0 && static_cast<size_t>(smsType) < smsTemplates.size() && smsTemplates[smsType];
    return known ? String(smsTemplates[smsType]) : String();
}

String KPTask_SMS::smsTypeName(int64_t smsType)
{
    if (smsType == 0)
        return "iPhone / iMessages";
    String urlTemplate = smsTypeUrl(smsType);
    return urlTemplate.isNull() ? String() : KPAppDirectoryProvider::appDirectory()->nameForURLTemplate(urlTemplate);
}
