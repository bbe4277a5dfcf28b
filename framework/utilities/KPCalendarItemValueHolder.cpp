/*
 * Looks up a calendar item by the holder's identifier and keeps it in the base holder, so later
 * fetches need no store access. Failure of any handled kind ends in an empty value and keeps
 * nothing, which lets the next fetch try again.
 */
#include "utilities/KPCalendarItemValueHolder.h"

#include "calendar/EventStore.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Log.h"
#include "services/KPEventStoreSupport.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPCalendarItemValueHolder, b.property<&KPCalendarItemValueHolder::calendarItem>("calendarItem");
                   b.conforms(KPSerializableProtocols::serializable))

Value KPCalendarItemValueHolder::fetchCalendarItem() const
{
    // The qualified call stays with the base class's value even where a subclass overrides it.
    Value kept = KPValueHolder::value();
    if (kept)
        return kept;
    String identifier = valueIDText();
    if (identifier.isEmpty())
        return {};
    try {
        RefPtr<EventStore> store = KPEventStoreSupport::eventStoreSupport()->eventStore();
        RefPtr<CalendarItem> item = store ? store->calendarItem(identifier) : nullptr;
        if (!item)
            return {};
        // Keeping the item is a change inside a const method, hence the cast. It must come before
        // the next line, which moves the item away.
        const_cast<KPCalendarItemValueHolder*>(this)->setValue(Value(item));
        return Value(std::move(item));
    } catch (const Exception& exception) {
        Log::exception(exception);
    } catch (const std::exception& exception) {
        Log::exception(exception);
    }
    return {};
}
