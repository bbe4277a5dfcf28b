/*
 * Checks XPath queries over HTML and XML, the turning of XML into dictionaries and the reading of
 * RSS and Atom feeds, both on the parsers directly and through the tasks built on them. A task
 * test hands its input in as a run variable or default value, runs the task alone, then reads the
 * output variable and the end result, 0 for success and 1 for failure. Input comes from fixture
 * files, inline strings or a loopback server started inside the test. The first XPath test takes
 * its expected values from the xmllint program, so that must be installed. The last test starts
 * this same executable again as a child process.
 */
#include "support/LoopbackHTTPServer.h"
#include "WebTestSupport.h"
#include "engine/KPRuntimeActionContext.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "serialization/JSONWriter.h"
#include "tasks/textweb/KPTask_LoadRSS.h"
#include "tasks/textweb/KPTask_ParseXML.h"
#include "tasks/textweb/KPTask_XPathQuery.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPFeedParser.h"
#include "utilities/KPHTMLElement.h"
#include "utilities/KPHTMLParser.h"
#include "utilities/KPXMLDictionary.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

using XMLTasks = FlowTest;

std::string fixture(const char* name)
{
    return readFile(std::filesystem::path(ORVEX_TEST_FIXTURES) / name);
}

// Wraps text in single quotes for the shell, where nothing inside is special except the quote
// itself. Each inner quote closes the string, adds an escaped quote and opens it again, so it's
// becomes 'it'\''s'. The queries need this because they hold quotes, brackets and stars.
std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// What xmllint itself answers for an XPath expression over a fixture.
std::string xmllint(const char* file, const std::string& expression, bool html)
{
    std::string path = (std::filesystem::path(ORVEX_TEST_FIXTURES) / file).string();
    // Error output is dropped, so a call that fails outright shows up as empty text; the caller
    // has to check for that.
    return commandOutput(std::string("xmllint --nonet ") + (html ? "--html " : "") + "--xpath " + shellQuoted(expression)
        + " " + path + " 2>/dev/null");
}

