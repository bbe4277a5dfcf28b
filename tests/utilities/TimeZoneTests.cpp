/*
 * Checks time zone lookup, the zone's runtime class and properties, and the choice of the current
 * zone. Lookups by name, abbreviation or offset give a null result when they fail, and zones are
 * then asked about fixed winter and summer dates. The property test pins the clock, because
 * properties take no date. The last test changes the TZ variable in nested scopes, one setting at
 * a time.
 */
#include "DateTestSupport.h"
#include "runtime/Value.h"
#include "support/TestSupport.h"
#include "time/TimeZone.h"
#include "utilities/KPDate.h"
#include "utilities/NSObjectCasting.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace DateTestSupport;

TEST(TimeZone, LookupByIdentifierAbbreviationAndOffset)
{
    EXPECT_FALSE(TimeZone::named("Mars/Olympus_Mons"));
    EXPECT_FALSE(TimeZone::named(""));
    EXPECT_FALSE(TimeZone::withAbbreviation("XYZ"));
    // An offset of 19 hours is out of range and is refused, not clamped.
    EXPECT_FALSE(TimeZone::withSecondsFromGMT(19 * 3600));

    // The abbreviation leads to a full regional zone, not a fixed offset, so the zone found
    // through "PST" reports "PDT" in July.
    auto losAngeles = TimeZone::withAbbreviation("PST");
    ASSERT_TRUE(losAngeles);
    EXPECT_EQ(losAngeles->name(), "America/Los_Angeles");
    EXPECT_EQ(losAngeles->abbreviationForDate(utc(2021, 1, 15)), "PST");
    EXPECT_EQ(losAngeles->abbreviationForDate(utc(2021, 7, 15)), "PDT");
    EXPECT_EQ(losAngeles->secondsFromGMTForDate(utc(2021, 7, 15)), -7 * 3600);
    EXPECT_TRUE(losAngeles->isDaylightSavingTimeForDate(utc(2021, 7, 15)));
    EXPECT_FALSE(losAngeles->isDaylightSavingTimeForDate(utc(2021, 1, 15)));
    EXPECT_EQ(TimeZone::named("Europe/Berlin")->abbreviationForDate(utc(2021, 1, 15)), "GMT+1");

    // 19800 seconds are five and a half hours. The name pads this to "+0530", while the
    // abbreviation writes "+5:30".
    auto india = TimeZone::withSecondsFromGMT(19800);
    ASSERT_TRUE(india);
    EXPECT_EQ(india->name(), "GMT+0530");
    EXPECT_EQ(india->secondsFromGMTForDate(utc(2021, 7, 15)), 19800);
    EXPECT_EQ(india->abbreviationForDate(utc(2021, 7, 15)), "GMT+5:30");
    EXPECT_EQ(TimeZone::withSecondsFromGMT(-3600)->name(), "GMT-0100");
    EXPECT_EQ(TimeZone::withSecondsFromGMT(0)->name(), "GMT");

    // Two separate lookups of one name must compare equal as values.
    EXPECT_TRUE(Value(TimeZone::named("Asia/Tokyo")).isEqual(Value(TimeZone::named("Asia/Tokyo"))));
    EXPECT_FALSE(Value(TimeZone::named("Asia/Tokyo")).isEqual(Value(TimeZone::named("Asia/Seoul"))));
}

TEST(TimeZone, RuntimeClassAndProperties)
{
    // Fixes the present in July; with a winter date the abbreviation, offset and daylight values
    // expected below would differ.
    FixedNow now(utc(2021, 7, 15));
    const ClassInfo* info = ClassInfo::named("NSTimeZone");
    ASSERT_TRUE(info);
    EXPECT_EQ(info, &TimeZone::staticClass());
    EXPECT_EQ(info->make()->description().substring(0, 3), "GMT");

    Value zone(TimeZone::named("America/New_York"));
    EXPECT_TRUE(zone.isKindOf(*info));
    EXPECT_EQ(zone.className(), "NSTimeZone");
    EXPECT_EQ(zone.valueForKey("name"), Value("America/New_York"));
    EXPECT_EQ(zone.valueForKey("abbreviation"), Value("EDT"));
    EXPECT_EQ(zone.valueForKey("secondsFromGMT"), Value(int64_t(-4 * 3600)));
    EXPECT_EQ(zone.valueForKey("daylightSavingTime"), Value(true));
    EXPECT_EQ(zone.valueForKey("gmtName"), Value("GMT-4"));
    EXPECT_EQ(zone.description(), "America/New_York (EDT) offset -14400 (Daylight)");

    // The kind casts find the zone and date types by their runtime names.
    EXPECT_EQ(NSObjectCasting::asTimeZone(zone), zone);
    // The cast only checks the kind of the value. It does not look up a zone from its name.
    EXPECT_FALSE(NSObjectCasting::asTimeZone(Value("America/New_York")));
    Value date(make<KPDate>(5.0));
    EXPECT_EQ(NSObjectCasting::asDate(date), date);
    EXPECT_EQ(zone.valueForKeyPath("asTimeZone.gmtName"), Value("GMT-4"));
}

TEST(TimeZone, CurrentFollowsTheEnvironment)
{
    {
        ScopedEnvironment environment({ { "TZ", "Asia/Tokyo" } });
        EXPECT_EQ(TimeZone::current()->name(), "Asia/Tokyo");
    }
    {
        // The leading colon that POSIX allows in TZ is not part of the name.
        ScopedEnvironment environment({ { "TZ", ":America/Chicago" } });
        EXPECT_EQ(TimeZone::current()->name(), "America/Chicago");
    }
    {
        // From a path, only the part that names the zone counts; the "right/" directory is dropped
        // too.
        ScopedEnvironment environment({ { "TZ", "/usr/share/zoneinfo/right/Europe/Paris" } });
        EXPECT_EQ(TimeZone::current()->name(), "Europe/Paris");
    }
    {
        // Without $TZ the system's own setting counts; whatever it is, it is a known zone.
        ScopedEnvironment environment({ { "TZ", nullptr } });
        EXPECT_TRUE(TimeZone::named(TimeZone::current()->name()) || TimeZone::current()->name().startsWith("GMT"));
    }
}
