/*
 * Performs the list editing task and plays the user on the editor it opens. A test starts the run,
 * waits in openedEditor until the editor is on screen, checks what it was given, ends it through
 * close and then needs finish() to succeed before reading the result. Covered are how the input
 * becomes the edited list, when the editor is skipped, and how data type and sort order are
 * settled before editing.
 */
#include "InteractionTestSupport.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "tasks/interaction/KPTask_EditList.h"
#include "ui/NavigationController.h"
#include "viewers/KPListEditor.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

class EditList : public FlowTest {
public:
    // The test framework builds a new fixture for each test, so scripted() is called before any of
    // them opens an editor.
    EditList() { scripted(); }

    // The editor of the task's run once it is on screen; null when none came in time.
    static RefPtr<KPListEditor> openedEditor(KPTask_EditList& task)
    {
        RefPtr<KPListEditor> editor;
        // The editor object can exist before it is presented. Waiting for the presenting
        // controller too ensures that Done or Cancel acts on an editor that is really open.
        runLoopUntil(RunLoop::main(), [&] {
            editor = task.listEditor();
            return editor && editor->navigationController() && editor->navigationController()->presentingViewController();
        });
        return editor;
    }

    // Ends the editing as Done (with the list) or Cancel would.
    static void close(KPListEditor& editor, bool done, Value list = Value())
    {
        // An empty list argument leaves the editor's list alone. A given one has to be set before
        // doDone(), which ends the editing.
        if (list)
            editor.setList(list.asArray());
        if (done)
            editor.doDone();
        else
            editor.doCancel();
    }
};

// Builds expected and replacement lists; no texts give an empty list rather than an empty Value.
Value names(const std::vector<const char*>& texts)
{
    auto list = Array::create();
    for (const char* text : texts)
        list->append(Value(text));
    return Value(list);
}

} // namespace

TEST_F(EditList, OpensOnTheInputAndWritesTheEditedList)
{
    struct Case {
        const char* name;
        Value input;
        bool alwaysPrompt;
        Value shown;
    };
    // The input is brought into list form before editing: nothing becomes an empty list and "milk"
    // becomes a list holding "milk". Always Prompt is off in the first case, so there the editor
    // opens just because there is nothing to pass on.
    const Case cases[] = {
        { "empty input opens even without Always Prompt", Value(), false, names({}) },
        { "a single text is a list of one", Value("milk"), true, names({ "milk" }) },
        { "a list", names({ "a", "b" }), true, names({ "a", "b" }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = KPTask::newTask<KPTask_EditList>(1);
        task->setAlwaysPromptAlt(c.alwaysPrompt);
        task->setLocalOutVariable("items");
        auto run = startWithVariables(FlowTest::makeAction({ task }), { { "$current", c.input } });
        auto editor = openedEditor(*task);
        ASSERT_TRUE(editor);
        EXPECT_EQ(Value(editor->list()), c.shown);
        // The new list differs from each input, so "items" can hold x and y only if the edited
        // list was written.
        close(*editor, true, names({ "x", "y" }));
        ASSERT_TRUE(run->finish());
        EXPECT_EQ(int64_t(run->result().outcome.result), 0);
        EXPECT_EQ(run->result().variable("items"), names({ "x", "y" }));
    }
}

TEST_F(EditList, AGivenListPassesAndCancelWritesNothing)
{
    auto task = KPTask::newTask<KPTask_EditList>(1);
    task->setAlwaysPromptAlt(false);
    task->setLocalOutVariable("items");
    // With Always Prompt off, a filled list passes with result 0. No editor opens and "items"
    // stays unset.
    auto passed = runWithVariables(FlowTest::makeAction({ task }), { { "$current", names({ "a", "b", "c" }) } });
    EXPECT_EQ(int64_t(passed->outcome.result), 0);
    EXPECT_FALSE(passed->variable("items"));
    EXPECT_TRUE(scripted().presentedControllers().empty());

    task->setAlwaysPromptAlt(true);
    task->setMandatory(true);
    auto run = startWithVariables(FlowTest::makeAction({ task }), { { "$current", names({ "a" }) } });
    auto editor = openedEditor(*task);
    ASSERT_TRUE(editor);
    // The task's setting reaches the editor, yet Cancel still ends the run, with result 2.
    EXPECT_TRUE(editor->mandatory());
    close(*editor, false);
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(int64_t(run->result().outcome.result), 2);
    EXPECT_FALSE(run->result().variable("items"));
}

// Every data type the editor offers can be chosen at run time; a number it does not offer keeps the
// stored type.
TEST_F(EditList, TheDataTypeVariableChoosesAnyTypeTheEditorOffers)
{
    struct Case {
        Value named;
        int64_t type;
    };
    // 23, 36 and -1 are not offered, so the stored 7 stays. "photos" holds no number and reads as
    // 0, which is offered, so it gives 0 and not the stored type.
    const Case cases[] = {
        { Value("16"), 16 }, { Value(int64_t(25)), 25 }, { Value("31"), 31 }, { Value("23"), 7 }, { Value("36"), 7 },
        { Value("-1"), 7 }, { Value("photos"), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named.description().utf8());
        auto task = KPTask::newTask<KPTask_EditList>(1);
        // No offered number in the cases is 7, so a 7 in the editor shows that the stored type was
        // kept.
        task->setDataType(7);
        task->setDataTypeVariable("kind");
        auto run = startWithVariables(FlowTest::makeAction({ task }), { { "kind", c.named } });
        auto editor = openedEditor(*task);
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->dataType(), c.type);
        close(*editor, false);
        ASSERT_TRUE(run->finish());
    }
}

TEST_F(EditList, SortsBeforeEditing)
{
    auto entry = [](const char* name, int64_t size) {
        auto record = Dictionary::create();
        record->set(Value("name"), Value(name));
        record->set(Value("size"), Value(size));
        return Value(record);
    };
    auto task = KPTask::newTask<KPTask_EditList>(1);
    task->setSort(KPTask_EditList::Descending);
    // Two keys separated by a comma, each a path that starts at the list element. Descending
    // reverses the first key; the second settles ties in ascending order.
    task->setSortBy("self.size,self.name");
    // Size 3 puts "d" first and size 1 puts "b" last. "c" and "a" share size 2 and arrive as c, a,
    // so the expected a, c proves that the name decided and not the input order.
    auto run = startWithVariables(FlowTest::makeAction({ task }),
        { { "$current", Value(Array::create({ entry("b", 1), entry("c", 2), entry("a", 2), entry("d", 3) })) } });
    auto editor = openedEditor(*task);
    ASSERT_TRUE(editor);
    std::vector<String> order;
    for (const Value& element : editor->list()->items())
        order.push_back(element.asDictionary()->get(Value("name")).description());
    // Descending by size; equal sizes by name, ascending.
    EXPECT_EQ(order, (std::vector<String> { "d", "a", "c", "b" }));
    close(*editor, false);
    ASSERT_TRUE(run->finish());
}