// Runs the same queries through KPHTMLParser and xmllint and compares first the number of matches,
// then the text of each match in order.
TEST_F(XMLTasks, XPathMatchesWhatXmllintFinds)
{
    struct Case {
        const char* file;
        bool html;
        const char* query;
    };
    const Case cases[] = {
        { "web/page.html", true, "//a" },
        { "web/page.html", true, "//a/@href" },
        { "web/page.html", true, "/html/head/title" },
        { "web/page.html", true, "//p[@class='intro']/b" },
        { "web/page.html", true, "//link[@rel='apple-touch-icon']" },
        { "web/page.html", true, "//div//text()" },
        { "web/catalog.xml", false, "//book" },
        { "web/catalog.xml", false, "/catalog/book[price > 10]/title" },
        { "web/catalog.xml", false, "//book/@id" },
        { "web/catalog.xml", false, "//*[local-name()='note']" },
        { "web/catalog.xml", false, "//mixed/text()" },
        { "web/catalog.xml", false, "//nothing" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.query);
        std::string bytes = fixture(test.file);
        // The second argument selects XML parsing, hence the negation of the table's html flag.
        KPHTMLParser parser(bytes, !test.html);
        auto matches = parser.search(test.query);
        std::string query = test.query;
        std::string count = xmllint(test.file, "count(" + query + ")", test.html);
        // The count prints a number even when nothing matches, so empty output means xmllint did
        // not run or rejected the input. Stopping here keeps that apart from a wrong count.
        ASSERT_FALSE(count.empty());
        // Cuts the line end from the count: for "3\n" the last other character is at index 0, so
        // one character is kept. The sizes must agree before the loop, which walks our matches and
        // asks xmllint for the same positions.
        ASSERT_EQ(std::to_string(matches.size()), count.substr(0, count.find_last_not_of("\n") + 1));
        for (size_t i = 0; i < matches.size(); ++i) {
            // XPath positions start at 1, hence i + 1. The parentheses make the position count
            // over the whole result: (//a)[2] is the second anchor of the document, while //a[2]
            // would be any anchor that is the second one within its parent.
            std::string expected = xmllint(test.file, "string((" + query + ")[" + std::to_string(i + 1) + "])", test.html);
            // Takes off just the one line end that xmllint prints after the string; a match whose
            // own text ends in a line break must keep it for the comparison.
            if (!expected.empty() && expected.back() == '\n')
                expected.pop_back();
            EXPECT_EQ(matches[i]->content().utf8(), expected) << "match " << i;
        }
    }
    // Element parts: tag, attributes, first text child, inner markup.
    std::string page = fixture("web/page.html");
    KPHTMLParser parser(page, false);
    auto intro = parser.search("//p[@class='intro']");
    ASSERT_EQ(intro.size(), 1u);
    EXPECT_EQ(intro[0]->tagName(), "p");
    EXPECT_EQ(intro[0]->objectForKey("class").description(), "intro");
    EXPECT_EQ(intro[0]->text(), "Welcome to the ");
    EXPECT_EQ(intro[0]->innerHTML(), "Welcome to the <b>lantern</b> shop");
    // A malformed expression gives an empty list, the same answer as a query without matches.
    EXPECT_TRUE(parser.search("//a[").empty());

    // A text node is its own text; an element without a closing tag keeps what follows its opening tag.
    KPHTMLParser small("<html><body><p id='a'>One &lt;two&gt; <b>three</b></p><img src='x.png'><br></body></html>", false);
    auto text = small.search("//p[@id='a']/text()");
    ASSERT_EQ(text.size(), 1u);
    EXPECT_TRUE(text[0]->isTextNode());
    // For a text node the entities come back decoded, and the text stops where the b element
    // begins.
    EXPECT_EQ(text[0]->innerHTML(), "One <two> ");
    auto image = small.search("//img");
    ASSERT_EQ(image.size(), 1u);
    EXPECT_EQ(image[0]->innerHTML(), "");
    struct Markup {
        const char* tag;
        const char* raw;
        const char* inner;
    };
    // Sets tag name and raw markup by hand, to pin how innerHTML cuts them. Only the element's own
    // tags go: with tag p, "<p>a</b> b</p>" loses its outer pair but keeps the stray </b>. Raw
    // text that does not start with the tag stays whole, even if it holds a ">" as in the last
    // row.
    const Markup markups[] = {
        { "p", "<p class=\"x\">open only", "open only" },
        { "p", "<p>a</b> b</p>", "a</b> b" },
        { "b", "no tags at all", "no tags at all" },
        { "i", "<i>", "" },
        { "text", "a > b </c>", "a > b </c>" },
    };
    for (const auto& test : markups) {
        auto element = make<KPHTMLElement>();
        element->setTagName(test.tag);
        element->setRaw(test.raw);
        EXPECT_EQ(element->innerHTML(), test.inner) << test.raw;
    }
}

