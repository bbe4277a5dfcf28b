// The snippet kit over the person's snippets file: what "s:te:" names read, and the update link that
// takes a changed file once the person agrees.

#include "RouterTestSupport.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "fs/Paths.h"
#include "model/KPSettings.h"
#include "services/KPTextExpander.h"
#include "services/KPTextExpanderSupport.h"
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace Orvex;

namespace {

class Snippets : public LinksTest::RouterTest {
public:
    // DecliningTheUpdateSwitchesExpansionOff ends with the setting off, and the setting is reached
    // through static calls rather than through the fixture, so it is turned on again here for the
    // tests that follow in the same process.
    ~Snippets() override { KPTextExpanderSupport::setTextExpanderEnabled(true); }

    void writeSnippets(const char* json)
    {
        std::filesystem::path file(KPTextExpander::snippetsFile().utf8());
        std::filesystem::create_directories(file.parent_path());
        // Opening the stream empties an earlier file, and the temporary closes at the end of the
        // statement, so the new JSON is on disk before the code under test looks at it.
        std::ofstream(file, std::ios::binary) << json;
    }
    Value read(const char* name) { return KPSystemActionContext::instance()->valueForVariable(name); }
    size_t queuedUpdates()
    {
        // The snippet support queues with the process's performer.
        size_t count = 0;
        // Counting takes the entries out of the queue, so a call reports what was queued since the
        // one before. An entry without a link adds 0.
        for (const auto& entry : KPActionPerformer::actionPerformer()->queue().takeAllQueuedActions())
            count += entry->url() && entry->url()->absoluteString() == "orvex://$updateTextExpanderSnippets";
        return count;
    }
};

} // namespace

TEST_F(Snippets, SnippetNamesExpandOnlyWhatThePersonAgreedToShare)
{
    KPTextExpanderSupport::maybeUpdateTextExpanderSnippets();
    EXPECT_FALSE(KPTextExpanderSupport::textExpanderInstalled());
    EXPECT_EQ(queuedUpdates(), 0u) << "no snippets file, nothing to ask";
    EXPECT_TRUE(read("s:te:sig").isNil());

    writeSnippets(R"({ "sig": "Best,\nJane", "sig2": "Jane Doe, Lanterns", "count": 5 })");
    EXPECT_TRUE(KPTextExpanderSupport::textExpanderInstalled());
    EXPECT_TRUE(read("s:te:sig").isNil()) << "a file not yet taken expands nothing";
    KPTextExpanderSupport::maybeUpdateTextExpanderSnippets();
    EXPECT_EQ(queuedUpdates(), 1u);

    // The answer must be waiting before the link is routed, because the question comes up while
    // the link is being handled.
    m_presenter->tapActionWithTitle("Yes");
    route("orvex://$updateTextExpanderSnippets");
    EXPECT_TRUE(KPTextExpander::snippetsShared());
    EXPECT_EQ(read("s:te:sig"), Value("Best,\nJane"));
    // "sig" is also the start of "sig2"; if it matched first, the result would be the text of
    // "sig" followed by a stray 2.
    EXPECT_EQ(read("s:te:sig2"), Value("Jane Doe, Lanterns")) << "the longer abbreviation wins";
    EXPECT_TRUE(read("s:te:count").isNil()) << "only texts are snippets";
    EXPECT_TRUE(read("s:te:nothing").isNil());
    auto run = KPRuntimeActionContext::initWithAction(addAction("0A2F7C44-1D3B-4E55-8F60-7A8B9C0D1E2F", "snip", "Snip"));
    // The text after = is used when the snippet is unknown, so $(s:te:nothing=-) becomes a single
    // dash.
    EXPECT_EQ(run->expandMacro(String("Regards: $(s:te:sig) $(s:te:nothing=-)"), true), "Regards: Best,\nJane -");
    EXPECT_EQ(KPTextExpanderSupport::textExpander()->stringByExpandingAbbreviations("sig2 / sig"),
        "Jane Doe, Lanterns / Best,\nJane");
    struct stat info;
    ASSERT_EQ(::stat(KPTextExpander::sharedSnippetsFile().utf8().c_str(), &info), 0);
    // The mask drops the file type bits; 0600 lets the owner read and write and gives group and
    // others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    KPTextExpanderSupport::maybeUpdateTextExpanderSnippets();
    EXPECT_EQ(queuedUpdates(), 0u) << "nothing changed since";

    // A changed file waits for the next agreement; the snippets taken before go on expanding.
    writeSnippets(R"({ "sig": "Cheers" })");
    KPTextExpanderSupport::maybeUpdateTextExpanderSnippets();
    EXPECT_EQ(queuedUpdates(), 1u);
    EXPECT_EQ(read("s:te:sig"), Value("Best,\nJane"));

    // A file that is not an object of texts is not taken.
    writeSnippets("[ \"sig\" ]");
    // This call takes a file without a question, so the old text survives because the array is
    // refused, not because consent is missing.
    KPTextExpanderSupport::updateTextExpanderSnippets();
    EXPECT_EQ(read("s:te:sig"), Value("Best,\nJane"));
}

TEST_F(Snippets, DecliningTheUpdateSwitchesExpansionOff)
{
    writeSnippets(R"({ "sig": "Best" })");
    KPTextExpanderSupport::updateTextExpanderSnippets();
    EXPECT_EQ(read("s:te:sig"), Value("Best"));
    writeSnippets(R"({ "sig": "Cheers" })");

    // The first file was taken by then, so the nil read below comes from the refusal and not from
    // a lack of snippets.
    m_presenter->tapActionWithTitle("No");
    route("orvex://$updateTextExpanderSnippets");
    EXPECT_FALSE(KPSettings::getInstance().textExpanderEnabled());
    EXPECT_TRUE(read("s:te:sig").isNil());
    KPTextExpanderSupport::maybeUpdateTextExpanderSnippets();
    EXPECT_EQ(queuedUpdates(), 0u) << "switched off, nothing is asked";
}
