/*
 * Checks the tasks that open links, search the web, resolve relative links and offer files to
 * other applications, without starting a browser or a real menu. The fixtures install a recording
 * URL handler or a fake menu for the whole process and take it out again when the test ends. A
 * link task only leaves a completion behind; opened() calls it after the run, and the handler then
 * notes the link. The results checked are 3 for a link to be opened, 4 for a file handed over, 0
 * for success, 1 for failure and 2 for a dismissed menu.
 */
#include "WebTestSupport.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPURLHandler.h"
#include "model/KPSettings.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Data.h"
#include "tasks/textweb/KPTask_MakeAbsoluteURLs.h"
#include "tasks/textweb/KPTask_OpenIn.h"
#include "ui/DocumentInteraction.h"
#include "utilities/KPDataValueHolder.h"
#include "tasks/textweb/KPTask_OpenURL.h"
#include "tasks/textweb/KPTask_WebSearch.h"
#include "utilities/KPFeedItem.h"
#include "engine/KPSystemVariables.h"
#include <fstream>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// What the process's URL handler is given once a run that opened a link ends.
class RecordingURLHandler final : public KPURLHandler {
public:
    void openURL(const String& link, KPTask*, const String&) override { links.push_back(link); }
    std::vector<String> links;
};

class LinkTasks : public FlowTest {
public:
    // Members are built before this body runs and destroyed after the destructor's body, so the
    // installed pointer refers to a living handler for as long as it is set.
    LinkTasks() { KPTask::setURLHandler(&m_handler); }
    ~LinkTasks() override { KPTask::setURLHandler(nullptr); }

    // Runs the task with the variables and hands over the link it left, as the performer does.
    std::vector<String> opened(const RefPtr<KPTask>& task, const RefPtr<Dictionary>& variables, int64_t expected = 3)
    {
        // Starts from an empty list, so the answer holds only the links of this call even when a
        // test calls opened() several times.
        m_handler.links.clear();
        auto run = runTask(task, variables);
        EXPECT_EQ(lastResult(*run), expected);
        // The handler gets its link through this call. A task that left no completion gives an
        // empty list.
        if (task->completion())
            task->completion()();
        return m_handler.links;
    }

    RecordingURLHandler m_handler;
};

TEST_F(LinkTasks, OpenURLRewritesWebLinksForTheBrowser)
{
    struct Case {
        int64_t browserType;
        const char* link;
        const char* expected;
    };
    const Case cases[] = {
        { 2, "http://example.com/a?b=1", "googlechrome://example.com/a?b=1" },
        { 2, "https://example.com/a", "googlechromes://example.com/a" },
        { 3, "https://example.com/a", "ophttp://example.com/a" },
        { 2, "mailto:someone@example.com", "mailto:someone@example.com" },
        { 1, "http://example.com/", "http://example.com/" },
        { 10, "HTTP://example.com/x", "sleipnir://example.com/x" },
    };
    for (const auto& test : cases) {
        auto task = KPTask::newTask<KPTask_OpenURL>(1);
        task->setBrowserType(test.browserType);
        EXPECT_EQ(task->browserURL(test.link), test.expected) << test.link;
    }
    // Cuts "://" where it is there and otherwise the bare colon, as in "mailto:x". Text without a
    // scheme comes back whole.
    EXPECT_EQ(KPTask_OpenURL::excludeScheme("http://h/p"), "h/p");
    EXPECT_EQ(KPTask_OpenURL::excludeScheme("mailto:x"), "x");
    EXPECT_EQ(KPTask_OpenURL::excludeScheme("no scheme"), "no scheme");

    // A browser variable with a number of the table picks it; 0, 11 and words keep the fixed type.
    for (const auto& [value, expected] : std::vector<std::pair<Value, const char*>> {
             { Value(3), "ophttp://h/" }, { Value("3"), "ophttp://h/" }, { Value(0), "googlechrome://h/" },
             { Value(11), "googlechrome://h/" }, { Value("three"), "googlechrome://h/" } }) {
        auto task = KPTask::newTask<KPTask_OpenURL>(1);
        // Type 2 is the fallback, so a "googlechrome" link below means that the variable was not
        // accepted.
        task->setBrowserType(2);
        task->setBrowserTypeVariable("browser");
        auto arguments = Dictionary::create();
        arguments->set("browser", value);
        auto run = runTask(task, arguments);
        // browserURL() is called directly after the run and needs the run's context to look up the
        // variable. The context is taken away again before run, declared after the task, is
        // destroyed at the end of the pass.
        task->setRuntimeContext(run->context);
        EXPECT_EQ(task->browserURL("http://h/"), expected) << value.description().utf8();
        task->setRuntimeContext(nullptr);
    }
}

