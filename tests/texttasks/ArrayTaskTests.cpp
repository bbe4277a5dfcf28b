// Sort, Filter, Transform and Swap: the cases that tell orders, limits and expression forms apart.
#include "TextTaskTestSupport.h"
#include "engine/KPRuntimeActionContext.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "tasks/textweb/KPTask_FilterArray.h"
#include "tasks/textweb/KPTask_SortArray.h"
#include "tasks/textweb/KPTask_SwapDictionary.h"
#include "tasks/textweb/KPTask_TransformArray.h"
#include "utilities/KPChoiceTimestamp.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "runtime/Data.h"
#include "services/KPBundleImage.h"
#include <set>

using namespace Orvex;
using namespace OrvexTest;

namespace {

using ArrayTasks = FlowTest;
using Outcome = TaskOutcome;

// Shortens the calls below. Leaving out the last argument runs the task without extra variables.
Outcome runOn(const RefPtr<KPTask>& task, Value input, RefPtr<Dictionary> more = nullptr)
{
    return runTextTask(task, std::move(input), std::move(more));
}

// Keeps the given order and any duplicates, since the tests compare positions in the result.
RefPtr<Array> textList(std::initializer_list<const char*> items)
{
    auto list = Array::create();
    for (const char* item : items)
        list->append(Value(String(item)));
    return list;
}

// A null argument leaves the key out altogether instead of storing an empty text. The transform
// test depends on this to tell a missing value from a present one.
RefPtr<Dictionary> person(const char* city, const char* name)
{
    auto entry = Dictionary::create();
    if (city)
        entry->set(Value(String("city")), Value(String(city)));
    if (name)
        entry->set(Value(String("name")), Value(String(name)));
    return entry;
}

TEST_F(ArrayTasks, SortOrdersByTextForms)
{
    auto sort = KPTask::newTask<KPTask_SortArray>(1);
    // The sort order of a new task is pinned first, because the runs below rely on it without
    // setting it.
    EXPECT_EQ(sort->sort(), KPTask_SortArray::Ascending);
    // Capitals sort before small letters, as their character codes do: "B" is 66, "a" is 97 and
    // "b" is 98. An order that ignores case would put "a" first.
    EXPECT_EQ(textsOf(runOn(sort, Value(textList({ "b", "B", "a" }))).value), (std::vector<String> { "B", "a", "b" }));
    auto numbers = Array::create({ Value(10), Value(9), Value(100) });
    // Numbers are compared as texts: "10" is the beginning of "100" and so comes first, and "100"
    // precedes "9" because "1" is less than "9". By value it would be 9, 10, 100.
    EXPECT_EQ(textsOf(runOn(sort, Value(numbers)).value), (std::vector<String> { "10", "100", "9" }));
    // A text is no array: nothing is written.
    EXPECT_FALSE(runOn(sort, Value(String("b,a"))).written);
}

// Two key paths are given, and the expected order shows that the second has no say.
TEST_F(ArrayTasks, SortDescendingFollowsTheFirstKeyPathOnly)
{
    auto sort = KPTask::newTask<KPTask_SortArray>(1);
    sort->setSort(KPTask_SortArray::Descending);
    sort->setSortBy("self.city,self.name");
    auto people = Array::create({ Value(person("Bonn", "Zoe")), Value(person("Aachen", "Max")), Value(person("Bonn", "Anna")) });
    auto sorted = runOn(sort, Value(people)).value;
    std::vector<String> names;
    for (const Value& entry : *sorted.asArray())
        names.push_back(entry.asDictionary()->get(Value(String("name"))).description());
    // Bonn comes before Aachen, so Max is last. Zoe stands before Anna in the input, and a
    // descending second key would keep her there. Expected is Anna, then Zoe: equal cities come
    // out in reverse input order, as if a stable ascending sort (Max, Zoe, Anna) were turned
    // round.
    EXPECT_EQ(names, (std::vector<String> { "Anna", "Zoe", "Max" }));
}

TEST_F(ArrayTasks, SortByUsagePutsUsedElementsFirst)
{
    auto sort = KPTask::newTask<KPTask_SortArray>(1);
    sort->setSort(KPTask_SortArray::ByUsage);
    // No history named: unchanged.
    EXPECT_EQ(textsOf(runOn(sort, Value(textList({ "c", "a", "b" }))).value), (std::vector<String> { "c", "a", "b" }));

    // The setting is a name, not the history itself: the task reads the variable called by this
    // name plus "-usageHistory", which is supplied below.
    sort->setUsageHistory("pick");
    auto history = Dictionary::create();
    auto often = make<KPChoiceTimestamp>();
    often->setUseCount(5);
    auto once = make<KPChoiceTimestamp>();
    once->setUseCount(1);
    history->set(Value(String("b")), Value(often));
    history->set(Value(String("d")), Value(once));
    auto variables = Dictionary::create({ { Value(String("pick-usageHistory")), Value(history) } });
    // "b" with 5 uses leads "d" with 1. The elements without a history entry follow as "a", "c",
    // although the input has "c" before "a".
    EXPECT_EQ(textsOf(runOn(sort, Value(textList({ "c", "d", "a", "b" })), variables).value),
        (std::vector<String> { "b", "d", "a", "c" }));
}

TEST_F(ArrayTasks, SortShowsItsOrderInItsIcon)
{
    // Pictures are compared through their PNG bytes. A missing image becomes an empty text, which
    // the loop rejects; otherwise two missing icons would count as equal.
    auto pngOf = [](const RefPtr<Image>& image) { return image ? std::string(ImageCodec::encodePNG(*image)->asStringView()) : std::string(); };
    // The last row is an order outside the three named ones: 0 has to show the ascending icon.
    const std::pair<int64_t, const char*> orders[] = { { 1, "sort-ascending" }, { 2, "sort-descending" }, { 3, "sort-by-favorites" },
        { 0, "sort-ascending" } };
    std::set<std::string> distinct;
    auto task = KPTask::newTask<KPTask_SortArray>(1);
    for (auto [order, name] : orders) {
        task->setSort(order);
        std::string shown = pngOf(task->icon());
        ASSERT_FALSE(shown.empty()) << name;
        EXPECT_EQ(shown, pngOf(KPBundleImage::named(name))) << name;
        distinct.insert(shown);
    }
    // Four rows but three pictures, since orders 1 and 0 share one. This also fails if all names
    // led to the same image, which the comparison inside the loop could not notice.
    EXPECT_EQ(distinct.size(), 3u);
}

TEST_F(ArrayTasks, FilterLimitsAndConditions)
{
    auto filter = KPTask::newTask<KPTask_FilterArray>(1);
    auto list = textList({ "apple", "banana", "cherry" });
    // The limit is a text, so it can hold something that is no number; the loop below tries such
    // values.
    filter->setMaxCount("2");
    EXPECT_EQ(textsOf(runOn(filter, Value(list)).value), (std::vector<String> { "apple", "banana" }));
    // None of these shortens the list. Above all, "0" stands for no limit and not for an empty
    // result.
    for (const char* count : { "abc", " 3", "0" }) {
        filter->setMaxCount(count);
        EXPECT_EQ(runOn(filter, Value(list)).value.asArray()->count(), 3u) << count;
    }
    // Clears the limit, so that from here on the expression alone decides what stays.
    filter->setMaxCount({});
    filter->setExpression("self BEGINSWITH 'b' OR self == 'cherry'");
    EXPECT_EQ(textsOf(runOn(filter, Value(list)).value), (std::vector<String> { "banana", "cherry" }));

    // The first runs above kept elements without an expression ever being set. Clearing it
    // explicitly is different: the run fails with 1 and writes nothing.
    filter->setExpression({});
    auto invalid = runOn(filter, Value(list));
    EXPECT_EQ(invalid.result, 1);
    EXPECT_FALSE(invalid.written);

    // No element matches. Because the task is mandatory, the empty result counts as a failure and
    // is not written.
    filter->setExpression("self == 'kiwi'");
    filter->setMandatory(true);
    auto empty = runOn(filter, Value(list));
    EXPECT_EQ(empty.result, 1);
    EXPECT_FALSE(empty.written);
}

TEST_F(ArrayTasks, FilterBindsMacroValuesAsLiterals)
{
    // A value holding quotes and operators is compared as one text, never read as condition text.
    auto filter = KPTask::newTask<KPTask_FilterArray>(1);
    // Pasted in as text, the value would turn this into self == 'x' OR 'a' == 'a', which is true
    // for all three elements. Bound as a literal, it matches just the element that equals it.
    filter->setExpression("self == '$(wanted)'");
    auto list = textList({ "a", "x' OR 'a' == 'a", "b" });
    auto variables = Dictionary::create({ { Value(String("wanted")), Value(String("x' OR 'a' == 'a")) } });
    EXPECT_EQ(textsOf(runOn(filter, Value(list), variables).value), (std::vector<String> { "x' OR 'a' == 'a" }));

    // The same without quotes round the macro. Pasted in, "OR TRUEPREDICATE" would let every
    // element through; as one literal it equals none of them, so the list comes out empty.
    filter->setExpression("self == $(wanted)");
    variables = Dictionary::create({ { Value(String("wanted")), Value(String("a OR TRUEPREDICATE")) } });
    auto outcome = runOn(filter, Value(list), variables);
    EXPECT_TRUE(textsOf(outcome.value).empty());
}

// Goes through the four forms an expression can take here: one key path, a bracketed list of them,
// a macro text, and "self" on input that is no list. They differ in what happens to an element
// without the value.
TEST_F(ArrayTasks, TransformExpressionForms)
{
    auto people = Array::create({ Value(person("Bonn", "Zoe")), Value(person("Aachen", nullptr)), Value(person(nullptr, "Max")),
        Value(person("Köln", nullptr)), Value(person("Ulm", "Eva")) });
    auto transform = KPTask::newTask<KPTask_TransformArray>(1);
    transform->setDefaultValue(Value(String("self.name")));
    // A single key path drops elements that lack the value: five people, three names.
    EXPECT_EQ(textsOf(runOn(transform, Value(people)).value), (std::vector<String> { "Zoe", "Max", "Eva" }));

    transform->setDefaultValue(Value(String("[self.name,self.city]")));
    auto pairs = runOn(transform, Value(people)).value;
    // The bracketed form keeps one inner list for each person. The gap shows inside it instead:
    // the second person has no name, so that list holds "Aachen" alone.
    ASSERT_EQ(pairs.asArray()->count(), 5u);
    EXPECT_EQ(textsOf((*pairs.asArray())[0]), (std::vector<String> { "Zoe", "Bonn" }));
    EXPECT_EQ(textsOf((*pairs.asArray())[1]), (std::vector<String> { "Aachen" }));

    // In macro mode a missing name expands to nothing, but the element remains: five people give
    // five texts, two of them just "!".
    transform->setMacro(true);
    transform->setDefaultValue(Value(String("$(self.name)!")));
    EXPECT_EQ(textsOf(runOn(transform, Value(people)).value), (std::vector<String> { "Zoe!", "!", "Max!", "!", "Eva!" }));

    transform->setMacro(false);
    transform->setDefaultValue(Value(String("self")));
    // A single value is treated like a list with one element, so "self" gives it back.
    EXPECT_EQ(textsOf(runOn(transform, Value(String("one"))).value), (std::vector<String> { "one" }));
}

TEST_F(ArrayTasks, SwapMap)
{
    auto swap = KPTask::newTask<KPTask_SwapDictionary>(1);
    auto map = Dictionary::create({ { Value(String("a")), Value(String("1")) }, { Value(String("b")), Value(String("2")) } });
    auto swapped = runOn(swap, Value(map));
    // Asserted because the lines below dereference the dictionary.
    ASSERT_TRUE(swapped.value.asDictionary());
    EXPECT_EQ(swapped.value.asDictionary()->get(Value(String("1"))).description(), String("a"));
    EXPECT_EQ(swapped.value.asDictionary()->get(Value(String("2"))).description(), String("b"));
    // A text has nothing to swap. That is not an error here: the result is 0 and just the output
    // is left out.
    auto text = runOn(swap, Value(String("a")));
    EXPECT_FALSE(text.written);
    EXPECT_EQ(text.result, 0);
}

} // namespace
