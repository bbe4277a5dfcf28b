/*
 * Runs the media query task and checks the KPMediaQuery it leaves in its output: the type, the
 * exact match flag and the filter dictionary. Each run goes through runMediaTask, which supplies
 * the variables and brings back the output, and queryOf turns that into a typed query. The last
 * test runs nothing and looks only at the task's description and at whether it takes input.
 */
#include "avtasks/MediaTaskTestSupport.h"
#include "tasks/media/KPTask_MediaQuery.h"
#include "text/AttributedString.h"
#include "utilities/KPMediaQuery.h"

using namespace Orvex;
using namespace OrvexTest;
using namespace MediaTaskTest;

namespace {

class MediaQueryTaskTest : public FlowTest { };

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value. It
// returns null on a mismatch, so callers assert on the query before they use it.
RefPtr<KPMediaQuery> queryOf(const Outcome& outcome)
{
    auto* query = outcome.value.as<KPMediaQuery>();
    EXPECT_TRUE(query) << "the output is no media query";
    return query;
}

} // namespace

// Filters are expanded with the run's variables; those that come out empty are left out of the value.
TEST_F(MediaQueryTaskTest, FiltersAreExpandedAndEmptyOnesLeftOut)
{
    auto task = KPTask::newTask<KPTask_MediaQuery>(1);
    task->setMediaQueryType(2);
    task->setArtist("$(band)");
    task->setGenre("$(nothing)");
    task->setAlbumTitle("Northern");
    task->setComposer("");
    task->setExactMatch(true);
    // "$(band)" becomes "Nora Lind", while "$(nothing)" expands to an empty text and is dropped
    // like the empty composer. With the fixed album title, two filters remain.
    auto outcome = runMediaTask(task, {}, Dictionary::create({ { "band", "Nora Lind" }, { "nothing", "" } }));
    EXPECT_EQ(outcome.result, 0);
    auto query = queryOf(outcome);
    ASSERT_TRUE(query);
    EXPECT_EQ(query->mediaQueryType(), 2);
    EXPECT_TRUE(query->exactMatch());
    ASSERT_TRUE(query->filter());
    EXPECT_EQ(query->filter()->count(), 2u);
    EXPECT_EQ(query->filter()->get("artist").description(), "Nora Lind");
    EXPECT_EQ(query->filter()->get("albumTitle").description(), "Northern");

    // No filter at all: an empty filter, which matches the whole library, and still a success.
    auto plain = KPTask::newTask<KPTask_MediaQuery>(1);
    auto bare = runMediaTask(plain);
    EXPECT_EQ(bare.result, 0);
    auto bareQuery = queryOf(bare);
    ASSERT_TRUE(bareQuery);
    EXPECT_EQ(bareQuery->mediaQueryType(), 0);
    // Both a missing and an empty dictionary count as no filter.
    EXPECT_TRUE(!bareQuery->filter() || bareQuery->filter()->count() == 0);
}

// The override variable names a type by number; anything outside the table keeps the chosen type, and
// a text that is no whole number counts as 0.
TEST_F(MediaQueryTaskTest, TheTypeVariableOverridesWithinTheTable)
{
    struct Case {
        const char* name;
        Value variable;
        int64_t expected;
    };
    // The task's own type is 5, so a 5 here means the override was ignored. "Playlists" is the
    // label of type 3 but still gives 0, since names are not looked up.
    const Case cases[] = {
        { "playlists", Value(String("3")), 3 },
        { "number", Value(8), 8 },
        { "negative", Value(String("-1")), 5 },
        { "past the table", Value(String("9")), 5 },
        { "unset", Value(), 5 },
        { "a name", Value(String("Playlists")), 0 },
    };
    for (const auto& test : cases) {
        auto task = KPTask::newTask<KPTask_MediaQuery>(1);
        task->setMediaQueryType(5);
        task->setMediaQueryTypeVariable("kind");
        auto variables = Dictionary::create();
        // The unset row leaves "kind" out of the variables altogether.
        if (test.variable)
            variables->set(Value(String("kind")), test.variable);
        auto outcome = runMediaTask(task, {}, variables);
        auto query = queryOf(outcome);
        ASSERT_TRUE(query) << test.name;
        EXPECT_EQ(query->mediaQueryType(), test.expected) << test.name;
    }
}

TEST_F(MediaQueryTaskTest, DescriptionAndInput)
{
    auto task = KPTask::newTask<KPTask_MediaQuery>(1);
    task->setMediaQueryType(3);
    task->setLocalOutVariable("q");
    EXPECT_EQ(task->attributedDescription()->string(), "Create media query for \"Playlists\" and assign it to q");
    task->setMediaTitle("Road");
    task->setComposer("$(who)");
    // The description shows "$(who)" as typed; expansion belongs to a run.
    EXPECT_EQ(task->attributedDescription()->string(), "Create media query for \"Playlists\" where 'Title'=Road, 'Composer'=$(who) and assign it to q");
    EXPECT_FALSE(task->takesInput());
    // A reference to another variable, such as $(who), does not count as taking input; $(input) in
    // a filter does.
    task->setArtist("$(input)");
    EXPECT_TRUE(task->takesInput());
    EXPECT_EQ(task->decorationAppUID(), "apple-music");
}
