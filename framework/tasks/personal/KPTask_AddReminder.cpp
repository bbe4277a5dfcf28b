#include "tasks/personal/KPTask_AddReminder.h"

#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"

using namespace Orvex;

namespace {

constexpr int32_t minutesPerHour = 60;
constexpr int32_t minutesPerDay = 1440;

} // namespace

RefPtr<Array> KPTask_AddReminder::listAlerts()
{
    static const RefPtr<Array> alerts = Array::create({ -1, 0, 1, 5, 10, 15, 30, 45, 60, 120, 1440, 2880 }, false);
    return alerts;
}

String KPTask_AddReminder::alertAsString(int32_t minutes)
{
    if (minutes < 0)
        return "None";
    if (minutes == 0)
        return "At time of event or reminder";
    if (minutes < minutesPerHour)
        return minutes == 1 ? String("1 minute before") : format("%d minutes before", { minutes });
    if (minutes < minutesPerDay)
        return minutes == minutesPerHour ? String("1 hour") : format("%d hours before", { minutes / minutesPerHour });
    return minutes == minutesPerDay ? String("1 day") : format("%d days before", { minutes / minutesPerDay });
}

RefPtr<Dictionary> KPTask_AddReminder::alertDataSource()
{
    static const RefPtr<Dictionary> alerts = [] {
        std::vector<Dictionary::Entry> entries;
        for (const auto& alert : *listAlerts())
            entries.push_back({ alertAsString(alert.intValue()), alert });
        return Dictionary::create(std::move(entries), false);
    }();
    return alerts;
}
