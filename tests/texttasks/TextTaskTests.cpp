// Convert Text, Compare Text and Convert Date: their function tables and the cases that tell the
// functions apart, run through the workflow loop as a workflow runs them.
#include "TextTaskTestSupport.h"
#include "engine/KPRuntimeActionContext.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Clock.h"
#include "runtime/Dictionary.h"
#include "support/ScopedEnvironment.h"
#include "tasks/textweb/KPConvertDataFunctionChoiceModel.h"
#include "tasks/textweb/KPTask_CompareText.h"
#include "tasks/textweb/KPTask_ConvertDate.h"
#include "tasks/textweb/KPTask_ConvertText.h"
#include "time/Calendar.h"
#include "ui/ScriptedPresenter.h"
#include "model/KPSettings.h"
#include "support/LoopbackHTTPServer.h"
#include "tasks/textweb/KPTextTaskSupport.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

using TextTasks = FlowTest;

// Runs the task through runTextTask and hands back just the output value; the result code is
// stored only if the caller passes a pointer. The input and output variables are set anew on each
// call, so a test may run one task several times.
Value runTask(const RefPtr<KPTask>& task, Value input, int64_t* result = nullptr)
{
    auto outcome = runTextTask(task, std::move(input));
    if (result)
        *result = outcome.result;
    return outcome.value;
}

// The whole run of the task alone with its input in "source" and its output in "result".
std::unique_ptr<RunResult> runWithInput(const RefPtr<KPTask>& task, Value input)
{
    // Unlike runTask, this keeps the whole run, so a test can read the recorder and the failure
    // message in the context.
    task->setLocalInVariable("source");
    task->setLocalOutVariable("result");
    auto arguments = Dictionary::create({ { Value(String("source")), std::move(input) } });
    return FlowTest::run(FlowTest::makeAction({ task }), arguments.get());
}

// The number is the function's position in the table that the next test lists.
RefPtr<KPTask_ConvertText> convertText(int64_t function)
{
    auto task = KPTask::newTask<KPTask_ConvertText>(1);
    task->setFunction(function);
    return task;
}

