/*
 * Pins how text is turned into other things: integers, arithmetic results, dates, JSON values,
 * URLs and domains, encoded files, task outlines, HTML, data holders and file names. A recurring
 * rule is that input which cannot be converted gives nil, a null String or false instead of a
 * partial result. Null and empty strings are often tested separately because they can have
 * different answers. Tests that touch the disk work under a temporary directory, and the date
 * tests pass their own clock, locale and zone where exact times matter.
 */
#include "fs/Paths.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "text/DateDetector.h"
#include "text/FileNameSanitizer.h"
#include "text/MathExpression.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/NSStringDataValueHolder.h"
#include "utilities/NSStringDownloads.h"
#include "utilities/NSStringExtended.h"
#include "utilities/NSStringMarkdown.h"
#include "utilities/NSStringTaskPaper.h"
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace Orvex;
namespace S = NSStringExtended;

// Only the spelling that the integer itself would print is taken, so "+12", "012" and "-0" are
// refused although they denote integers. Both 32-bit limits are accepted and the next number
// beyond each is nil, not a wrapped or clamped value.
TEST(StringConversions, ParseIntAcceptsOnlyTheExactDecimalForm)
{
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    } cases[] = {
        { "12", 12 },
        { "-12", -12 },
        { "+12", std::nullopt },
        { "012", std::nullopt },
        { "1e3", std::nullopt },
        { "2147483647", 2147483647 },
        { "2147483648", std::nullopt },
        { "-2147483648", INT32_MIN },
        { "-2147483649", std::nullopt },
        { " 5", std::nullopt },
        { "5.0", std::nullopt },
        { "-0", std::nullopt },
        { "", std::nullopt },
        { "0", 0 },
        { "99999999999999999999999", std::nullopt },
        { "12abc", std::nullopt },
    };
    for (const auto& c : cases) {
        Value value = S::parseInt(c.text);
        if (!c.value) {
            EXPECT_TRUE(value.isNil()) << c.text;
            continue;
        }
        // The type is asserted first because a wider integer or a double could also answer
        // intValue with the right number.
        ASSERT_EQ(value.type(), Value::Type::Int32) << c.text;
        EXPECT_EQ(value.intValue(), *c.value) << c.text;
    }
    // A null String is a separate case from the empty text in the table.
    EXPECT_TRUE(S::parseInt(String()).isNil());
}

// The rows fix precedence as well as results. Powers group from the right, so 2^3^2 is 2^9 = 512,
// and bind tighter than a leading minus, so -2^2 is -4. A number or a closing bracket directly
// before a bracket multiplies, as does a number before a constant: 3(4+5) is 27.
TEST(StringConversions, EvaluateArithmetic)
{
    struct Case {
        const char* expression;
        double value;
    } cases[] = {
        { "1+2*3", 7 },
        { "(1+2)*3", 9 },
        { "2^3^2", 512 },
        { "-2^2", -4 },
        { "2**3", 8 },
        { "2^-1", 0.5 },
        { "10 % 4", 2 },
        { "5!", 120 },
        { "sqrt(16) + abs(-2)", 6 },
        { "max(1, 5, 3)", 5 },
        { "min(4,2)", 2 },
        { "2pi", 2 * M_PI },
        { "1e3", 1000 },
        { "1.5E-1", 0.15 },
        { "0x1F", 31 },
        { "3(4+5)", 27 },
        { "(1+2)(3+4)", 21 },
        { "avg(1,2,3)", 2 },
        { "  7  ", 7 },
        { ".5", 0.5 },
        { "log(1000)", 3 },
        { "ln(e)", 1 },
        { "2 \u00D7 3 \u00F7 4", 1.5 },
        { "floor(2.7)+ceil(0.2)", 3 },
        { "mod(7,3)", 1 },
        { "PI", M_PI },
    };
    for (const auto& c : cases) {
        Value value = S::evaluate(c.expression);
        ASSERT_TRUE(value.isNumber()) << c.expression;
        // The tolerance is there because results such as ln(e) and 0.15 need not be exact in
        // binary.
        EXPECT_NEAR(value.doubleValue(), c.value, 1e-9) << c.expression;
    }
    // Division by zero follows floating-point rules and gives a number, infinity, not nil.
    EXPECT_TRUE(std::isinf(S::evaluate("1/0").doubleValue()));
}

