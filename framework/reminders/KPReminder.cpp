/*
 * Derives a due date from dueDateComponents, giving none when the components are absent.
 */
#include "reminders/KPReminder.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminder)

std::optional<Date> KPReminder::dueDate() const
{
    auto components = dueDateComponents();
    return components ? components->date() : std::nullopt;
}
