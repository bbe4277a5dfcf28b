/*
 * Checks what the task that returns a result to Siri leaves behind in the run's variables.
 * siriResult sets the glance size fields, the run expands the texts, and the tests read back the
 * $siri variables. The workflow arguments travel as one encoded query string, so the second test
 * takes that string apart again by the receiver's rules.
 */
#include "FlowTaskProbes.h"
#include "engine/KPLocalActionContext.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "net/URLComponents.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "tasks/flow/KPTask_ReturnToSiri.h"
#include "utilities/KPNamedValue.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

RefPtr<KPTask_ReturnToSiri> siriResult(int64_t size, int32_t columns = 1, int32_t rows = 1)
{
    auto task = KPTask::newTask<KPTask_ReturnToSiri>(1024);
    task->setGlanceSize(size);
    task->setCustomGlanceSizeCols(columns);
    task->setCustomGlanceSizeRows(rows);
    return task;
}

String shownValue(const Value& value)
{
    return value ? value.description() : String("nil");
}

} // namespace

using SiriResultTasks = FlowTest;

TEST_F(SiriResultTasks, GlanceSizesGiveColumnsAndRows)
{
    // Size 8 takes its columns and rows from the task's own fields, here 3 and 4. Size 4 gives 2
    // by 1 although the fields say 1 by 1, and 5 gives 2 by 2, as size 2 does.
    struct Case {
        int64_t size;
        int32_t columns;
        int32_t rows;
        const char* expected;
    } cases[] = {
        { 2, 1, 1, "2 2 2" },
        { 4, 1, 1, "4 2 1" },
        { 1, 1, 1, "1 1 1" },
        { 8, 3, 4, "8 3 4" },
        { 5, 1, 1, "5 2 2" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        auto task = siriResult(c.size, c.columns, c.rows);
        task->setResult(3);
        // Expands to nothing, and an empty message leaves $siriMessage unset rather than set to an
        // empty text.
        task->setMessage("$(unset)");
        auto run = FlowTest::run(FlowTest::makeAction({ task }));
        EXPECT_EQ(run->outcome.result, 0);
        String sizes = shownValue(run->variable("$siriGlanceSize")) + " " + shownValue(run->variable("$siriGlanceSizeCols")) + " "
            + shownValue(run->variable("$siriGlanceSizeRows"));
        EXPECT_EQ(sizes, String(c.expected));
        EXPECT_EQ(run->variable("$siriResult"), Value(int64_t(3)));
        EXPECT_FALSE(run->variable("$siriMessage"));
        EXPECT_FALSE(run->variable("$siriWorkflowArgs"));
    }
}

TEST_F(SiriResultTasks, WorkflowArgumentsKeepAmpersandsAndEqualSignsInsideTheirValues)
{
    auto task = siriResult(2);
    task->setMessage("Done: $(what)");
    task->setWorkflowUID("menu-1");
    // q is given twice and the later value wins, so three arguments make two entries.
    task->setArgumentList(Array::create({ Value(KPNamedValue::valueWithName("q", "first")),
        Value(KPNamedValue::valueWithName("q", "$(what)")), Value(KPNamedValue::valueWithName("note", "a b")) }));
    auto arguments = Dictionary::create({ { "what", Value(String("salt & pepper=2")) } });
    auto run = FlowTest::run(FlowTest::makeAction({ task }), arguments.get());
    EXPECT_EQ(run->variable("$siriMessage"), Value(String("Done: salt & pepper=2")));
    EXPECT_EQ(run->variable("$siriWorkflowUID"), Value(String("menu-1")));
    String query = run->variable("$siriWorkflowArgs").string();
    // Read back as the intents extension reads it: each entry split at "&", then at its first "=".
    auto entries = NSStringExtended::componentsSeparatedByString(query, "&");
    ASSERT_EQ(entries->count(), 2u) << query.utf8();
    auto decoded = [](const String& text) { return NSStringExtended::urlDecode(text); };
    // The & and = inside the value were encoded, so the first = in the entry is the one after the
    // name, and cutting there gives back the full value.
    String first = entries->at(0).string();
    EXPECT_EQ(decoded(first.substring(0, size_t(first.find(u'=')))), String("q"));
    EXPECT_EQ(decoded(first.substring(size_t(first.find(u'=')) + 1)), String("salt & pepper=2"));
    EXPECT_EQ(entries->at(1).string(), String("note=a%20b"));
}

TEST_F(SiriResultTasks, StoredZerosLoadAsTheDefaults)
{
    auto task = make<KPTask_ReturnToSiri>();
    task->setGlanceSize(0);
    task->setCustomGlanceSizeCols(0);
    task->setCustomGlanceSizeRows(0);
    // Turns the zeros into usable values: size 2, one column and one row.
    task->loadCompleted();
    EXPECT_EQ(task->glanceSize(), 2);
    EXPECT_EQ(task->customGlanceSizeCols(), 1);
    EXPECT_EQ(task->customGlanceSizeRows(), 1);
    EXPECT_TRUE(KPTask_ReturnToSiri::resultName(7).isNull());
}
