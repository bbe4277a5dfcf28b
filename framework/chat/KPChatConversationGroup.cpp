/*
 * Places conversations in history sections by the calendar day of their last message, and gives
 * each section its title. A group tests one conversation at a time in accepts(); the conversations
 * it holds are put there by the caller.
 */
#include "chat/KPChatConversationGroup.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Format.h"
#include "time/Calendar.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPChatConversationGroup)

const std::vector<int32_t>& KPChatConversationGroup::periods()
{
    static const std::vector<int32_t> list { 0, 1, 7, 30, 99999 };
    return list;
}

String KPChatConversationGroup::titleForPeriod(int32_t period)
{
    if (period == 0)
        return "Today";
    if (period == 1)
        return "Yesterday";
    if (period <= 30)
        return format("Previous %@ days", { Value(period) });
    return "Older";
}

RefPtr<KPChatConversationGroup> KPChatConversationGroup::groupWithPeriod(int32_t period)
{
    return make<KPChatConversationGroup>(period);
}

KPChatConversationGroup::KPChatConversationGroup(int32_t period)
    : m_period(period)
    , m_title(titleForPeriod(period))
{
}

bool KPChatConversationGroup::accepts(const KPChatConversation& conversation) const
{
    Value end = conversation.endDate();
    if (!end.isDate())
        return false;
    RefPtr<Calendar> calendar = Calendar::current();
    // Drops the time of day, so that whole days are compared: at 00:10 a message from 23:50 counts
    // as yesterday's.
    auto dayOf = [&](Date date) {
        DateComponents parts = calendar->components(date);
        DateComponents day;
        day.year = parts.year;
        day.month = parts.month;
        day.day = parts.day;
        return calendar->dateFromComponents(day);
    };
    std::optional<Date> today = dayOf(Clock::now());
    std::optional<Date> last = dayOf(end.date());
    if (!today || !last)
        return false;
    // Only the far edge is tested: on the 20th, period 7 takes the 13th onwards, today included,
    // so callers must try nearer periods first.
    std::optional<Date> earliest = calendar->dateByAdding(Calendar::Unit::Day, -m_period, *today);
    return earliest && last->timeIntervalSinceReferenceDate() >= earliest->timeIntervalSinceReferenceDate();
}
