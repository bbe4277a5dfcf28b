/*
 * Holds the number reader and writer to the C library by running both over the same tables of
 * texts, formats and values, then pins the plain text of numbers and repeats key checks under a
 * locale with a decimal comma. The comparisons with strtod and snprintf need the C locale to be in
 * force, so the locale test puts back what it changed before it ends.
 */
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "runtime/NumberText.h"
#include "runtime/Value.h"
#include "serialization/JSONReader.h"
#include "serialization/JSONWriter.h"
#include "support/TestSupport.h"
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

// Covers overflow, underflow, hexadecimal, signs and prefixes that break off. For example "
// -2.25e3xyz" gives -2250 with 9 characters consumed, counting the two spaces, and "1e+" gives 1
// with only one consumed.
const char* const numberTexts[] = { "1.5", "  -2.25e3xyz", "+.5", "5.", "1e400", "-1e400", "1e-400", "4e-320", "0x1.8p3",
    "0x", "0xg", "-0", "inf", "-Infinity", "nan", "nan(12)", "abc", "", "+", "--1", "1e", "1e+", ".e1", "12,5",
    "\t\n42" };

// The edges are the two zeros, the smallest subnormal, the largest finite double and the
// non-finite values.
const double numberValues[] = { 0.0, -0.0, 1.0, -1.5, 0.1, 2.5, 1234567.891, 1e-5, 1e21, 6.02214076e23, 5e-324,
    1.7976931348623157e308, INFINITY, -INFINITY, NAN };

// The bar in "%-12.3e|" checks that literal text follows the padding of a left-aligned number.
const char* const formatSpecs[] = { "%f", "%.0f", "%#.0f", "%e", "%.3E", "%#.0e", "%g", "%G", "%.10g", "%#g", "%#.3g",
    "%.0g", "%a", "%.2a", "%A", "%+f", "% f", "%012.3f", "%-12.3e|", "%+010g", "%010a", "%12f", "%08.2f" };

} // namespace

TEST(NumberText, ReadsAsTheCLocaleStrtod)
{
    for (const char* text : numberTexts) {
        SCOPED_TRACE(text);
        char* end;
        double expected = std::strtod(text, &end);
        size_t consumed;
        double got = NumberText::parseDouble(text, &consumed);
        // Where nothing can be read, as in "abc", strtod leaves end at the start, so consumed must
        // be 0.
        EXPECT_EQ(consumed, static_cast<size_t>(end - text));
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(got));
        else
            EXPECT_EQ(got, expected);
        // 0.0 == -0.0 holds, so the comparison above would not notice a lost sign in "-0".
        EXPECT_EQ(std::signbit(got), std::signbit(expected));
        // float has its own limits: "4e-320" is a subnormal double but becomes zero as a float.
        float expectedFloat = std::strtof(text, nullptr);
        float gotFloat = NumberText::parseFloat(text);
        EXPECT_TRUE(gotFloat == expectedFloat || (std::isnan(gotFloat) && std::isnan(expectedFloat))) << gotFloat;
    }
}

TEST(NumberText, WritesAsTheCLocalePrintf)
{
    for (const char* spec : formatSpecs) {
        for (double value : numberValues) {
            // The longest text comes from %f with the largest double, which has 309 digits before
            // the point, so nothing is cut off.
            char expected[2048];
            std::snprintf(expected, sizeof expected, spec, value);
            SCOPED_TRACE(std::string(spec) + " -> " + expected);
            EXPECT_EQ(format(spec, { Value(value) }).utf8(), expected);
        }
    }
}