TEST_F(XMLTasks, XPathTaskReadsLinksTextsAndDataValues)
{
    std::string page = fixture("web/page.html");
    LoopbackHTTPServer server;
    // The handler refers to page instead of copying it, so page is declared before the server and
    // outlives it.
    server.server().Get("/page", [&](const httplib::Request&, httplib::Response& response) { response.set_content(page, "text/html"); });
    server.start();

    // Runs one query with the input passed through the variable "document" and the matches
    // returned in "found".
    auto runQuery = [&](const Value& input, const char* query, bool mandatory = false) {
        auto task = KPTask::newTask<KPTask_XPathQuery>(1);
        task->setQuery(query);
        task->setLocalInVariable("document");
        task->setLocalOutVariable("found");
        task->setMandatory(mandatory);
        auto arguments = Dictionary::create();
        arguments->set("document", input);
        return runTask(task, arguments);
    };
    auto count = [](const RunResult& run) {
        // An empty list leaves the output unset.
        auto* list = run.variable("found").as<Array>();
        // Zero therefore also covers a run that failed, so a count of 0 alone does not show that
        // the query ran.
        return list ? static_cast<int>(list->count()) : 0;
    };

    auto linked = runQuery(Value(server.base() + "/page"), "//a");
    EXPECT_EQ(lastResult(*linked), 0);
    // This is a plain pointer into the run's variables, so the run is kept in linked while the
    // anchors are read.
    auto* anchors = linked->variable("found").as<Array>();
    ASSERT_TRUE(anchors);
    ASSERT_EQ(anchors->count(), 3u);
    EXPECT_EQ(anchors->items()[0].as<KPHTMLElement>()->objectForKey("href").description(), "/one");
    EXPECT_EQ(anchors->items()[2].as<KPHTMLElement>()->text(), "Three");

    // Spaces and the declaration in capitals: XML, so the namespaced name matches as XML reads it.
    EXPECT_EQ(count(*runQuery(Value(" \t<?XML version=\"1.0\"?><r><a:b xmlns:a=\"urn:a\">x</a:b></r>"), "//*[local-name()='b']")), 1);
    // Leading spaces and capitals are accepted before the declaration, but a leading line break is
    // not, even with the declaration in small letters.
    EXPECT_TRUE(KPTask_XPathQuery::isXML("  <?XML version='1.0'?>"));
    EXPECT_FALSE(KPTask_XPathQuery::isXML("\n<?xml version='1.0'?>"));

    // A data value of type HTML holding XML is parsed as HTML, which puts the root into a body.
    auto html = KPDataValueHolder::holderWithData(Value(Data::create(std::string_view("<?xml version=\"1.0\"?><r><f>t</f></r>"))), "public.html");
    EXPECT_EQ(count(*runQuery(Value(html), "/html/body/r/f")), 1);
    auto xml = KPDataValueHolder::holderWithData(Value(Data::create(std::string_view("<r><f>t</f></r>"))), "public.xml");
    // The same markup typed as XML keeps r as its root, so the path that goes through html and
    // body finds nothing.
    EXPECT_EQ(count(*runQuery(Value(xml), "/r/f")), 1);
    EXPECT_EQ(count(*runQuery(Value(xml), "/html/body/r/f")), 0);

    // A link followed by words is a document, not a link.
    EXPECT_EQ(count(*runQuery(Value(server.base() + "/page and more words"), "//a")), 0);
    // The words were parsed as HTML, which supplies a body around them. Had the link been fetched,
    // the query for anchors above would have found the page's three.
    EXPECT_EQ(count(*runQuery(Value(server.base() + "/page and more words"), "//body")), 1);

    // With the mandatory flag set, a query that matches nothing ends the task with 1.
    auto empty = runQuery(Value("<p>x</p>"), "//table", true);
    EXPECT_EQ(lastResult(*empty), 1);
    auto unspecified = runQuery(Value("<p>x</p>"), "");
    EXPECT_EQ(lastResult(*unspecified), 1);
}

// Comparing the written JSON as text checks the order of the keys and the nesting as well as the
// values.
std::string json(const Value& value)
{
    return JSONWriter::write(value).value_or("");
}

