// The web tasks against peers doing the same work in the same run. HTTP Request fetches a 10 MB body from
// a loopback server into its data value, beside libcurl's easy interface into a callback that keeps
// nothing; Filter with XPath runs a query over a 5 MB document (parsing, query, the elements the workflow
// gets), beside libxml2 parsing the same bytes and evaluating the same query. The outputs are checked
// equal (the fetched bytes; match count and texts) before anything is timed, and the two fetches are
// timed in turn; the program prints each ratio beside its target and exits non-zero when one is over.

#include "engine/KPFlatWorkflow.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "engine/KPWorkflowRunner.h"
#include "engine/KPWorkflowRunnerClient.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "engine/KPLocalActionContext.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "support/BenchSupport.h"
#include "support/OneTaskRun.h"
#include "support/TemporaryFolder.h"
#include "tasks/textweb/KPTask_HTTPRequest.h"
#include "tasks/textweb/KPTask_XPathQuery.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPHTMLElement.h"
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <thread>

using namespace Orvex;

namespace {

// The folder is made on the first call and stays until the program ends. main puts its path into
// ORVEX_HOME before the first task runs.
OrvexBench::TemporaryFolder& dataRoot()
{
    static OrvexBench::TemporaryFolder folder("orvex-bench-web");
    return folder;
}

// Built once, on first use: 10 * 1024 * 1024 = 10485760 letters. The fixed starting state gives
// the same body in each run of the program, so runs can be compared.
const std::string& bigBody()
{
    static const std::string body = [] {
        std::string text(10 * 1024 * 1024, '\0');
        uint32_t state = 7;
        for (char& c : text) {
            // The unsigned 32-bit arithmetic wraps by design. The letter comes from the top byte,
            // since the low bits of such a generator repeat after short periods. First step: 7 *
            // 1664525 + 1013904223 = 1025555898, whose top byte is 61, and 61 % 26 = 9 gives 'j'.
            state = state * 1664525u + 1013904223u;
            c = static_cast<char>('a' + (state >> 24) % 26);
        }
        return text;
    }();
    return body;
}

// The loopback server, listening for the whole program.
struct Server {
    httplib::Server http;
    std::thread thread;
    int port { 0 };
    Server()
    {
        http.Get("/big", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(bigBody(), "application/octet-stream");
        });
        // Binding comes before the thread starts, so the port is known here and link() can name it
        // as soon as the constructor returns.
        port = http.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { http.listen_after_bind(); });
        // Waits until the server thread accepts requests, at most 1000 * 5 ms = 5 seconds, so that
        // the first fetch does not race the start.
        for (int wait = 0; wait < 1000 && !http.is_running(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~Server()
    {
        // stop() makes listen_after_bind return, which lets join() finish. A thread still joinable
        // at its destruction would terminate the program.
        http.stop();
        thread.join();
    }
    std::string link() const { return "http://127.0.0.1:" + std::to_string(port) + "/big"; }
};

Server& server()
{
    static Server shared;
    return shared;
}

using OrvexBench::OneTaskRun;

OneTaskRun& httpRun()
{
    // The task is built once and reused, so its setup stays out of the later timed fetches.
    // Calling server() in here also completes the server first, so it is destroyed after this run.
    static OneTaskRun prepared = [] {
        auto task = KPTask::newTask<KPTask_HTTPRequest>(1);
        task->setUrl(String(server().link()));
        task->setShowProgress(false);
        task->setLocalOutVariable("answer");
        return OneTaskRun(task);
    }();
    return prepared;
}

RefPtr<Data> ourFetchedData()
{
    // A result of another kind gives null, which ourFetch turns into 0 bytes; fetchInTurn then
    // sees a size that differs from the body's.
    auto* holder = httpRun().run().as<KPDataValueHolder>();
    return holder ? holder->data() : nullptr;
}

size_t ourFetch()
{
    auto data = ourFetchedData();
    return data ? data->length() : 0;
}

// curl passes an element size of 1, so count is the number of bytes. Returning anything other than
// count would make curl abort the transfer.
size_t discard(char*, size_t, size_t count, void* total)
{
    *static_cast<size_t*>(total) += count;
    return count;
}

size_t curlFetch()
{
    // One handle serves the repeated fetches, so curl can reuse its connection. It outlives total,
    // which is why the write target is set again on each call.
    static CURL* easy = curl_easy_init();
    size_t total = 0;
    std::string link = server().link();
    curl_easy_setopt(easy, CURLOPT_URL, link.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &total);
    curl_easy_perform(easy);
    return total;
}

size_t keep(char* bytes, size_t, size_t count, void* kept)
{
    static_cast<std::string*>(kept)->append(bytes, count);
    return count;
}

// What curl's fetch hands over, kept for the check rather than counted as the timed fetch does.
std::string curlFetchedBytes()
{
    CURL* easy = curl_easy_init();
    std::string kept;
    std::string link = server().link();
    curl_easy_setopt(easy, CURLOPT_URL, link.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &keep);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &kept);
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    return kept;
}

// Each fetch answers whether it brought the whole body.
void fetchInTurn(benchmark::State& state)
{
    // Taken before the measuring starts, so that building the body cannot fall into a timed fetch.
    size_t size = bigBody().size();
    OrvexBench::measureInTurn(state, [&] { return ourFetch() == size; }, [&] { return curlFetch() == size; });
}

const char* const query = "//item[@kind='lamp']/name";

const std::string& bigDocument()
{
    static const std::string document = [] {
        std::string text = "<?xml version=\"1.0\"?>\n<catalog>\n";
        // The size is tested before each item, so the text ends just past 5 * 1024 * 1024 bytes.
        // index % 7 is zero for items 0, 7, 14 and so on: these become "lamp", and the query
        // matches one item in seven.
        for (int index = 0; text.size() < 5 * 1024 * 1024; ++index) {
            text += "<item id=\"" + std::to_string(index) + "\" kind=\"" + (index % 7 ? "wick" : "lamp") + "\"><name>Item "
                + std::to_string(index) + "</name><price>" + std::to_string(index % 97) + ".50</price></item>\n";
        }
        return text + "</catalog>\n";
    }();
    return document;
}

OneTaskRun& xpathRun()
{
    static OneTaskRun prepared = [] {
        auto task = KPTask::newTask<KPTask_XPathQuery>(1);
        task->setQuery(query);
        return OneTaskRun(task, "document", Value(Data::create(std::string_view(bigDocument()))));
    }();
    return prepared;
}

std::vector<std::string> ourQuery()
{
    std::vector<std::string> texts;
    // A result that is no array leaves the list empty, which the check in main refuses.
    if (auto* list = xpathRun().run().as<Array>()) {
        for (const Value& item : list->items())
            texts.push_back(item.as<KPHTMLElement>()->content().utf8());
    }
    return texts;
}

std::vector<std::string> libxmlQuery()
{
    std::vector<std::string> texts;
    const std::string& bytes = bigDocument();
    // The document is parsed anew in each call, so parsing counts in the timing. XML_PARSE_NONET
    // keeps the parser off the network.
    xmlDocPtr document = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, XML_PARSE_NONET);
    xmlXPathContextPtr context = xmlXPathNewContext(document);
    xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(query), context);
    if (result && result->nodesetval) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            // libxml2 returns a newly allocated copy of the text, which the caller must release
            // with xmlFree.
            xmlChar* content = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
            texts.emplace_back(reinterpret_cast<const char*>(content));
            xmlFree(content);
        }
    }
    // The result points at nodes of the document, so the document has to be freed last.
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    xmlFreeDoc(document);
    return texts;
}