TEST(StringConversions, EvaluateRefusesEverythingElseAndLogsWhy)
{
    // Implied multiplication has limits: "1 2" is refused although "2pi" and "(1+2)(3+4)" are
    // accepted. Wrong argument counts, as in "pow(2)", are errors too and not filled with
    // defaults.
    const char* bad[] = { "", "1+", "(1", "1)", "foo(2)", "$x+1", "x", "system(\"ls\")", "1 2", "sqrt()", "sqrt(1,2)",
        "2 +* 3", "0x", "1..2", "abs(-1", "pow(2)" };
    for (const char* expression : bad) {
        // A new capture for each expression keeps the count to the one line this refusal logs.
        OrvexTest::LogCapture log;
        EXPECT_TRUE(S::evaluate(expression).isNil()) << expression;
        EXPECT_EQ(log.lines().size(), 1u) << expression;
    }
    // Deep nesting and long chains end with an error, not a crashed stack.
    std::string deep(100000, '(');
    deep += "1";
    EXPECT_FALSE(MathExpression::evaluate(String(deep).view()).value);
    // Leading minus signs can nest as deeply as brackets without needing any closing partner, so
    // they get their own check.
    std::string minuses(100000, '-');
    minuses += "1";
    EXPECT_FALSE(MathExpression::evaluate(String(minuses).view()).value);
    // Additions stand side by side instead of nesting, so this chain must be computed despite its
    // length: 1 plus 100000 ones is 100001.
    std::string chain = "1";
    for (int i = 0; i < 100000; ++i)
        chain += "+1";
    auto result = MathExpression::evaluate(String(chain).view());
    ASSERT_TRUE(result.value);
    EXPECT_EQ(*result.value, 100001);
    // The missing value alone would not tell why $a was refused, so the message is checked for its
    // reason.
    EXPECT_NE(MathExpression::evaluate(u"2 + $a").error.find("Variables"), -1);
}

TEST(StringConversions, DatesFoundInFreeText)
{
    // Locale, zone and current time are all fixed here; otherwise "tomorrow", "12/25/2020" and
    // plain clock times would depend on the host and the day of the run.
    DateDetector::Options options;
    options.locale = "en_US";
    options.timeZone = "Europe/Berlin";
    options.now = Date::fromUnixTime(1718006400); // Monday 2024-06-10 10:00 in Berlin
    // A date without a time means noon in the given zone: 2021-03-05 is 12:00 in Berlin, or 11:00
    // UTC, which is 1614942000. A time without a date falls on the current day, and a missing year
    // comes from the current date. The range covers the "at" that joins date and time but not the
    // "on" before them, and the earliest match in the text wins.
    struct Case {
        const char16_t* text;
        size_t location;
        size_t length;
        double unixTime;
    } cases[] = {
        { u"Meet on March 5, 2021 at 3:30 PM please", 8, 24, 1614954600 },
        { u"due 2021-03-05.", 4, 10, 1614942000 },
        { u"stamp 2021-03-05T10:00:00Z end", 6, 20, 1614938400 },
        { u"Tomorrow at 5pm", 0, 15, 1718118000 },
        { u"call me at 17:45", 11, 5, 1718034300 },
        { u"on 12/25/2020", 3, 10, 1608894000 },
        { u"born 5 March", 5, 7, 1709636400 },
        { u"yesterday", 0, 9, 1717927200 },
        { u"today and 2021-03-05", 0, 5, 1718013600 },
    };
    for (const auto& c : cases) {
        auto match = DateDetector::firstMatch(c.text, options);
        // Asserted, since the lines below dereference the match.
        ASSERT_TRUE(match) << String(c.text).utf8();
        EXPECT_EQ(match->location, c.location) << String(c.text).utf8();
        EXPECT_EQ(match->length, c.length) << String(c.text).utf8();
        EXPECT_DOUBLE_EQ(match->date.timeIntervalSince1970(), c.unixTime) << String(c.text).utf8();
    }
    // Near misses: a version number, a clock time with a digit too many, and a word that merely
    // begins with a month name.
    for (const char16_t* none : { u"", u"no date here", u"version 1.2.3 has 42 items", u"12:345", u"Marchand" })
        EXPECT_FALSE(DateDetector::firstMatch(none, options)) << String(none).utf8();

    // The text utility uses the same detector with the host's locale and zone.
    EXPECT_TRUE(S::asDate("2021-03-05T10:00:00Z").isDate());
    // The trailing Z states the zone, so the expected time holds on any host.
    EXPECT_EQ(S::asDate("2021-03-05T10:00:00Z").date().timeIntervalSince1970(), 1614938400);
    EXPECT_TRUE(S::asDate("nothing").isNil());
}

