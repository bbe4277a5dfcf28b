#pragma once

#include "runtime/Date.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "support/VirtualClock.h"

namespace DateTestSupport {

using OrvexTest::ScopedEnvironment;
using OrvexTest::utc;

// A fixed zone and locale: the formats and calendar fields below are checked against ICU's output for
// exactly these.
inline ScopedEnvironment berlinInEnglish()
{
    return ScopedEnvironment({ { "TZ", "Europe/Berlin" }, { "LANGUAGE", nullptr }, { "LC_ALL", "en_US.UTF-8" },
        { "LC_MESSAGES", nullptr }, { "LC_TIME", nullptr }, { "LANG", "en_US.UTF-8" } });
}

using FixedNow = OrvexTest::VirtualClock;

} // namespace DateTestSupport
