/*
 * Checks how a KPActionContext turns a variable's value into KPChoice objects for a task, and how
 * sortChoices orders such a list. A test sets properties on the fixture's task, hands a source to
 * choicesFrom, which stores it in the context and asks for the choices, and compares the result
 * with expectChoices. Context and task live through a whole test, so a setting made for one step
 * stays in force for the next until it is changed.
 */
#include "engine/KPActionContext.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Set.h"
#include "utilities/KPChoice.h"
#include <gtest/gtest.h>
#include <vector>

using namespace Orvex;

namespace {

// The properties of the choice task that dynamic choices read.
class StandInChoiceTask final : public Object {
    ORVEX_OBJECT(StandInChoiceTask, Object)
public:
    String dynamicSource() const { return m_dynamicSource; }
    void setDynamicSource(String value) { m_dynamicSource = std::move(value); }
    String dynamicNameProp() const { return m_dynamicNameProp; }
    void setDynamicNameProp(String value) { m_dynamicNameProp = std::move(value); }
    String dynamicValueProp() const { return m_dynamicValueProp; }
    void setDynamicValueProp(String value) { m_dynamicValueProp = std::move(value); }
    int64_t presentation() const { return m_presentation; }
    void setPresentation(int64_t value) { m_presentation = value; }
    String dynamicFolderCondition() const { return m_dynamicFolderCondition; }
    void setDynamicFolderCondition(String value) { m_dynamicFolderCondition = std::move(value); }

private:
    String m_dynamicSource { "source" };
    String m_dynamicNameProp;
    String m_dynamicValueProp;
    int64_t m_presentation { 0 };
    String m_dynamicFolderCondition;
};

struct Expected {
    const char* name;
    Value value;
    bool isFolder { false };
};

void expectChoices(const RefPtr<Array>& choices, std::initializer_list<Expected> expected)
{
    ASSERT_TRUE(choices);
    // Checked before the loop so that the index i stays within the array. A failed ASSERT leaves
    // only this helper; the calling test goes on.
    ASSERT_EQ(choices->count(), expected.size());
    size_t i = 0;
    for (const auto& item : expected) {
        auto* choice = (*choices)[i++].as<KPChoice>();
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->name(), String(item.name));
        EXPECT_EQ(choice->value(), item.value) << item.name;
        EXPECT_EQ(choice->isFolder(), item.isFolder) << item.name;
    }
}

class DynamicChoices : public ::testing::Test {
protected:
    // Also runs after the test with the broken folder condition, so the names bound for
    // expressions must be gone even when one fails.
    void TearDown() override
    {
        for (const char* name : { "$element", "self", "$choiceValue", "$choiceName" })
            EXPECT_FALSE(m_context->valueForVariable(name)) << name;
    }
    RefPtr<Array> choicesFrom(const Value& source)
    {
        m_context->setValueForVariable("source", source);
        return m_context->choicesForTask(Value(m_task));
    }

    RefPtr<KPActionContext> m_context { make<KPActionContext>() };
    RefPtr<StandInChoiceTask> m_task { make<StandInChoiceTask>() };
};

} // namespace

// The context gets the task only as a Value and cannot know this class, so these registered names
// are its way to the settings.
ORVEX_DEFINE_CLASS(
    StandInChoiceTask,
    b.property<&StandInChoiceTask::dynamicSource, &StandInChoiceTask::setDynamicSource>("dynamicSource");
    b.property<&StandInChoiceTask::dynamicNameProp, &StandInChoiceTask::setDynamicNameProp>("dynamicNameProp");
    b.property<&StandInChoiceTask::dynamicValueProp, &StandInChoiceTask::setDynamicValueProp>("dynamicValueProp");
    b.property<&StandInChoiceTask::presentation, &StandInChoiceTask::setPresentation>("presentation");
    b.property<&StandInChoiceTask::dynamicFolderCondition, &StandInChoiceTask::setDynamicFolderCondition>(
        "dynamicFolderCondition"))

TEST_F(DynamicChoices, ListElementsInOrderNamedByTheirText)
{
    auto choices = choicesFrom(Array::create({ "pear", 7, "apple" }));
    expectChoices(choices, { { "pear", "pear" }, { "7", 7 }, { "apple", "apple" } });
    EXPECT_EQ((*choices)[1].as<KPChoice>()->dataSourceValue(), Value(7));
}

