#include "InteractionTestSupport.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "tasks/interaction/KPTask_EditList.h"
#include "ui/ViewController.h"
#include "utilities/UIAlertControllerExtended.h"
#include "utilities/UIViewControllerExtended.h"
#include "viewers/KPListEditor.h"
#include "viewers/KPValueEditorScreens.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

// A list editor screen that shows nothing but keeps the editor it was opened with.
class RecordingListScreens final : public KPValueEditorScreens {
public:
    RefPtr<ViewController> showListEditor(KPListEditor& editor, ViewController*) override
    {
        m_editor = &editor;
        auto screen = make<ViewController>();
        if (RefPtr<ViewController> top = UIAlertControllerExtended::presentedViewController())
            UIViewControllerExtended::presentViewController(*top, screen);
        m_screen = screen;
        return screen->presentingViewController() ? RefPtr<ViewController>(screen) : nullptr;
    }

    // Ends the editing as the screen's Done or Cancel would.
    bool close(bool success, RefPtr<Array> list = nullptr, String* error = nullptr)
    {
        if (list)
            m_editor->setList(list);
        bool closed = m_editor->finish(success, error);
        if (closed)
            m_screen->dismissViewController(false);
        return closed;
    }

    RefPtr<KPListEditor> m_editor;
    RefPtr<ViewController> m_screen;
};

class EditList : public FlowTest {
public:
    void SetUp() override
    {
        FlowTest::SetUp();
        scripted();
        KPValueEditorScreens::install(m_screens);
    }
    void TearDown() override
    {
        KPValueEditorScreens::install(nullptr);
        FlowTest::TearDown();
    }

    RefPtr<KPListEditor> openedEditor()
    {
        runLoopUntil(RunLoop::main(), [&] { return m_screens->m_editor && m_screens->m_screen->presentingViewController(); });
        return m_screens->m_editor;
    }

    RefPtr<RecordingListScreens> m_screens { make<RecordingListScreens>() };
};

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
    const Case cases[] = {
        { "empty input opens even without Always Prompt", Value(), false, names({}) },
        { "a single text is a list of one", Value("milk"), true, names({ "milk" }) },
        { "a list", names({ "a", "b" }), true, names({ "a", "b" }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_screens->m_editor = nullptr;
        auto task = KPTask::newTask<KPTask_EditList>(1);
        task->setAlwaysPromptAlt(c.alwaysPrompt);
        task->setLocalOutVariable("items");
        auto run = startWithVariables(FlowTest::makeAction({ task }), { { "$current", c.input } });
        auto editor = openedEditor();
        ASSERT_TRUE(editor);
        EXPECT_EQ(Value(editor->list()), c.shown);
        EXPECT_EQ(editor->title(), String("Edit List"));
        ASSERT_TRUE(m_screens->close(true, names({ "x", "y" }).asArray()));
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
    auto passed = runWithVariables(FlowTest::makeAction({ task }), { { "$current", names({ "a", "b", "c" }) } });
    EXPECT_EQ(int64_t(passed->outcome.result), 0);
    EXPECT_FALSE(passed->variable("items"));
    EXPECT_FALSE(m_screens->m_editor);

    task->setAlwaysPromptAlt(true);
    task->setMandatory(true);
    auto run = startWithVariables(FlowTest::makeAction({ task }), { { "$current", names({ "a" }) } });
    ASSERT_TRUE(openedEditor());
    String error;
    EXPECT_FALSE(m_screens->close(true, Array::create(), &error));
    EXPECT_EQ(error, String("List should not be empty"));
    ASSERT_TRUE(m_screens->close(false));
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
    const Case cases[] = {
        { Value("16"), 16 }, { Value(int64_t(25)), 25 }, { Value("31"), 31 }, { Value("23"), 7 }, { Value("36"), 7 },
        { Value("-1"), 7 }, { Value("photos"), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named.description().utf8());
        m_screens->m_editor = nullptr;
        auto task = KPTask::newTask<KPTask_EditList>(1);
        task->setDataType(7);
        task->setDataTypeVariable("kind");
        auto run = startWithVariables(FlowTest::makeAction({ task }), { { "kind", c.named } });
        auto editor = openedEditor();
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->dataType(), c.type);
        ASSERT_TRUE(m_screens->close(false));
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
    task->setSortBy("self.size,self.name");
    auto run = startWithVariables(FlowTest::makeAction({ task }),
        { { "$current", Value(Array::create({ entry("b", 1), entry("c", 2), entry("a", 2), entry("d", 3) })) } });
    auto editor = openedEditor();
    ASSERT_TRUE(editor);
    std::vector<String> order;
    for (const Value& element : editor->list()->items())
        order.push_back(element.asDictionary()->get(Value("name")).description());
    // Descending by size; equal sizes by name, ascending.
    EXPECT_EQ(order, (std::vector<String> { "d", "a", "c", "b" }));
    ASSERT_TRUE(m_screens->close(false));
    ASSERT_TRUE(run->finish());
}
