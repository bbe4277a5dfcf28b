#pragma once

#include "runtime/String.h"
#include "time/TimeZone.h"

// Additions to time-zone values; "gmtName" is also reached by name on them ("$(zone.gmtName)").
namespace NSTimeZoneExtended {

// "GMT" and the zone's present offset: whole hours as "GMT+2", "GMT-5", "GMT+0"; other offsets with
// their minutes, as "GMT+5:30" or "GMT-0:30".
Orvex::String gmtName(const Orvex::TimeZone&);

} // namespace NSTimeZoneExtended