TEST_F(DynamicChoices, NameExpressionValueReferenceAndFolderCondition)
{
    auto docs = Dictionary::create({ { "title", "Docs" }, { "id", "dir-1" } });
    auto note = Dictionary::create({ { "title", "Note" }, { "id", "file-2" } });
    m_task->setDynamicNameProp("$($element.title) ($(self.id))");
    // The reference narrows the value from the whole dictionary to its id, "dir-1" for docs. The
    // name is built separately, through $element and self alike.
    m_task->setDynamicValueProp("$choiceValue.id");
    m_task->setPresentation(2);
    // SELF is the choice's value, not the element, and $(prefix) is expanded first: "dir-1" begins
    // with "dir-", "file-2" does not.
    m_task->setDynamicFolderCondition("SELF BEGINSWITH '$(prefix)'");
    m_context->setValueForVariable("prefix", "dir-");
    auto choices = choicesFrom(Array::create({ docs, note }));
    expectChoices(choices, { { "Docs (dir-1)", "dir-1", true }, { "Note (file-2)", "file-2" } });
    EXPECT_EQ((*choices)[0].as<KPChoice>()->dataSourceValue(), Value(docs));

    // Folders are marked only in presentation 2; "$in" is the context's input.
    m_context->setValueForVariable("$current", "file-2");
    m_task->setDynamicFolderCondition("SELF == $in");
    expectChoices(choicesFrom(Array::create({ docs, note })),
        { { "Docs (dir-1)", "dir-1" }, { "Note (file-2)", "file-2", true } });
    m_task->setPresentation(1);
    expectChoices(
        choicesFrom(Array::create({ docs, note })), { { "Docs (dir-1)", "dir-1" }, { "Note (file-2)", "file-2" } });

    // A folder condition that fails marks no folder and keeps the choices.
    m_task->setPresentation(2);
    // The right operand is left out, so the condition cannot be parsed.
    m_task->setDynamicFolderCondition("SELF BEGINSWITH");
    expectChoices(choicesFrom(Array::create({ docs })), { { "Docs (dir-1)", "dir-1" } });
}

TEST_F(DynamicChoices, SetsAndMapsAreSortedByName)
{
    expectChoices(choicesFrom(Set::create({ "b", "c", "a" })), { { "a", "a" }, { "b", "b" }, { "c", "c" } });

    auto map = Dictionary::create({ { "zeta", 1 }, { "alpha", 2 } });
    expectChoices(choicesFrom(map), { { "alpha", 2 }, { "zeta", 1 } });

    // Sorting uses the finished names: "item 1" comes from zeta and "item 2" from alpha, so the
    // two entries change places.
    m_task->setDynamicNameProp("item $(self)");
    expectChoices(choicesFrom(map), { { "item 1", 1 }, { "item 2", 2 } });
}

TEST_F(DynamicChoices, TextLinesBecomeChoicesInTheirOrder)
{
    // A line splits into name and value at "=" or at parentheses, and the value stays text: "1",
    // not 1. A line with neither serves as both, and the empty lines at the end give no choice.
    auto choices = choicesFrom("a=1\nb(2)\nc\n\n");
    expectChoices(choices, { { "a", "1" }, { "b", "2" }, { "c", "c" } });
    EXPECT_EQ((*choices)[0].as<KPChoice>()->dataSourceValue(), Value("a"));

    m_task->setDynamicNameProp("$($choiceName): $($choiceValue)");
    // Spaces around the name and the value are dropped: "x = one " gives "x" and "one".
    expectChoices(choicesFrom("x = one \ny=two"), { { "x: one", "one" }, { "y: two", "two" } });

    m_task->setDynamicNameProp(String());
    // Text that holds a JSON object is read as a map, not as one line.
    expectChoices(choicesFrom("{\"k\": \"v\"}"), { { "k", "v" } });
}

TEST_F(DynamicChoices, OtherSourcesGiveNoChoices)
{
    // The result is a null array, not an empty one, so callers must test it before use.
    EXPECT_FALSE(choicesFrom(42));
    m_context->setValueForVariable("source", Value());
    EXPECT_FALSE(m_context->choicesForTask(Value(m_task)));
    m_task->setDynamicSource(String());
    EXPECT_FALSE(m_context->choicesForTask(Value(m_task)));
}

TEST(ChoiceSorting, SortsByDisplayNameKeepingEqualNamesInOrder)
{
    auto first = KPChoice::choiceWithName("b", 1);
    auto second = KPChoice::choiceWithName("a", 2);
    auto third = KPChoice::choiceWithName("b", 3);
    auto sorted = KPActionContext::sortChoices(*Array::create({ first, second, third }));
    ASSERT_EQ(sorted->count(), 3u);
    // Compared by identity, since two choices share the name "b". The input b(1), a(2), b(3) must
    // come out as a(2), b(1), b(3).
    EXPECT_EQ((*sorted)[0].object(), second.get());
    EXPECT_EQ((*sorted)[1].object(), first.get());
    EXPECT_EQ((*sorted)[2].object(), third.get());
}