TEST(StringConversions, JSONTextsBecomeValues)
{
    Value value = S::asJSON("{\"b\": [1, 2.5, \"x\"], \"a\": {\"n\": null}}");
    ASSERT_TRUE(value.asDictionary());
    auto* dictionary = value.asDictionary();
    // Keys keep the order of the text; sorted keys would put "a" first.
    EXPECT_EQ(dictionary->allKeys()->first(), Value("b"));
    ASSERT_TRUE(dictionary->get(String("b")).asArray());
    EXPECT_EQ(dictionary->get(String("b")).asArray()->at(1), Value(2.5));
    // Arrays nested in the result can be changed by the caller.
    EXPECT_TRUE(dictionary->get(String("b")).asArray()->isMutable());
    // The whole text must be one JSON value, so the extra "x" after "[1]" spoils an otherwise
    // valid array.
    for (const char* bad : { "", "[1", "{\"a\":}", "not json", "[1] x" })
        EXPECT_TRUE(S::asJSON(bad).isNil()) << bad;
    // A record naming a class that is not a stored kind is not made from outside text.
    Value record = S::asJSON("{\"$class$\": \"NSURL\", \"absoluteString\": \"file:///etc/passwd\"}");
    EXPECT_FALSE(record.as<URL>());
    EXPECT_EQ(Value("[\"a\"]").valueForKey("asJSON").asArray()->first(), Value("a"));
}

