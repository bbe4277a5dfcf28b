/*
 * Pins the results of the number helpers: printf-style formatting of a Value, clock-style time
 * intervals, whole units and rounding, and bit mask arithmetic. Larger sets of inputs stand in
 * tables run by one loop, which streams the format or input into the failure message so that a
 * failing row can be found. The property test asks for the same results by key name through
 * valueForKey, so a change to a helper can fail in both places. Expected texts are compared
 * exactly, so padding, signs and digit counts are part of the contract.
 */
#include "runtime/Format.h"
#include "support/TestSupport.h"
#include "utilities/BitMask.h"
#include "utilities/NSNumberExtended.h"
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace Orvex;

// The conversion decides how the number is read, whatever type the Value holds: 3.7 with %d is cut
// to 3, and the integer 5 with %.2f becomes 5.00.
TEST(NumberFormat, ConversionLetterChoosesTheKind)
{
    // The narrowed rows keep only the low bits: 5000000000 - 4294967296 = 705032704 for 32 bits,
    // 70000 - 65536 = 4464 for 16 and 300 - 256 = 44 for 8.
    struct Case {
        Value number;
        const char* format;
        const char* expected;
    } cases[] = {
        { 3.7, "%d", "3" },
        { int32_t(255), "%x", "ff" },
        { int32_t(255), "%X", "FF" },
        { int32_t(255), "%#x", "0xff" },
        { int32_t(8), "%o", "10" },
        { int32_t(-7), "%i", "-7" },
        // Doubles stay doubles: no detour through a 32-bit float.
        { 0.1, "%.10f", "0.1000000000" },
        { 0.1, "%.17g", "0.10000000000000001" },
        // Letters of the literal text do not choose the kind.
        { 3.14159, "Total %.2f", "Total 3.14" },
        { int32_t(5), "Done: %d dogs", "Done: 5 dogs" },
        { int32_t(5), "%.2f", "5.00" },
        { true, "%f", "1.000000" },
        { 2.5f, "%d", "2" },
        { 12345.678, "%e", "1.234568e+04" },
        { 0.0001, "%g", "0.0001" },
        { 255.0, "%a", "0x1.fep+7" },
        { int32_t(5), "%5d|", "    5|" },
        { int32_t(5), "%-5d|", "5    |" },
        { 3.14159, "%08.3f", "0003.142" },
        { int32_t(5), "%+d", "+5" },
        { int32_t(5), "% d", " 5" },
        { int32_t(1234567), "%'d", "1234567" },
        { int32_t(5), "%d items, 100%%", "5 items, 100%" },
        { int32_t(5), "%%%d%%", "%5%" },
        { int32_t(5), "\xE2\x82\xAC%d\xE2\x82\xAC",
            "\xE2\x82\xAC"
            "5\xE2\x82\xAC" },
        // Without a length modifier an integer shows its low 32 bits; h and hh fewer; l, ll, q, z, j all 64.
        { int64_t(5000000000), "%d", "705032704" },
        { int64_t(5000000000), "%ld", "5000000000" },
        { int64_t(5000000000), "%lld", "5000000000" },
        { int64_t(5000000000), "%qd", "5000000000" },
        { int64_t(5000000000), "%zu", "5000000000" },
        { int64_t(5000000000), "%D", "5000000000" },
        { int64_t(5000000000), "%U", "5000000000" },
        { int32_t(-1), "%u", "4294967295" },
        { int32_t(300), "%hhd", "44" },
        { int32_t(70000), "%hd", "4464" },
        { 1e300, "%d", "-1" }, // saturates to the largest 64-bit value; its low 32 bits read as -1
        { std::numeric_limits<double>::quiet_NaN(), "%d", "0" },
        { std::numeric_limits<double>::infinity(), "%f", "inf" },
        { Value("42.5"), "%.1f", "42.5" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSNumberExtended::descriptionWithFormat(c.number, c.format).utf8(), c.expected) << c.format;
}

// There is just one number to hand over, so a format that wants a pointer, a width argument or a
// second value has nothing valid to read. Such formats, and incomplete ones, fall back to the
// number's plain text.
TEST(NumberFormat, AnythingButOneNumericConversionGivesThePlainText)
{
    const char* formats[] = { "", "no conversion", "100%%", "%@", "%s", "%c", "%p", "%n", "%*d", "%.*f", "%1$d",
        "%d %d", "%f and %d", "%", "abc%", "%5%", "%lllld", "%hhhd", "%Lq", "%-", "%.", "%5.3", "%k" };
    // Both a fractional and an integer number are tried, since the fallback must neither cut 3.5
    // to 3 nor print 7 with decimals.
    for (const char* format : formats) {
        EXPECT_EQ(NSNumberExtended::descriptionWithFormat(3.5, format).utf8(), "3.5") << format;
        EXPECT_EQ(NSNumberExtended::descriptionWithFormat(int32_t(7), format).utf8(), "7") << format;
    }
    // The plain text keeps the number's kind: a float prints with a float's digits.
    EXPECT_EQ(NSNumberExtended::descriptionWithFormat(0.1f, "%@").utf8(), "0.1");
    EXPECT_EQ(NSNumberExtended::descriptionWithFormat(true, "").utf8(), "1");
}

TEST(NumberFormat, HostileFormatsStayBounded)
{
    // Declared before the first call, so that the check for an empty log at the end covers the
    // whole test.
    OrvexTest::LogCapture log;
    // Widths and precisions are capped at 4096 and 1024.
    EXPECT_EQ(NSNumberExtended::descriptionWithFormat(int32_t(1), "%999999999999999999d").length(), 4096u);
    // One digit, the point and the capped 1024 decimals make 1026.
    EXPECT_EQ(NSNumberExtended::descriptionWithFormat(1.0, "%.99999999999f").length(), 1026u);
    // The number itself needs 309 + 1 + 1024 = 1334 characters, so the capped width of 4096
    // decides the length.
    EXPECT_EQ(NSNumberExtended::descriptionWithFormat(1e308, "%99999.99999f").length(), 4096u);
    // Longer than the stack buffer: 309 integer digits, the point and 1024 decimals.
    String huge = NSNumberExtended::descriptionWithFormat(-1e308, "%.1024f");
    // The minus sign adds one more: 1 + 309 + 1 + 1024 = 1335.
    EXPECT_EQ(huge.length(), 1335u);
    // The C library's own output is the reference; 2000 bytes hold the 1335 characters and the
    // terminator.
    std::vector<char> expected(2000);
    std::snprintf(expected.data(), expected.size(), "%.1024f", -1e308);
    EXPECT_EQ(huge.utf8(), expected.data());

    // Many conversions are refused at the second one.
    std::string many;
    for (int i = 0; i < 100000; ++i)
        many += "%d";
    EXPECT_EQ(NSNumberExtended::descriptionWithFormat(int32_t(9), String(many)).utf8(), "9");

    // A megabyte of literal text around one conversion is copied through.
    std::string big(1 << 20, 'x');
    big += "%.2f";
    // An even count matters: 1000 signs are 500 escaped pairs and print 500 signs, while a
    // leftover single sign would make the format fall back to plain text.
    big += std::string(1000, '%');
    String formatted = NSNumberExtended::descriptionWithFormat(2.0, String(big));
    EXPECT_EQ(formatted.length(), (1u << 20) + 4 + 500);
    EXPECT_TRUE(formatted.view().substr(1 << 20, 5) == u"2.00%");
    EXPECT_TRUE(log.lines().empty());
}

// The sign is dropped and seconds are rounded before minutes are: 29.5 becomes 30 seconds, which
// then rounds up to 00:01 in the short form. Huge input saturates at the 32-bit limits: 2147483647
// seconds are 596523 hours, 14 minutes and 7 seconds, and the negative limit is one second longer.
TEST(NumberFormat, TimeIntervals)
{
    struct Case {
        double seconds;
        const char* full;
        const char* short_;
    } cases[] = {
        { 3725, "01:02:05", "01:02" },
        { 3570, "00:59:30", "01:00" },
        { 3569, "00:59:29", "00:59" },
        { -90, "00:01:30", "00:02" },
        { 360000, "100:00:00", "100:00" },
        { 29.5, "00:00:30", "00:01" },
        { -0.5, "00:00:01", "00:00" },
        { 0.4, "00:00:00", "00:00" },
        { std::numeric_limits<double>::quiet_NaN(), "00:00:00", "00:00" },
        { 1e20, "596523:14:07", "596523:14" },
        { -1e20, "596523:14:08", "596523:14" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NSNumberExtended::formatTimeInterval(c.seconds, false).utf8(), c.full) << c.seconds;
        EXPECT_EQ(NSNumberExtended::formatTimeInterval(c.seconds, true).utf8(), c.short_) << c.seconds;
    }
}

TEST(NumberFormat, WholeUnitsAndRounding)
{
    // Whole units are cut toward zero: one second short of two days is 1, and -5400 seconds, or
    // -1.5 hours, give -1 where rounding down would give -2.
    EXPECT_EQ(NSNumberExtended::days(2 * 86400 - 1), 1);
    EXPECT_EQ(NSNumberExtended::days(-86400.9), -1);
    EXPECT_EQ(NSNumberExtended::hours(-5400), -1);
    EXPECT_EQ(NSNumberExtended::minutes(119.9), 1);
    // Halves round away from zero, on both sides of it.
    EXPECT_EQ(NSNumberExtended::roundedValue(2.5), 3);
    EXPECT_EQ(NSNumberExtended::roundedValue(-2.5), -3);
    EXPECT_EQ(NSNumberExtended::roundedValue(2.4f), 2);
    // This is 2^53 + 1, which a double cannot hold, so the row passes only while 64-bit integers
    // are not rounded by way of a double.
    EXPECT_EQ(NSNumberExtended::roundedValue(int64_t(9007199254740993)), 9007199254740993);
    EXPECT_EQ(NSNumberExtended::roundedValue(1e300), INT64_MAX);
    EXPECT_EQ(NSNumberExtended::roundedValue(std::nan("")), 0);
    EXPECT_EQ(NSNumberExtended::absoluteValue(int32_t(-4)), 4.0);
    EXPECT_EQ(NSNumberExtended::absoluteValue(-0.25), 0.25);
}

TEST(NumberFormat, ExpressionsReachTheNumberProperties)
{
    Value seconds(3725.4);
    EXPECT_EQ(seconds.valueForKey("formattedTimeInterval").string().utf8(), "01:02:05");
    EXPECT_EQ(seconds.valueForKey("shortFormattedTimeInterval").string().utf8(), "01:02");
    EXPECT_EQ(seconds.valueForKey("hours").longLongValue(), 1);
    // Minutes are the total, not the part left over after the hours: 3725.4 / 60 is 62 when cut.
    EXPECT_EQ(seconds.valueForKey("minutes").longLongValue(), 62);
    EXPECT_EQ(seconds.valueForKey("days").longLongValue(), 0);
    // The type letter is checked as well as the value: a rounded double turns into a 64-bit
    // integer, and the absolute value of an integer turns into a double.
    EXPECT_EQ(Value(-2.5).valueForKey("roundedValue").objCType(), 'q');
    EXPECT_EQ(Value(-2.5).valueForKey("roundedValue").longLongValue(), -3);
    EXPECT_EQ(Value(int32_t(-3)).valueForKey("absoluteValue").objCType(), 'd');
    EXPECT_EQ(Value(int32_t(-3)).valueForKey("absoluteValue").doubleValue(), 3.0);
    EXPECT_EQ(Value(true).valueForKey("hours").longLongValue(), 0);
}

TEST(BitMask, Functions)
{
    // The second argument is a mask, not a bit number, and checkBit wants all of its bits: 5 & 6
    // is 4, which is not 6, so that check fails. An empty mask therefore passes for any value.
    EXPECT_TRUE(checkBit(5, 4));
    EXPECT_FALSE(checkBit(5, 6));
    EXPECT_TRUE(checkBit(5, 0));
    EXPECT_TRUE(checkBit(0, 0));
    EXPECT_EQ(setBit(5, 2), 7u);
    EXPECT_EQ(clearBit(7, 6), 1u);
    // The last argument says whether the mask's bits end up set or cleared; nothing is flipped
    // relative to its old state. The top bit checks that the arithmetic stays unsigned.
    EXPECT_EQ(toggleBit(1, 0x80000000u, true), 0x80000001u);
    EXPECT_EQ(toggleBit(0x80000001u, 0x80000000u, false), 1u);
}