TEST_F(LinkTasks, OpenURLHandsTheLinkToTheHandler)
{
    auto task = KPTask::newTask<KPTask_OpenURL>(1);
    task->setBrowserType(1);
    task->setUrl("https://example.com/$(page)");
    auto variables = Dictionary::create();
    variables->set("page", Value("docs"));
    EXPECT_EQ(opened(task, variables), std::vector<String> { "https://example.com/docs" });

    // An empty link opens the input; a feed item opens its link.
    auto item = make<KPFeedItem>();
    item->setLink("https://feed.example/post/1");
    auto fromInput = KPTask::newTask<KPTask_OpenURL>(1);
    fromInput->setBrowserType(1);
    // No URL is set on this task, so the link has to come from the item in its input variable.
    fromInput->setLocalInVariable("item");
    variables->set("item", Value(item));
    EXPECT_EQ(opened(fromInput, variables), std::vector<String> { "https://feed.example/post/1" });
}

TEST_F(LinkTasks, WebSearchEncodesTheTermIntoTheEngineTemplate)
{
    auto names = KPTask_WebSearch::searchEngineNames();
    // The order of the names counts as well: the first and the last two are checked by position.
    ASSERT_EQ(names->count(), 18u);
    EXPECT_EQ(names->items()[0].description(), "Amazon");
    EXPECT_EQ(names->items()[16].description(), "iStockphoto");
    EXPECT_EQ(names->items()[17].description(), "prodly");
    auto values = KPTask_WebSearch::searchEngineValues();
    for (const Value& value : values->items())
        EXPECT_TRUE(value.description().startsWith("https://")) << value.description().utf8();

    auto task = KPTask::newTask<KPTask_WebSearch>(1);
    EXPECT_EQ(KPTask_WebSearch::searchEngineName(task->searchEngine()), "Google");
    task->setLocalInVariable("query");
    auto variables = Dictionary::create();
    variables->set("query", Value("fish & chips"));
    auto links = opened(task, variables);
    ASSERT_EQ(links.size(), 1u);
    // The "&" has to become %26, or the search term would end at "fish" and the rest would be read
    // as another parameter. Only the end of the link is compared, so the engine's host is not
    // checked here.
    EXPECT_TRUE(links[0].endsWith("/search?q=fish%20%26%20chips")) << links[0].utf8();

    auto named = KPTask::newTask<KPTask_WebSearch>(1);
    named->setSearchEngine(KPSystemVariables::searchEngines()->get("DuckDuckGo").description());
    // The default value is expanded like other text, giving "oil lamps". The variables still hold
    // "query", but a task with a default value takes no input, so the earlier term must not show
    // up.
    named->setDefaultValue(Value("$(word) lamps"));
    variables->set("word", Value("oil"));
    links = opened(named, variables);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_TRUE(links[0].endsWith("/?q=oil%20lamps")) << links[0].utf8();
    EXPECT_FALSE(named->takesInput());
    EXPECT_TRUE(task->takesInput());
}

TEST_F(LinkTasks, MakeAbsoluteURLResolvesAsPythonsUrljoin)
{
    const char* base = "http://a/b/c/d;p?q";
    const char* references[] = { "g:h", "g", "./g", "g/", "/g", "//g", "?y", "g?y", "#s", "g#s", "g?y#s", ";x", "g;x",
        "", ".", "./", "..", "../", "../g", "../..", "../../", "../../g", "../../../g", "/./g", "/../g", "g.", ".g",
        "g..", "..g", "./../g", "./g/.", "g/./h", "g/../h", "g;x=1/./y", "g;x=1/../y", "g?y/./x", "g#s/../x" };
    // Prints one line for each reference, in the order given, so line i of the output answers
    // reference i.
    std::string script = "import sys, urllib.parse\nfor r in sys.argv[2:]: print(urllib.parse.urljoin(sys.argv[1], r))\n";
    TemporaryDirectory folder;
    auto path = folder.path() / "join.py";
    {
        std::ofstream out(path);
        out << script;
    }
    // The single quotes keep the shell from acting on ";", "?" and "#", and they keep the empty
    // reference as an argument of its own. They work as long as no reference holds a single quote.
    std::string command = "python3 " + path.string() + " '" + base + "'";
    for (const char* reference : references)
        command += std::string(" '") + reference + "'";
    std::string output = commandOutput(command);
    std::vector<std::string> expected;
    for (size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
        expected.push_back(output.substr(start, end - start));
    // A script that failed or skipped a reference would shift the lines against the references, so
    // the counts must agree before they are compared by index.
    ASSERT_EQ(expected.size(), std::size(references)) << output;

    auto task = KPTask_MakeAbsoluteURLs::lsWithBaseURL(base);
    auto input = Array::create();
    for (const char* reference : references)
        input->append(Value(reference));
    for (size_t i = 0; i < std::size(references); ++i) {
        auto url = task->makeAbsoluteURLForValue(Value(references[i]));
        // "" names the base itself: urljoin answers it, and so does the task.
        ASSERT_TRUE(url || std::string(references[i]).empty()) << references[i];
        if (url)
            EXPECT_EQ(url->absoluteString().utf8(), expected[i]) << "reference " << references[i];
    }

    // A list drops what is not a link; a scheme link stays as it is; no base fails.
    auto list = KPTask_MakeAbsoluteURLs::lsWithBaseURL("https://h.example/a/b");
    list->setLocalInVariable("links");
    list->setLocalOutVariable("absolute");
    auto variables = Dictionary::create();
    // "c" replaces the last segment of /a/b and gives /a/c, while "/d" starts again from the root.
    // The mailto link has a scheme and needs no base. Dropping "not a link" leaves the result at 0
    // and the order of the others unchanged.
    variables->set("links", Value(Array::create({ Value("c"), Value("/d"), Value("not a link"), Value("mailto:x@y.example") })));
    auto run = runTask(list, variables);
    EXPECT_EQ(lastResult(*run), 0);
    auto* absolute = run->variable("absolute").as<Array>();
    ASSERT_TRUE(absolute);
    std::vector<String> texts;
    for (const Value& item : absolute->items())
        texts.push_back(item.as<URL>()->absoluteString());
    EXPECT_EQ(texts, (std::vector<String> { "https://h.example/a/c", "https://h.example/d", "mailto:x@y.example" }));

    auto unset = KPTask_MakeAbsoluteURLs::lsWithBaseURL(String());
    EXPECT_EQ(lastResult(*runTask(unset)), 1);
}

} // namespace