void queryOurs(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ourQuery());
}

void queryLibxml(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(libxmlQuery());
}

} // namespace

// Real time is measured because part of a fetch happens on other threads, such as the server's,
// whose work the processor time of the measuring thread would miss.
BENCHMARK(fetchInTurn)->Name("fetch/inTurn")->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(queryOurs)->Name("xpath/orvex")->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(queryLibxml)->Name("xpath/libxml2")->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

int main(int argc, char** argv)
{
    // This has to be set before the first task runs, and curl's global setup belongs before the
    // first fetch, which starts the server thread.
    setenv("ORVEX_HOME", dataRoot().path().c_str(), 1);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::vector<char*> arguments(argv, argv + argc);
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    // Placed right after the program name, ahead of the user's own flags, so that a later flag can
    // still override it. The vector holds only pointers, so interleaving must live as long as the
    // run.
    arguments.insert(arguments.begin() + 1, interleaving);
    argc = static_cast<int>(arguments.size());
    argv = arguments.data();

    auto fetched = ourFetchedData();
    OrvexBench::expectSame("HTTP Request and curl fetch the same bytes",
        fetched && fetched->asStringView() == bigBody() && curlFetchedBytes() == bigBody());
    auto ours = ourQuery();
    // Two empty lists would be equal and prove nothing, hence the test that something was found.
    OrvexBench::expectSame("Filter with XPath and libxml2 find the same elements", !ours.empty() && ours == libxmlQuery());

    OrvexBench::RatioTable table;
    // The benchmark names here must match those registered above, or the table cannot find its
    // timings. 1.3 allows our fetch 30 percent more time than curl's.
    table.compareInTurn("HTTP Request 10 MB loopback: ours / curl easy", "fetch/inTurn", 1.3);
    table.comparePeer("XPath over 5 MB: ours / libxml2", "xpath/orvex", "xpath/libxml2", 2);
    return table.run(argc, argv);
}