TEST_F(XMLTasks, XPathExpandsNoDeclaredEntityAsParseXMLDoesNot)
{
    // One entity of 4 KB used 10,000 times: 50 KB of document that would read as 40 MB of text.
    std::string document = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"" + std::string(4096, 'z') + "\">]><r>";
    // Each pass adds ten characters, so the document ends up at roughly 104,000, while full
    // expansion would give 10,000 times 4,096, about 41 million.
    for (int i = 0; i < 10000; ++i)
        document += "<i>&e;</i>";
    document += "<i>plain &amp; kept</i></r>";
    auto query = [&](const char* xpath) {
        auto task = KPTask::newTask<KPTask_XPathQuery>(1);
        task->setQuery(xpath);
        task->setLocalInVariable("document");
        task->setLocalOutVariable("found");
        auto arguments = Dictionary::create();
        arguments->set("document", Value(String(document)));
        return runTask(task, arguments);
    };
    auto root = query("/r");
    EXPECT_EQ(lastResult(*root), 0);
    auto* found = root->variable("found").as<Array>();
    ASSERT_TRUE(found);
    ASSERT_EQ(found->count(), 1u);
    auto* element = found->items()[0].as<KPHTMLElement>();
    // The declared entity adds nothing to the text, while the predefined &amp; is still decoded.
    EXPECT_EQ(element->content(), "plain & kept");
    // The raw markup must not carry the expansion either; staying below the source's own length
    // rules that out.
    EXPECT_LT(element->raw().length(), document.size());
    // Nor does a query's own text test expand it.
    auto* none = query("//i[contains(., 'zzz')]")->variable("found").as<Array>();
    EXPECT_TRUE(!none || none->count() == 0);
}