TEST(StringConversions, RegistrableDomains)
{
    struct Case {
        const char* host;
        const char* domain;
    } cases[] = {
        { "a.b.c.d", "c.d" },
        { "b.c", "b.c" },
        { "localhost", "localhost" },
        { "www.example.com", "example.com" },
        { "WWW.Example.COM", "Example.COM" },
        { "www.example.co.uk", "example.co.uk" },
        { "deep.sub.example.co.uk", "example.co.uk" },
        { "co.uk", "co.uk" },
        { "192.168.1.10", "192.168.1.10" },
        { "::1", "::1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(S::domain(c.host), String(c.domain)) << c.host;
    EXPECT_TRUE(S::domain(String()).isNull());

    // User, port, path, query and fragment are all left out of the host; the next check shows that
    // IPv6 brackets go as well.
    EXPECT_EQ(S::host("https://user@www.example.com:8080/path?q#f"), String("www.example.com"));
    EXPECT_EQ(S::host("http://[::1]:80/"), String("::1"));
    EXPECT_TRUE(S::host("not a url").isNull());
    // A valid address without a host part gives null just as plain text does.
    EXPECT_TRUE(S::host("mailto:someone@example.com").isNull());

    Value url = S::asURL("https://example.com/a?b=c#d");
    ASSERT_TRUE(url.as<URL>());
    EXPECT_EQ(url.as<URL>()->absoluteString(), String("https://example.com/a?b=c#d"));
    EXPECT_TRUE(S::asURL("not a url").isNil());
    EXPECT_TRUE(S::asURL("").isNil());
    // Combines both steps: the host news.example.co.uk is taken from the URL and then reduced to
    // its registrable domain.
    EXPECT_EQ(S::domainForText("https://news.example.co.uk/x"), String("example.co.uk"));
    EXPECT_TRUE(S::domainForText("nothing").isNull());
}

TEST(StringConversions, AppendToFileCreatesAndAppends)
{
    OrvexTest::TemporaryDirectory folder;
    String path((folder.path() / "log.txt").string());
    // Reads in binary mode, so the comparisons see the exact bytes written, without line-end
    // translation.
    auto contents = [&](const String& file) {
        std::ifstream in(file.utf8(), std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        return buffer.str();
    };
    // The last argument selects the encoding. With 4 the accented letter becomes the two bytes C3
    // A9; with 5, further down, it becomes the single byte E9.
    EXPECT_TRUE(S::appendToFile(String(u"caf\u00E9\n"), path, 4));
    EXPECT_TRUE(S::appendToFile("more", path, 4));
    EXPECT_EQ(contents(path), "caf\xC3\xA9\nmore");

    String latin((folder.path() / "latin.txt").string());
    EXPECT_TRUE(S::appendToFile(String(u"\u00E9"), latin, 5));
    EXPECT_EQ(contents(latin), "\xE9");
    // Text the encoding cannot hold writes nothing and answers NO.
    EXPECT_FALSE(S::appendToFile(String(u"\u20AC"), latin, 1));
    EXPECT_FALSE(S::appendToFile(String(u"\u20AC"), latin, 999));
    // The earlier byte is still alone in the file, so the refused calls neither truncated it nor
    // added a substitute character.
    EXPECT_EQ(contents(latin), "\xE9");

    // UTF-16 with a byte-order mark: the mark starts the file only.
    String wide((folder.path() / "wide.txt").string());
    EXPECT_TRUE(S::appendToFile("a", wide, 10));
    EXPECT_TRUE(S::appendToFile("b", wide, 10));
    // The length 6 is given because the text contains zero bytes, which would end it early. The
    // literal is split after FE because the following "a" is a hex digit and would be read as part
    // of the escape.
    EXPECT_EQ(contents(wide),
        std::string("\xFF\xFE"
                    "a\0b\0",
            6));

    // A missing parent folder is not created, and a path that is itself a folder is refused.
    EXPECT_FALSE(S::appendToFile("x", String((folder.path() / "missing" / "f.txt").string()), 4));
    EXPECT_FALSE(S::appendToFile("x", String(folder.path().string()), 4));
}

TEST(StringConversions, TaskPaperOutline)
{
    // The first task comes before any project line, so it goes into a project of its own at the
    // front. The second "Work:" adds to the first one instead of starting another, which leaves
    // three projects: untitled, Work and Home.
    auto projects = NSStringTaskPaper::parseTaskPaper("- a @due(1)\nWork:\n- b @x\nWork:\n- c\nHome:\n");
    ASSERT_TRUE(projects);
    ASSERT_EQ(projects->count(), 3u);
    auto untitled = projects->at(0).asDictionary();
    // The key is absent, not empty, which is how callers can tell this project from a named one.
    EXPECT_FALSE(untitled->contains(String("title")));
    auto untitledTasks = untitled->get(String("tasks")).asArray();
    ASSERT_EQ(untitledTasks->count(), 1u);
    EXPECT_EQ(untitledTasks->first().asDictionary()->get(String("title")), Value("a"));
    EXPECT_EQ(untitledTasks->first().asDictionary()->get(String("due")), Value("1"));
    // The title is stored after the tags, so it is the last entry; this order also matters for a
    // tag that is itself named "title".
    EXPECT_EQ(untitledTasks->first().asDictionary()->entries().back().first, Value("title"));

    auto work = projects->at(1).asDictionary();
    EXPECT_EQ(work->get(String("title")), Value("Work"));
    auto workTasks = work->get(String("tasks")).asArray();
    ASSERT_EQ(workTasks->count(), 2u);
    // A tag without brackets is kept with an empty text as its value, so it can be told from a
    // missing tag.
    EXPECT_EQ(workTasks->at(0).asDictionary()->get(String("x")), Value(""));
    EXPECT_EQ(workTasks->at(1).asDictionary()->get(String("title")), Value("c"));
    EXPECT_EQ(projects->at(2).asDictionary()->get(String("title")), Value("Home"));
    // A project without tasks still has an array, so callers can count or loop without checking
    // for nil.
    EXPECT_EQ(projects->at(2).asDictionary()->get(String("tasks")).asArray()->count(), 0u);

    // Tag names keep their space before "("; a tag named "title" loses to the task's title; notes are skipped.
    auto tagged = NSStringTaskPaper::parseTaskPaper("P:\n\tnote line\n  - do it @due (today) @title(x) @p(1) @p(2)\n");
    auto task = tagged->at(0).asDictionary()->get(String("tasks")).asArray()->first().asDictionary();
    EXPECT_EQ(task->get(String("due ")), Value("today"));
    EXPECT_EQ(task->get(String("title")), Value("do it"));
    // When a tag is repeated, the last value stays: 2 replaces 1.
    EXPECT_EQ(task->get(String("p")), Value("2"));
    EXPECT_EQ(NSStringTaskPaper::parseTaskPaper("")->count(), 0u);
}

TEST(StringConversions, MarkdownToHTML)
{
    String error;
    EXPECT_EQ(NSStringMarkdown::taggedStringWithMarkdown("", &error), String(""));
    EXPECT_EQ(NSStringMarkdown::taggedStringWithMarkdown("# Title\n\nSome *text*.", &error),
        String("<h1>Title</h1>\n<p>Some <em>text</em>.</p>\n"));
    // Both ways to smuggle script into the page are covered: raw HTML in the text and a link with
    // a script scheme. The checks look only for the absence of these texts and leave the rest of
    // the output open.
    String unsafe
        = NSStringMarkdown::taggedStringWithMarkdown("<script>alert(1)</script>\n\n[x](javascript:alert(1))", &error);
    EXPECT_FALSE(unsafe.contains("<script>"));
    EXPECT_FALSE(unsafe.contains("javascript:"));
    // Null input is an error and fills the message, whereas the empty text at the top is valid and
    // gives an empty result.
    EXPECT_TRUE(NSStringMarkdown::taggedStringWithMarkdown(String(), &error).isNull());
    EXPECT_FALSE(error.isEmpty());
}

TEST(StringConversions, DataHoldersOfText)
{
    auto holder = NSStringDataValueHolder::asData(String(u"h\u00E9")).asRef<KPDataValueHolder>();
    ASSERT_TRUE(holder);
    // A holder made from text carries the bytes but no type identifier.
    EXPECT_TRUE(holder->uti().isNull());
    ASSERT_TRUE(holder->data());
    EXPECT_EQ(holder->data()->asStringView(), "h\xC3\xA9");
    auto decoded = NSStringDataValueHolder::base64DecodedData("AAEC/w==").asRef<KPDataValueHolder>();
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->uti().isNull());
    // The last byte, 255, cannot occur in UTF-8, so this passes only if the decoded bytes are kept
    // as data and not turned into text.
    EXPECT_EQ(decoded->data()->vector(), (std::vector<uint8_t> { 0, 1, 2, 255 }));
    // One Base64 character holds 6 bits, too few for a byte.
    EXPECT_TRUE(NSStringDataValueHolder::base64DecodedData("A").isNil());
}

TEST(StringConversions, RemoteFolderInsideDownloadsOnly)
{
    OrvexTest::TemporaryDirectory root;
    // Set before documentsFolder is asked for its path; the startsWith check below confirms that
    // the paths really lie under the temporary root.
    OrvexTest::ScopedEnvironment environment("ORVEX_HOME", root.path().c_str());
    String downloads = Paths::join(Paths::documentsFolder(), "Downloads");
    EXPECT_TRUE(downloads.startsWith(String(root.path().string())));
    // The path is returned relative to Downloads, with "/" for a file directly inside. The
    // "Downloads2" row shares the leading text but is a different folder, so a plain prefix
    // comparison would wrongly accept it.
    struct Case {
        String path;
        const char* folder; // nullptr: nil
    } cases[] = {
        { downloads + String("/a/b/file.txt"), "/a/b" },
        { downloads + String("/file.txt"), "/" },
        { downloads + String("2/x/file.txt"), nullptr },
        { "/elsewhere/file.txt", nullptr },
        { String(), nullptr },
    };
    for (const auto& c : cases) {
        String folder = NSStringDownloads::remoteFolder(c.path);
        if (c.folder)
            EXPECT_EQ(folder, String(c.folder)) << c.path.utf8();
        else
            EXPECT_TRUE(folder.isNull()) << c.path.utf8();
    }
}

TEST(StringConversions, FileNamesFromOutsideData)
{
    // Separators become dashes, so the result is always a single path component, while control
    // characters are removed without a substitute. Names that are blank or only "." or ".." would
    // not name a usable file and become "Untitled"; dots next to other text are kept.
    struct Case {
        const char16_t* name;
        const char16_t* safe;
    } cases[] = {
        { u"Jane Doe", u"Jane Doe" },
        { u"../../etc/passwd", u"..-..-etc-passwd" },
        { u"/", u"-" },
        { u"..", u"Untitled" },
        { u".", u"Untitled" },
        { u"", u"Untitled" },
        { u"  \t ", u"Untitled" },
        { u"a\tb\nc\u007F\u0085", u"abc" },
        { u" name.vcf ", u"name.vcf" },
        { u"back\\slash", u"back-slash" },
        { u"J\u00F6rg \U0001F600", u"J\u00F6rg \U0001F600" },
    };
    for (const auto& c : cases) {
        String name(c.name);
        EXPECT_EQ(FileNameSanitizer::sanitize(name), String(c.safe)) << name.utf8();
    }
    // The length 3 is passed because the zero in the middle would otherwise end the text after
    // "a".
    String nul(std::u16string(u"a\0b", 3));
    EXPECT_EQ(FileNameSanitizer::sanitize(nul), String("ab"));
    // Long names stay within 255 UTF-8 bytes and keep their extension.
    std::u16string longName(300, u'\u00E9');
    longName += u".vcf";
    // The limit counts bytes, not characters: each of the 300 letters takes two bytes, so with the
    // extension the name starts at 604. The cut has to come out of the stem, where at most 125
    // such letters fit beside ".vcf".
    String cut = FileNameSanitizer::sanitize(String(longName));
    EXPECT_LE(cut.utf8().size(), 255u);
    EXPECT_TRUE(cut.endsWith(".vcf"));
    EXPECT_TRUE(FileNameSanitizer::isSafe("Jane.vcf"));
    EXPECT_FALSE(FileNameSanitizer::isSafe("a/b"));
}