namespace {

// An "Open In" menu that answers as the test says and notes what it was offered.
class FakeOpenInMenu final : public DocumentInteraction {
public:
    // Reads the file before it calls the completion, so contents holds what the task offered even
    // if the file is removed afterwards. Both lists grow by one on each call, so their last
    // entries belong together. The completion is called before this returns, with whatever outcome
    // the test has set in answer.
    void presentOpenInMenu(const URL& file, const String& name, Completion completion) override
    {
        offered.push_back(name);
        contents.push_back(readFile(std::filesystem::path(file.path().utf8())));
        completion(answer);
    }
    Outcome answer { Outcome::SentToApplication };
    std::vector<String> offered;
    std::vector<std::string> contents;
};

class OpenInTask : public FlowTest {
public:
    // The menu's member initializer has run by now, so a finished object is installed. The
    // destructor installs null so that no later test meets this menu.
    OpenInTask() { DocumentInteraction::install(m_menu); }
    ~OpenInTask() override { DocumentInteraction::install(nullptr); }

    int64_t offer(const Value& input, const char* fileName, bool mandatory = false)
    {
        auto task = KPTask::newTask<KPTask_OpenIn>(1);
        task->setFileName(fileName);
        task->setLocalInVariable("file");
        task->setMandatory(mandatory);
        auto variables = Dictionary::create();
        variables->set("file", input);
        auto action = webAction({ task });
        // The lambda refers to locals of this function, so the run must be over before offer()
        // returns; its result is read in the same expression.
        return lastResult(*FlowTest::runOnThread([&] { return FlowTest::run(action, variables.get()); }));
    }

    RefPtr<FakeOpenInMenu> m_menu { make<FakeOpenInMenu>() };
};

TEST_F(OpenInTask, OffersTheDataUnderItsName)
{
    auto notes = KPDataValueHolder::holderWithData(Value(Data::create(std::string_view("a,b"))), "public.plain-text", "notes.txt");
    struct Case {
        const char* fileName;
        const char* offered;
    };
    // A name that is only an extension replaces the old one: ".csv" turns notes.txt into
    // notes.csv. A name without an extension takes that of the data, and an empty one keeps the
    // data's own name. The slash in "sub/x.md" becomes a hyphen, so the name stays one file and
    // not a path.
    const Case cases[] = { { ".csv", "notes.csv" }, { "report", "report.txt" }, { "", "notes.txt" }, { "sub/x.md", "sub-x.md" } };
    for (const auto& test : cases) {
        EXPECT_EQ(offer(Value(notes), test.fileName), 4) << test.fileName;
        EXPECT_EQ(m_menu->offered.back(), test.offered);
        EXPECT_EQ(m_menu->contents.back(), "a,b");
    }
    // The data has neither a name nor a type that gives an extension, so the offer falls back to
    // plain "noname".
    auto unnamed = KPDataValueHolder::holderWithData(Value(Data::create(std::string_view("?"))), "public.data");
    EXPECT_EQ(offer(Value(unnamed), ""), 4);
    EXPECT_EQ(m_menu->offered.back(), "noname");

    m_menu->answer = DocumentInteraction::Outcome::Dismissed;
    EXPECT_EQ(offer(Value(notes), ""), 2);
    // Remembers the number of offers. An empty input must not bring up the menu: it ends as
    // success when the file is optional and as failure when it is mandatory.
    size_t offered = m_menu->offered.size();
    EXPECT_EQ(offer(Value(), ""), 0);
    EXPECT_EQ(offer(Value(), "", true), 1);
    EXPECT_EQ(m_menu->offered.size(), offered);

    // Without a menu no application takes the file.
    DocumentInteraction::install(nullptr);
    EXPECT_EQ(offer(Value(notes), ""), 1);
}

} // namespace