TEST_F(XMLTasks, ParseXMLGivesTheDictionaryForm)
{
    auto dictionary = KPXMLDictionary::dictionaryWithXMLData(fixture("web/catalog.xml"));
    ASSERT_TRUE(dictionary);
    // Shows the mapping: the root's name goes under "__name", attributes get a leading underscore,
    // and repeated elements such as book become a list. An element with text alone becomes a
    // string, so the second price is "7", while the first has an attribute and becomes a
    // dictionary with its text under "__text". Text split by a child element, as in mixed, becomes
    // a list of its pieces.
    EXPECT_EQ(json(Value(dictionary)),
        "{\"__name\":\"catalog\",\"_version\":\"2\",\"book\":[{\"_id\":\"b1\",\"_lang\":\"en\",\"title\":\"Lanterns\","
        "\"price\":{\"_currency\":\"EUR\",\"__text\":\"12.50\"},\"note\":\"signed\"},{\"_id\":\"b2\",\"title\":\"Wicks & <Oil>\","
        "\"price\":\"7\"}],\"mixed\":{\"_kind\":\"m\",\"b\":\"bold\",\"__text\":[\"before\",\"after\"]}}");

    // Entities of a DTD are not fetched: the file's contents never reach the value.
    auto hostile = KPXMLDictionary::dictionaryWithXMLData(
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><r><v>&x;</v><w>kept</w></r>");
    ASSERT_TRUE(hostile);
    // The element whose sole content was the entity gets no entry at all, and parsing goes on to
    // the next one.
    EXPECT_FALSE(hostile->get("v"));
    EXPECT_EQ(hostile->get("w").description(), "kept");

    auto task = KPTask::newTask<KPTask_ParseXML>(1);
    task->setLocalInVariable("document");
    task->setLocalOutVariable("parsed");
    task->setMandatory(true);
    auto arguments = Dictionary::create();
    // The value is typed as plain text, yet the task still parses it as XML.
    arguments->set("document", Value(KPDataValueHolder::holderWithData(Value(Data::create(std::string_view("<a><b>1</b><b>2</b></a>"))), "public.plain-text")));
    auto run = runTask(task, arguments);
    EXPECT_EQ(lastResult(*run), 0);
    EXPECT_EQ(json(run->variable("parsed")), "{\"__name\":\"a\",\"b\":[\"1\",\"2\"]}");

    // Reuses the dictionary of the first run with the input replaced; the mandatory task must now
    // end with 1.
    arguments->set("document", Value("not xml at all"));
    auto failed = runTask(task, arguments);
    EXPECT_EQ(lastResult(*failed), 1);
}

TEST_F(XMLTasks, FeedsOfBothKindsGiveTheirItems)
{
    auto base = URL::create("https://notes.example/feed.xml");
    auto rss = KPFeedParser::parseFeed(fixture("feeds/rss2.xml"), base.get());
    ASSERT_TRUE(rss);
    ASSERT_EQ(rss->size(), 2u);
    auto& first = *(*rss)[0];
    EXPECT_EQ(first.title(), "First & foremost");
    EXPECT_EQ(first.link(), "https://notes.example/posts/1");
    EXPECT_EQ(first.identifier(), "note-1");
    EXPECT_EQ(first.author(), "Ada");
    EXPECT_EQ(first.summary(), "<p>The <b>first</b> note &amp; more</p>");
    // The plain form drops the tags and decodes the entity that the summary above still holds as
    // &amp;.
    EXPECT_EQ(first.plainTextSummary(), "The first note & more");
    EXPECT_EQ(first.content(), "<p>Full text of the first note.</p>");
    EXPECT_EQ(first.date().date().timeIntervalSinceReferenceDate(), Date::fromUnixTime(1031356801).timeIntervalSinceReferenceDate());
    ASSERT_TRUE(first.enclosures());
    // The length stays a string as in the feed, and the backslashes before the slashes come from
    // the JSON writer, not from the link.
    EXPECT_EQ(json(Value(first.enclosures())), "[{\"url\":\"https:\\/\\/notes.example\\/media\\/one.mp3\",\"type\":\"audio\\/mpeg\",\"length\":\"12345\"}]");
    auto& second = *(*rss)[1];
    EXPECT_EQ(second.link(), "https://notes.example/posts/2");
    EXPECT_EQ(second.summary(), "Plain <i>escaped</i> summary");
    EXPECT_EQ(second.date().date().timeIntervalSinceReferenceDate(), Date::fromUnixTime(1055235600).timeIntervalSinceReferenceDate());

    auto atom = KPFeedParser::parseFeed(fixture("feeds/atom.xml"), URL::create("https://blog.example/feed").get());
    ASSERT_TRUE(atom);
    ASSERT_EQ(atom->size(), 2u);
    auto& entry = *(*atom)[0];
    EXPECT_EQ(entry.title(), "Atom-Powered <em>Robots</em> Run Amok");
    EXPECT_EQ(entry.link(), "https://blog.example/base/2003/12/13/atom03");
    EXPECT_EQ(entry.identifier(), "urn:uuid:1225c695-cfb8-4ebb-aaaa-80da344efa6a");
    EXPECT_EQ(entry.author(), "Mary");
    EXPECT_EQ(entry.summary(), "Some text.");
    EXPECT_EQ(entry.content(), "<p>Robots <b>everywhere</b></p>");
    EXPECT_EQ(entry.updated().date().timeIntervalSinceReferenceDate(), Date::fromUnixTime(1071336602).timeIntervalSinceReferenceDate());
    // The entry's date and its update time are separate: this one lies 18,033 seconds before the
    // updated value, so mixing up the two fields fails here.
    EXPECT_EQ(entry.date().date().timeIntervalSinceReferenceDate(), Date::fromUnixTime(1071318569).timeIntervalSinceReferenceDate());
    EXPECT_EQ(json(Value(entry.enclosures())), "[{\"url\":\"https:\\/\\/cdn.example\\/robots.mp3\",\"type\":\"audio\\/mpeg\",\"length\":\"1337\"}]");
    // The half second must survive the parsing. Exact comparison works because 0.5 has an exact
    // binary form.
    EXPECT_EQ((*atom)[1]->date().date().timeIntervalSinceReferenceDate(), Date::fromUnixTime(1071396000.5).timeIntervalSinceReferenceDate());

    // A document that is no feed gives null, not an empty list.
    EXPECT_FALSE(KPFeedParser::parseFeed("<html><body>no feed</body></html>", nullptr));
}

TEST_F(XMLTasks, LoadRSSFeedRunsAgainstALoopbackFeed)
{
    std::string rss = fixture("feeds/rss2.xml");
    std::string empty = fixture("feeds/empty.xml");
    LoopbackHTTPServer server;
    server.server().Get("/rss", [&](const httplib::Request&, httplib::Response& response) { response.set_content(rss, "application/rss+xml"); });
    server.server().Get("/empty", [&](const httplib::Request&, httplib::Response& response) { response.set_content(empty, "text/xml"); });
    server.server().Get("/page", [&](const httplib::Request&, httplib::Response& response) { response.set_content("<html/>", "text/html"); });
    server.start();
    // The link is given as the task's default value, so no input variable is needed.
    auto load = [&](const String& link) {
        auto task = KPTask::newTask<KPTask_LoadRSS>(1);
        task->setDefaultValue(Value(link));
        task->setLocalOutVariable("items");
        return runTask(task);
    };
    auto run = load(server.base() + "/rss");
    EXPECT_EQ(lastResult(*run), 0);
    auto* items = run->variable("items").as<Array>();
    ASSERT_TRUE(items);
    ASSERT_EQ(items->count(), 2u);
    // Relative links resolve against the feed's own link.
    EXPECT_EQ(items->items()[1].as<KPFeedItem>()->link(), server.base() + "/posts/2");

    // A feed without items is a success that leaves the output variable unset.
    auto none = load(server.base() + "/empty");
    EXPECT_EQ(lastResult(*none), 0);
    EXPECT_FALSE(none->variable("items"));

    // The page is served without error but is not a feed, so the task fails, unlike for the empty
    // feed.
    EXPECT_EQ(lastResult(*load(server.base() + "/page")), 1);
    EXPECT_EQ(lastResult(*load(String())), 1);
}

// Without the XML module the tasks that read documents fail with the loader's sentence rather than as
// if the document held nothing. The module's loading is decided once a process, so the checks run in a
// child that finds no modules.
TEST_F(XMLTasks, WithoutTheXMLModuleTheTasksSayWhy)
{
    // The variable tells the two processes apart. The parent starts the child and judges its
    // output; the child finds the variable set and goes on to the checks, which also keeps it from
    // starting another child.
    if (!std::getenv("ORVEX_TEST_NO_XML_MODULE")) {
        // The link is resolved here because inside the shell command /proc/self would mean another
        // process. The filter repeats this test's name and must change with it. The exit status is
        // echoed so that it arrives as part of the captured text.
        std::string output = commandOutput("env ORVEX_MODULES=/nonexistent ORVEX_TEST_NO_XML_MODULE=1 "
            + std::filesystem::read_symlink("/proc/self/exe").string()
            + " --gtest_filter=XMLTasks.WithoutTheXMLModuleTheTasksSayWhy 2>&1; echo exit=$?");
        // The count matters as well as the exit status: a filter that matched nothing would also
        // exit with 0, but would report 0 tests passed.
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
        EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
        return;
    }
    auto xpath = KPTask::newTask<KPTask_XPathQuery>(1);
    xpath->setQuery("/r");
    auto parse = KPTask::newTask<KPTask_ParseXML>(1);
    for (const RefPtr<KPTask>& task : std::vector<RefPtr<KPTask>> { xpath, parse }) {
        SCOPED_TRACE(task->displayTitle().utf8());
        task->setLocalInVariable("document");
        task->setMandatory(true);
        auto arguments = Dictionary::create();
        // The document is well formed and matches the query, so the failure can't be put down to
        // its content.
        arguments->set("document", Value(KPDataValueHolder::holderWithData(
            Value(Data::create(std::string_view("<r>1</r>"))), "public.xml")));
        auto run = runTask(task, arguments);
        EXPECT_EQ(lastResult(*run), 1);
        // Both tasks must give this same sentence, the second one too, after the first has already
        // failed in the process.
        EXPECT_EQ(run->context->failMessage(),
            "XML and HTML documents need the module liborvex-xml.so, which is not installed.");
    }
}

} // namespace