// A number shown as text is its plain decimal text: no exponent where the digits are as short without
// one, no fraction for a whole double, the shortest digits that read back.
TEST(NumberText, ANumbersTextIsItsPlainDecimalText)
{
    struct Case {
        Value number;
        const char* text;
    };
    // Whole doubles in this table stay plain up to 1e16 and take an exponent from 1e17. 1e15 + 2
    // must keep its last digit, and 0.1f must read "0.1", not the longer digits of its value
    // widened to double.
    const Case cases[] = {
        { Value(100000.0), "100000" },
        { Value(42.0), "42" },
        { Value(-42.0), "-42" },
        { Value(999999999999999.0), "999999999999999" },
        { Value(-123456789012345.0), "-123456789012345" },
        { Value(1e15), "1000000000000000" },
        { Value(1e15 + 2), "1000000000000002" },
        { Value(1e16), "10000000000000000" },
        { Value(1e17), "1e+17" },
        { Value(1e21), "1e+21" },
        { Value(6.02214076e23), "6.02214076e+23" },
        { Value(0.1), "0.1" },
        { Value(0.0001), "0.0001" },
        { Value(1.5e-7), "1.5e-07" },
        { Value(1234567.891), "1234567.891" },
        { Value(0.1 + 0.2), "0.30000000000000004" },
        { Value(0.0), "0" },
        { Value(-0.0), "-0" },
        { Value(5e-324), "5e-324" },
        { Value(INFINITY), "inf" },
        { Value(100000.0f), "100000" },
        { Value(0.1f), "0.1" },
        { Value(16777216.0f), "16777216" },
        { Value(int64_t(100000)), "100000" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(test.number.description().utf8(), test.text);
        // Float cases stop here: "0.1" read as a double is not the same value as 0.1f widened, so
        // the read-back check would not hold for them.
        if (test.number.type() == Value::Type::Double) {
            EXPECT_EQ(String::number(test.number.doubleValue()).utf8(), test.text);
            if (std::isfinite(test.number.doubleValue()))
                EXPECT_EQ(NumberText::parseDouble(test.text), test.number.doubleValue()) << "the text reads back";
        }
    }
}

// A screen that sets a locale with a decimal comma must not change how numbers are read, written or
// stored.
TEST(NumberText, TheProcessLocaleChangesNothing)
{
    OrvexTest::TemporaryDirectory locales;
    {
        std::ofstream definition(locales.path() / "comma");
        definition << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n";
    }
    // Categories left undefined only draw warnings.
    std::string command = "localedef -c -i " + (locales.path() / "comma").string() + " -f UTF-8 "
        + (locales.path() / "comma.UTF-8").string() + " >/dev/null 2>&1";
    // The presence of the output decides, not the exit status, since localedef can report warnings
    // through it. A negative result means the command could not be started.
    if (std::system(command.c_str()) < 0 || !std::filesystem::exists(locales.path() / "comma.UTF-8" / "LC_NUMERIC"))
        GTEST_SKIP() << "localedef cannot make a locale here (the locales package is missing)";
    const char* previousPath = std::getenv("LOCPATH");
    // Copied because setenv may invalidate the pointer that getenv returned.
    std::string savedPath = previousPath ? previousPath : "";
    setenv("LOCPATH", locales.path().c_str(), 1);
    // Also a copy, as the next setlocale call may overwrite the returned text.
    std::string previousLocale = std::setlocale(LC_NUMERIC, nullptr);
    bool switched = std::setlocale(LC_NUMERIC, "comma.UTF-8");
    if (switched) {
        // Without this the checks below could pass with no comma in force. Under this locale
        // strtod would stop at the point in "1.5" and give 1.
        EXPECT_EQ(std::strtod("1,5", nullptr), 1.5) << "the locale is in force";
        EXPECT_EQ(NumberText::parseDouble("1.5"), 1.5);
        EXPECT_EQ(Value("2.75").doubleValue(), 2.75);
        EXPECT_EQ(Value(0.1f).description(), String("0.1"));
        EXPECT_EQ(format("%.2f|%g|%e", { Value(3.14159), Value(0.5), Value(1250.0) }), String("3.14|0.5|1.250000e+03"));
        EXPECT_EQ(JSONReader::read("[1.5e-400, 2.5]").asArray()->at(1), Value(2.5));
        EXPECT_EQ(*JSONWriter::write(Array::create({ Value(0.25) })), "[0.25]");
    }
    std::setlocale(LC_NUMERIC, previousLocale.c_str());
    if (previousPath)
        setenv("LOCPATH", savedPath.c_str(), 1);
    else
        unsetenv("LOCPATH");
    // Asserted only after the restore, because a failed ASSERT leaves the function at once and
    // would carry the changed environment into later tests.
    ASSERT_TRUE(switched) << "the generated locale could not be set";
}
