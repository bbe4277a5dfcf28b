#include "calendar/CalendarModule.h"

namespace Orvex {

// A document exists only where the module was loaded, so this finds it loaded.
void CalendarDocumentDeleter::operator()(CalendarDocument* document) const
{
    if (const CalendarModule* module = loadModule<CalendarModule>())
        module->release(document);
}

} // namespace Orvex