TEST(ConvertTextTable, FunctionNamesAndWorkflowTextNames)
{
    // The position in this list is the function number, so the order matters as much as the names.
    // The second text is what taskFunctionName gives: blanks go and inner words start with a
    // capital, while brackets stay, as in "splitToArray(TwoParts)".
    const std::pair<const char*, const char*> expected[] = {
        { "To Upper Case", "toUpperCase" }, { "To Lower Case", "toLowerCase" }, { "To Title Case", "toTitleCase" },
        { "Search and Replace", "searchAndReplace" }, { "Regex Search and Replace", "regexSearchAndReplace" },
        { "Join", "join" }, { "Split", "split" }, { "Split to Array", "splitToArray" },
        { "Split to Dictionary", "splitToDictionary" }, { "Clean HTML", "cleanHtml" }, { "Surround with", "surroundWith" },
        { "URL Encode", "urlEncode" }, { "URL Decode", "urlDecode" }, { "Parse URL Query", "parseUrlQuery" },
        { "Parse JSON", "parseJson" }, { "Markdown to HTML", "markdownToHtml" }, { "Append", "append" },
        { "Prepend", "prepend" }, { "Contents of File", "contentsOfFile" },
        { "Split to Array (Two Parts)", "splitToArray(TwoParts)" },
    };
    // An ASSERT, because the loop below relies on table and list having the same length.
    ASSERT_EQ(KPTask_ConvertText::functionCount(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        auto task = convertText(int64_t(i));
        EXPECT_EQ(KPTask_ConvertText::functionName(int64_t(i)), String(expected[i].first));
        EXPECT_EQ(task->taskFunctionName(), String(expected[i].second)) << i;
        EXPECT_EQ(task->displayTitle(), String(expected[i].first));
    }
    // The numbers run from 0 to 19, so 20 is the first one past the end and has no name.
    EXPECT_TRUE(KPTask_ConvertText::functionName(20).isNull());
}

TEST_F(TextTasks, ConvertTextFunctions)
{
    struct Case {
        int64_t function;
        const char* input;
        const char* delimiter;
        const char* surround;
        const char* expected;
    };
    // Delimiters are written as a person types them: "\\n" is a backslash and an "n" that the task
    // reads as a line break, and blanks around "\\t" are dropped. For the surrounding text, a
    // comma parts left from right: "<b>,</b>" gives both tags, a text without a comma goes on both
    // sides, and "[,x,]" uses the first and last parts only. Join wraps each line before joining,
    // so "a\nb" becomes 'a', 'b'.
    const Case cases[] = {
        { KPTask_ConvertText::ToUpperCase, "abc Déf", nullptr, nullptr, "ABC DÉF" },
        { KPTask_ConvertText::ToTitleCase, "hello HTML (two parts)", nullptr, nullptr, "Hello Html (Two Parts)" },
        { KPTask_ConvertText::Split, "a,b", ",", nullptr, "a\nb" },
        { KPTask_ConvertText::Split, "a\nb", "\\n", nullptr, "a\nb" },
        { KPTask_ConvertText::Split, "a\tb", " \\t ", nullptr, "a\nb" },
        { KPTask_ConvertText::SurroundWith, "text", nullptr, "<b>,</b>", "<b>text</b>" },
        { KPTask_ConvertText::SurroundWith, "text", nullptr, "\"", "\"text\"" },
        { KPTask_ConvertText::SurroundWith, "text", nullptr, "[,x,]", "[text]" },
        { KPTask_ConvertText::Join, "a\nb", ", ", "'", "'a', 'b'" },
        { KPTask_ConvertText::URLEncode, "a b/ü", nullptr, nullptr, "a%20b/%C3%BC" },
        { KPTask_ConvertText::URLDecode, "a%20b", nullptr, nullptr, "a b" },
        { KPTask_ConvertText::MarkdownToHTML, "# T", nullptr, nullptr, "<h1>T</h1>\n" },
    };
    for (const auto& c : cases) {
        auto task = convertText(c.function);
        // A null entry leaves the setter uncalled, so the task runs with its own default; this
        // differs from setting an empty text.
        if (c.delimiter)
            task->setDelimiter(c.delimiter);
        if (c.surround)
            task->setSurroundWith(c.surround);
        EXPECT_EQ(runTask(task, Value(String(c.input))).description(), String(c.expected)) << c.function << " " << c.input;
    }
}

TEST_F(TextTasks, ConvertTextSplitsKeepEmptyPartsAndTwoPartsSplitsOnce)
{
    auto split = convertText(KPTask_ConvertText::SplitToArray);
    split->setDelimiter(",");
    // Nothing is dropped: the leading comma gives an empty first part and the double comma an
    // empty third one, four parts in all.
    EXPECT_EQ(textsOf(runTask(split, Value(String(",a,,b")))), (std::vector<String> { "", "a", "", "b" }));
    // Empty input gives one empty part, not an empty list.
    EXPECT_EQ(textsOf(runTask(split, Value(String::empty()))), (std::vector<String> { "" }));

    auto two = convertText(KPTask_ConvertText::SplitToArrayTwoParts);
    two->setDelimiter("=");
    // Only the first "=" cuts, so "a=b=c" gives "a" and "b=c". Without any delimiter the list
    // holds the whole text as its single part.
    EXPECT_EQ(textsOf(runTask(two, Value(String("a=b=c")))), (std::vector<String> { "a", "b=c" }));
    EXPECT_EQ(textsOf(runTask(two, Value(String("a=b")))), (std::vector<String> { "a", "b" }));
    EXPECT_EQ(textsOf(runTask(two, Value(String("abc")))), (std::vector<String> { "abc" }));
}

TEST_F(TextTasks, ConvertTextDictionariesAndJSON)
{
    auto dictionary = convertText(KPTask_ConvertText::SplitToDictionary);
    dictionary->setDelimiter("=");
    Value map = runTask(dictionary, Value(String("a = 1\nb=2\nc\nd=e=f")));
    ASSERT_TRUE(map.asDictionary());
    // Four lines give three entries. Blanks around the delimiter are removed, so "a = 1" is found
    // under "a" with the value "1", and the line "c" without a delimiter reads as empty text.
    EXPECT_EQ(map.asDictionary()->count(), 3u);
    EXPECT_EQ(map.valueForKey("a").description(), String("1"));
    EXPECT_EQ(map.valueForKey("c").description(), String(""));

    Value query = runTask(convertText(KPTask_ConvertText::ParseURLQuery), Value(String("a=1&b=%20x&c")));
    ASSERT_TRUE(query.asDictionary());
    // Three parts of the query give two entries. Values are percent-decoded and not trimmed
    // afterwards: "%20x" keeps its leading blank.
    EXPECT_EQ(query.asDictionary()->count(), 2u);
    EXPECT_EQ(query.valueForKey("b").description(), String(" x"));

    auto json = convertText(KPTask_ConvertText::ParseJSON);
    // A function call around the JSON is taken off before parsing, so the object inside is what
    // comes out.
    Value wrapped = runTask(json, Value(String("callback({\"a\": 1})")));
    ASSERT_TRUE(wrapped.asDictionary());
    EXPECT_EQ(wrapped.valueForKey("a").intValue(), 1);
    // Text that holds no JSON leaves no output value at all.
    EXPECT_FALSE(runTask(json, Value(String("no json"))));
    // Outside JSON is plain data: a "$class$" member builds no object.
    Value record = runTask(json, Value(String("{\"$class$\": \"KPChoice\", \"name\": \"x\"}")));
    ASSERT_TRUE(record.asDictionary());
    EXPECT_EQ(record.valueForKey("$class$").description(), String("KPChoice"));
}

TEST_F(TextTasks, ConvertTextArraysElementByElementButJoinWhole)
{
    auto list = Array::create({ Value(String("a")), Value(String("b")) });
    // A list as input gives a list as output, with the function applied to each element in turn.
    // Join is the exception below: it takes the list as its parts and returns one text, "a+b".
    EXPECT_EQ(textsOf(runTask(convertText(KPTask_ConvertText::ToUpperCase), Value(list))), (std::vector<String> { "A", "B" }));
    auto join = convertText(KPTask_ConvertText::Join);
    join->setDelimiter("+");
    EXPECT_EQ(runTask(join, Value(list)).description(), String("a+b"));
}

TEST_F(TextTasks, ConvertTextReplacing)
{
    auto literal = convertText(KPTask_ConvertText::SearchAndReplace);
    // Both fields hold a backslash and a "t", yet they are treated differently: the search text
    // becomes a real tab, while the replacement is inserted as typed. The tab in the input
    // therefore turns into two characters.
    literal->setSearchFor("\\t");
    literal->setReplaceTo("\\t");
    EXPECT_EQ(runTask(literal, Value(String("a\tb"))).description(), String("a\\tb"));

    auto regex = convertText(KPTask_ConvertText::RegexSearchAndReplace);
    regex->setSearchFor("(\\w+)@(\\w+)");
    // "$1" and "$2" stand for the bracketed groups: in "ME@host" these are "ME" and "host", which
    // gives "host at ME". Text outside the match stays.
    regex->setReplaceTo("$2 at $1");
    EXPECT_EQ(runTask(regex, Value(String("Mail ME@host now"))).description(), String("Mail host at ME now"));

    // The pattern cannot be compiled. The task reports result 1 and still passes its input on
    // unchanged, where Compare Text writes no answer for a bad pattern.
    regex->setSearchFor("(");
    int64_t result = 0;
    EXPECT_EQ(runTask(regex, Value(String("keep me")), &result).description(), String("keep me"));
    EXPECT_EQ(result, 1);
}

TEST(ConvertTextCleanHTML, TitleAndParagraphsOnly)
{
    String page = "<html><head><title>T</title></head><body><p>A <b>b</b></p><div>x</div><p>C</p></body></html>";
    // The title and the paragraphs are taken, each followed by a blank line; inline tags vanish
    // and the "x" of the div, which is outside any paragraph, is left out.
    EXPECT_EQ(KPTask_ConvertText::cleanHTML(page, false), String("T\n\nA b\n\nC\n\n"));
    String linked = "<html><body><p><a href=\"u\">L</a></p></body></html>";
    // With the second argument true, the link's target follows its text in brackets.
    EXPECT_EQ(KPTask_ConvertText::cleanHTML(linked, true), String("L (u)\n\n"));
    EXPECT_EQ(KPTask_ConvertText::cleanHTML("<div>outside</div>", false), String(""));
}

TEST_F(TextTasks, ContentsOfFileReadsOnlyTheSystemsFolders)
{
    // A file of the documents folder is read; a file elsewhere (a secret store, preferences) is not.
    String documents = Paths::documentsFolder();
    String inside = Paths::join(documents, "note.txt");
    ASSERT_TRUE(FileSystem::writeAtomically(inside, std::string_view("hello")));
    auto task = convertText(KPTask_ConvertText::ContentsOfFile);
    EXPECT_EQ(runTask(task, Value(inside)).description(), String("hello"));

    // The secret store lies in the data root, outside the folders a text may name.
    std::filesystem::create_directories(m_root.path() / "tmp");
    // With TMPDIR moved to a subfolder, a file lying elsewhere in the test's root is not at the
    // same time a file of the temporary folder, so a rule that allows temporary files cannot
    // decide the checks below.
    ScopedEnvironment temporary("TMPDIR", (m_root.path() / "tmp").string());
    String keychain = Paths::join(Paths::dataRoot(), "Keychain");
    ASSERT_TRUE(FileSystem::createDirectory(keychain));
    std::string secret = Paths::join(keychain, "secrets.json").utf8();
    // The file really exists and has content, so the missing value below comes from where it lies
    // and not from a failed lookup.
    ASSERT_TRUE(FileSystem::writeAtomically(String(secret), std::string_view("{\"token\":\"x\"}")));
    int64_t result = 0;
    EXPECT_FALSE(runTask(task, Value(String(secret)), &result));
    EXPECT_EQ(result, 1);
    // The same path written as a file link must be refused as well.
    EXPECT_FALSE(runTask(task, Value(String("file://" + secret)), &result));
}

TEST_F(TextTasks, ContentsOfALinkStopsAtTheMaximumResponseSize)
{
    // A body of 8 MB that inflates past what memory holds fails the task; 64 MB of zeros stand for it.
    std::string bomb = LoopbackHTTPServer::gzipped(std::string(64 << 20, '\0'));
    // Zeros pack down to a small fraction of their size, so the body sent is far below the limit
    // of 4 MB; only counting the bytes while they are inflated can stop it.
    ASSERT_FALSE(bomb.empty());
    LoopbackHTTPServer server;
    // The handler holds a reference to the packed body. That body is declared before the server
    // and so is destroyed after it.
    server.server().Get("/bomb", [&](const httplib::Request&, httplib::Response& response) {
        // This header makes the client inflate the body; without it the small packed body would
        // simply pass as the content.
        response.set_header("Content-Encoding", "gzip");
        response.set_content(bomb, "application/octet-stream");
    });
    server.start();
    // 4 << 20 bytes are the 4 MB that the failure message must name below.
    KPSettings::getInstance().setMaximumResponseSize(4 << 20);
    auto run = runWithInput(convertText(KPTask_ConvertText::ContentsOfFile), Value(server.base() + "/bomb"));
    EXPECT_EQ(run->recorder.ended.back().second, 1);
    EXPECT_FALSE(run->variable("result"));
    EXPECT_TRUE(run->context->failMessage().contains("larger than the maximum response size (4 MB)")) << run->context->failMessage().utf8();
}

TEST_F(TextTasks, RegularExpressionsStopAtTheTimeLimitOrTheRunsCancel)
{
    // Catastrophic backtracking: each "a" doubles the ways "(a+)+" can split the run before the "b".
    String text = String(std::string(100 * 1024, 'a')) + "b";
    KPSettings::getInstance().setRegexTimeLimit(0.2);
    auto replace = convertText(KPTask_ConvertText::RegexSearchAndReplace);
    // "$" demands the end of the text, but the last character is a "b", so no attempt can succeed
    // and the matcher tries one split of the "a" run after another.
    replace->setSearchFor("(a+)+$");
    replace->setReplaceTo("x");
    auto compare = KPTask::newTask<KPTask_CompareText>(1);
    compare->setFunction(KPTask_CompareText::Matches);
    compare->setArgument("(a+)+$");
    // Both tasks take their limit from the same setting, so each must fail with result 1 and name
    // the 0.2 seconds in its message.
    for (const RefPtr<KPTask>& task : { RefPtr<KPTask>(replace), RefPtr<KPTask>(compare) }) {
        auto started = std::chrono::steady_clock::now();
        auto run = runWithInput(task, Value(text));
        EXPECT_EQ(run->recorder.ended.back().second, 1) << task->displayTitle().utf8();
        EXPECT_TRUE(run->context->failMessage().contains("took longer than 0.2 seconds")) << run->context->failMessage().utf8();
        // A generous upper bound: it shows that the matcher gave up, without making the test
        // depend on how fast the machine is.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    }

    // The cancel is asked while the matcher works, whatever the time limit.
    int asked = 0;
    KPTextTaskSupport::RegexBound bound;
    // The first three questions are answered with no and the fourth with yes, so the matcher must
    // ask repeatedly while it works. The counter is not reset, so the search further down is
    // cancelled at its first question.
    bound.isCancelled = [&] { return ++asked > 3; };
    String error;
    // A stopped replacement returns null and not a half-replaced text; the bound tells why it
    // stopped.
    EXPECT_TRUE(KPTextTaskSupport::regexReplace(text, "(a+)+$", "x", false, &error, &bound).isNull());
    EXPECT_EQ(bound.stop, KPTextTaskSupport::RegexBound::Stop::Cancelled);
    EXPECT_FALSE(KPTextTaskSupport::regexFind(text, "(a+)+$", &error, &bound));
    EXPECT_EQ(bound.stop, KPTextTaskSupport::RegexBound::Stop::Cancelled);
    // A match that ends by itself is not stopped.
    KPTextTaskSupport::RegexBound patient;
    patient.timeLimit = std::chrono::seconds(30);
    // "a+" takes both letters as one match, so "aab" becomes "xb" with a single "x". The limit of
    // 30 seconds is far from reached and stop stays at None.
    EXPECT_EQ(KPTextTaskSupport::regexReplace("aab", "a+", "x", false, &error, &patient), String("xb"));
    EXPECT_EQ(patient.stop, KPTextTaskSupport::RegexBound::Stop::None);
}

TEST_F(TextTasks, CompareTextFunctions)
{
    struct Case {
        int64_t function;
        const char* text;
        const char* argument;
        bool ignoreCase;
        bool expected;
    };
    // For the functions with several texts, the argument holds one per line. An empty text is
    // contained in nothing, so the trailing line break in "red\ngreen\n" adds an empty entry that
    // makes ContainsAll false. Lines are cut at "\n" alone: "a\r" keeps its "\r" and matches an
    // ending with it. Like respects case unless ignoreCase is set, unlike the file filter of Find
    // Files.
    const Case cases[] = {
        { KPTask_CompareText::BeginsWith, "Hello World", "hello", false, false },
        { KPTask_CompareText::BeginsWith, "Hello World", "hello", true, true },
        { KPTask_CompareText::EndsWith, "Hello World", "World", false, true },
        { KPTask_CompareText::Contains, "Hello World", "", false, false },
        { KPTask_CompareText::ContainsAll, "red green", "red\ngreen\n", false, false },
        { KPTask_CompareText::ContainsAll, "red green", "red\ngreen", false, true },
        { KPTask_CompareText::ContainsAny, "hotdog", "cat\ndog", false, true },
        { KPTask_CompareText::BeginsWithAny, "hotdog", "cat\ndog", false, false },
        { KPTask_CompareText::EndsWithAny, "a\r", "x\na\r", false, true },
        { KPTask_CompareText::Matches, "123", "^\\d+$", false, true },
        { KPTask_CompareText::Matches, "12a", "^\\d+$", false, false },
        { KPTask_CompareText::Like, "photo.jpg", "*.jpg", false, true },
        { KPTask_CompareText::Like, "photo.jpg", "*.JPG", false, false },
        { KPTask_CompareText::Like, "photo.jpg", "*.JPG", true, true },
    };
    for (const auto& c : cases) {
        auto task = KPTask::newTask<KPTask_CompareText>(1);
        task->setFunction(c.function);
        task->setArgument(c.argument);
        task->setIgnoreCase(c.ignoreCase);
        Value answer = runTask(task, Value(String(c.text)));
        // Checked first because a missing answer could otherwise pass for false in the comparison
        // below.
        ASSERT_TRUE(answer.isNumber()) << c.function << " " << c.argument;
        EXPECT_EQ(answer.boolValue(), c.expected) << c.function << " " << c.text << " " << c.argument;
    }
}

TEST_F(TextTasks, CompareTextWithoutInputAndWithABadPattern)
{
    auto task = KPTask::newTask<KPTask_CompareText>(1);
    task->setFunction(KPTask_CompareText::Contains);
    task->setArgument("x");
    EXPECT_FALSE(task->isValid() == false);
    // Without input the task still answers, with false. The bad pattern further down is different:
    // it leaves no answer and ends with result 1.
    Value answer = runTask(task, Value());
    ASSERT_TRUE(answer.isNumber());
    EXPECT_FALSE(answer.boolValue());

    task->setFunction(KPTask_CompareText::Matches);
    task->setArgument("(");
    int64_t result = 0;
    EXPECT_FALSE(runTask(task, Value(String("abc")), &result));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(task->taskFunctionName(), String("matches"));
    task->setFunction(KPTask_CompareText::BeginsWithAny);
    EXPECT_EQ(task->taskFunctionName(), String("beginsWithAny"));
}

TEST_F(TextTasks, ConvertDateMovesByCalendarUnits)
{
    // Calendar steps depend on the time zone; fixing it keeps the expected dates equal on every
    // machine.
    ScopedEnvironment zone("TZ", "UTC");
    Date january31 = utc(2021, 1, 31, 10, 0, 0);
    struct Case {
        int64_t function;
        const char* amount;
        Date expected;
    };
    // Even numbers move forward and odd ones back. One month after 31 January is 28 February, as
    // the day is cut to the month's last; one month back is 31 December. A negative amount turns
    // the direction round: function 1 with "-2" goes from 2021 to 2023. Ninety minutes carry over
    // into the hour. "2.5" and " 2" are not accepted as whole numbers and 12 is past the last
    // function, so these three leave the date as it was.
    const Case cases[] = {
        { 2, "1", utc(2021, 2, 28, 10, 0, 0) },
        { 3, "1", utc(2020, 12, 31, 10, 0, 0) },
        { 5, "3", utc(2021, 1, 28, 10, 0, 0) },
        { 1, "-2", utc(2023, 1, 31, 10, 0, 0) },
        { 8, "90", utc(2021, 1, 31, 11, 30, 0) },
        { 9, "90", utc(2021, 1, 31, 8, 30, 0) },
        { 4, "2.5", january31 },
        { 4, " 2", january31 },
        { 12, "1", january31 },
    };
    for (const auto& c : cases) {
        auto task = KPTask::newTask<KPTask_ConvertDate>(1);
        task->setFunction(c.function);
        // The amount is given here as a text in the default value; no argument is set, so no
        // variable supplies it.
        task->setDefaultValue(Value(String(c.amount)));
        Value moved = runTask(task, Value(january31));
        ASSERT_TRUE(moved.isDate()) << c.function;
        EXPECT_EQ(moved.date().timeIntervalSinceReferenceDate(), c.expected.timeIntervalSinceReferenceDate()) << c.function << " " << c.amount;
    }
}

TEST(ConvertDateFunctions, ChoicesInTheOrderOfTheirNumbers)
{
    auto model = make<KPConvertDataFunctionChoiceModel>();
    ASSERT_EQ(model->choiceCount(), 12u);
    // A few rows, including both ends of the list, are enough to show that name, value and index
    // agree; each choice's value equals its own index.
    const std::pair<int32_t, const char*> rows[] = { { 0, "Increment Year" }, { 1, "Decrement Year" }, { 2, "Increment Month" }, { 11, "Decrement Second" } };
    for (const auto& [index, name] : rows) {
        EXPECT_EQ(model->choiceNameAtIndex(index), name);
        EXPECT_TRUE(model->choiceValueAtIndex(index).isEqual(Value(index)));
        EXPECT_EQ(model->choiceIndexForValue(Value(int64_t(index))), index);
    }
    // 12 is one past the last index and -1 lies before the first; both give nothing instead of a
    // neighbouring choice.
    EXPECT_TRUE(model->choiceNameAtIndex(12).isNull());
    EXPECT_FALSE(model->choiceValueAtIndex(-1));
    // An unset value selects the first choice, so the result is 0 and no "not found" mark.
    EXPECT_EQ(model->choiceIndexForValue(Value()), 0);
}

TEST_F(TextTasks, ConvertDateAmountFromAVariableAndNowForText)
{
    ScopedEnvironment zone("TZ", "UTC");
    // The clock stands at a fixed time, so the "now" that the task moves is known to the test.
    Clock::useVirtualTime(utc(2022, 3, 1, 12, 0, 0));
    auto task = KPTask::newTask<KPTask_ConvertDate>(1);
    task->setFunction(4);
    // "source" is also the variable that carries the input, so the text "2" plays both parts: as
    // input it is no date, and as amount it moves 1 March to 3 March.
    task->setArgument("source");
    // The input is a text, so "now" moves; the amount comes from the variable the argument names.
    Value moved = runTask(task, Value(String("2")));
    // The system clock returns before the first ASSERT, since a failing ASSERT leaves the test at
    // once and the virtual time would stay on for later tests.
    Clock::useSystemTime();
    ASSERT_TRUE(moved.isDate());
    EXPECT_EQ(moved.date().timeIntervalSinceReferenceDate(), utc(2022, 3, 3, 12, 0, 0).timeIntervalSinceReferenceDate());
    task->setFunction(11);
    EXPECT_EQ(task->taskFunctionName(), String("decrementSecond"));
}

} // namespace
