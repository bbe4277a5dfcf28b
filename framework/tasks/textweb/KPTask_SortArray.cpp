/*
 * Orders an array by key texts, or by a usage history with key texts as the tie-breaker.
 * sortKeysFor() compiles the key paths, sortKeyTexts() reads the texts of the whole list up front
 * by binding "self", and the comparisons then work on those texts without touching the context
 * again. sortArray() picks the mode, and perform() wraps it with input, progress display and error
 * messages. The sorting moves positions or small entries rather than the elements, and the input
 * array itself is left as it was.
 */
#include "tasks/textweb/KPTask_SortArray.h"

#include "image/Image.h"
#include "services/KPBundleImage.h"
#include "engine/KPActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "engine/KPVariableReference.h"
#include "forms/KPBasicChoiceModel.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "tasks/textweb/KPTextTaskSupport.h"
#include "utilities/KPChoiceTimestamp.h"
#include "utilities/NSStringExtended.h"
#include <algorithm>
#include <span>

using namespace Orvex;

namespace {

// Pairs the two lists by index, so sortValues() and sortNames() must keep the same length and
// order.
RefPtr<KPBasicChoiceModel> sortArrayChoiceModel()
{
    return KPBasicChoiceModel::modelWithValues(KPTask_SortArray::sortValues(), KPTask_SortArray::sortNames());
}

} // namespace

ORVEX_DEFINE_CLASS(KPTask_SortArray,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Sort Array", .taskFunctionName = "sortArray" });
    table.hide(KPTaskRows::prompting | KPTaskRows::defaultValue);
    table.show(KPTaskRows::showProgress);
    table.inGroup(2);
    table.field<&KPTask_SortArray::m_sort>("sort").form("Sort", KPEditors::choice([] { return sortArrayChoiceModel(); }, 1), 0, "NSNumber");
    table.field<&KPTask_SortArray::m_sortBy>("sortBy").form("Sort by", KPEditors::text("variable", 1));
    table.field<&KPTask_SortArray::m_usageHistory>("usageHistory").form("Usage History", KPEditors::text("variable", 1)))

RefPtr<Array> KPTask_SortArray::sortValues()
{
    return Array::create({ Value(int64_t(Ascending)), Value(int64_t(Descending)), Value(int64_t(ByUsage)) }, false);
}

RefPtr<Array> KPTask_SortArray::sortNames()
{
    return Array::create({ Value(String("Asc")), Value(String("Desc")), Value(String(u"\u2606")) }, false);
}

String KPTask_SortArray::sortName(int64_t sort)
{
    switch (sort) {
    case Ascending:
        return "Asc";
    case Descending:
        return "Desc";
    case ByUsage:
        return String(u"\u2606");
    // A null name lets callers tell an unknown value apart; descriptionMarkup() shows it as empty
    // text.
    default:
        return {};
    }
}

void KPTask_SortArray::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    // Needed because m_sort starts at 0, outside the enumeration, and sortArray() treats whatever
    // is neither ByUsage nor Ascending as descending.
    setSort(Ascending);
}

namespace {

struct SortKeys {
    std::vector<RefPtr<KPVariableReference>> paths;
};

// Turns "name, age" into two paths, "name" and "age", in order of weight. A blank text sorts by
// the element's own description.
SortKeys sortKeysFor(const String& sortBy)
{
    SortKeys keys;
    if (NSStringExtended::isEmptyText(sortBy)) {
        keys.paths.push_back(KPVariableReference::compile("self.description"));
        return keys;
    }
    for (const String& path : sortBy.split(","))
        keys.paths.push_back(KPVariableReference::compile(NSStringExtended::trim(path)));
    return keys;
}

// Each element's key texts, read once and kept in one flat list (element after element, a text per
// key path): binding "self" per comparison would cost two variable writes and two reads for every
// step of the sort. A text that is the element itself is viewed in place; the others are kept here.
struct KeyTexts {
    // The number of key paths. With a stride of 2, the texts of element 3 are views[6] and
    // views[7].
    size_t stride { 1 };
    std::vector<std::u16string_view> views;
    // Holds the texts built while reading keys, whose characters the views refer to. Views of
    // string elements refer to the list instead, so both this struct and the list must stay in
    // place while views are in use.
    std::vector<String> kept;
    std::span<const std::u16string_view> of(size_t element) const { return { views.data() + element * stride, stride }; }
};

KeyTexts sortKeyTexts(const Array& list, const SortKeys& keys, KPActionContext& context)
{
    KeyTexts keyTexts;
    keyTexts.stride = keys.paths.size();
    keyTexts.views.reserve(list.count() * keyTexts.stride);
    // The shortcut applies only to the default key: with any other path a string element must
    // still be bound and evaluated.
    bool readsOwnText = keys.paths.size() == 1 && keys.paths[0]->text().view() == u"self.description";
    bool boundSelf = false;
    for (size_t i = 0; i < list.count(); ++i) {
        const Value& element = list[i];
        if (readsOwnText && element.isString()) {
            keyTexts.views.push_back(element.stringView());
            continue;
        }
        // Bound once per element, however many paths are read from it.
        context.setValueForVariable("self", element);
        boundSelf = true;
        for (const auto& path : keys.paths) {
            // A key that yields nothing counts as empty text, so such elements come first in
            // ascending order. Keys are compared as text by code unit: "10" sorts before "9" and
            // "B" before "a".
            Value value = context.valueForVariable(*path, {}, false);
            const String& text = keyTexts.kept.emplace_back(value ? KPTextTaskSupport::textForm(value) : String::empty());
            keyTexts.views.push_back(text.view());
        }
    }
    // A list made up of plain strings under the default key never binds "self", so the value it
    // had before is then left alone.
    if (boundSelf)
        context.setValueForVariable("self", Value());
    return keyTexts;
}

// Orders by the key paths, the first in the chosen direction and the others ascending; 0 when every
// key is equal.
int compareKeyTexts(std::span<const std::u16string_view> first, std::span<const std::u16string_view> second, bool ascending)
{
    // The first key that differs decides. For ("a", "x") against ("a", "y") the result is -1 in
    // both directions, since only the first key is reversed; for "a" against "b" it is -1
    // ascending and 1 descending.
    for (size_t k = 0; k < first.size(); ++k) {
        auto order = first[k] <=> second[k];
        if (order == 0)
            continue;
        int sign = order < 0 ? -1 : 1;
        return (k == 0 && !ascending) ? -sign : sign;
    }
    return 0;
}

// The elements at `positions` (in increasing order) sorted by their keys; equal keys keep their order.
RefPtr<Array> sortedByKeys(const Array& list, const std::vector<size_t>& positions, const KeyTexts& texts, bool ascending)
{
    // The first key travels with its position, so that most comparisons read nothing else; the
    // position breaks ties, which keeps equal elements in order without a stable sort's extra moves.
    struct Entry {
        std::u16string_view first;
        size_t position;
    };
    // Holds one entry per requested position, so the result contains just those elements, not
    // necessarily the whole list.
    std::vector<Entry> entries;
    entries.reserve(positions.size());
    for (size_t position : positions)
        entries.push_back({ texts.of(position)[0], position });
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (auto order = a.first <=> b.first; order != 0)
            return ascending ? order < 0 : order > 0;
        if (texts.stride > 1) {
            // Dropping the first key moves the second to index 0, where compareKeyTexts() would
            // reverse it for a descending sort. Passing true keeps the later keys ascending.
            if (int rest = compareKeyTexts(texts.of(a.position).subspan(1), texts.of(b.position).subspan(1), true))
                return rest < 0;
        }
        // Holds for both directions: elements with equal keys keep their input order in a
        // descending sort too, rather than being reversed.
        return a.position < b.position;
    });
    std::vector<Value> sorted;
    sorted.reserve(entries.size());
    for (const Entry& entry : entries)
        sorted.push_back(list[entry.position]);
    return Array::createByMoving(sorted);
}

} // namespace

// Runs the pair through the same key reading as a full sort, so both agree. It compiles the paths
// and reads both elements' keys on each call, which makes it a poor comparator for sorting a long
// list.
int KPTask_SortArray::compareArrayElements(bool ascending, const Value& element1, const Value& element2, KPActionContext& context)
{
    auto list = Array::create({ element1, element2 });
    auto texts = sortKeyTexts(*list, sortKeysFor(m_sortBy), context);
    return compareKeyTexts(texts.of(0), texts.of(1), ascending);
}

RefPtr<Array> KPTask_SortArray::sortArray(const Array& list, bool ascending, KPActionContext& context)
{
    auto texts = sortKeyTexts(list, sortKeysFor(m_sortBy), context);
    // The whole list takes part: positions 0 to count - 1, in increasing order as sortedByKeys()
    // expects.
    std::vector<size_t> positions(list.count());
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = i;
    return sortedByKeys(list, positions, texts, ascending);
}

Value KPTask_SortArray::timestampValue(const Value& element, const Dictionary& usageHistory)
{
    // A map without a "value" entry has no key and therefore counts as unused.
    Value key = element.isDictionary() ? element.asDictionary()->get(Value(String("value"))) : element;
    if (!key)
        return {};
    // The history is looked up by text form, whatever the type of the key. An entry that is no
    // KPChoiceTimestamp is treated as absent.
    Value record = usageHistory.get(Value(KPTextTaskSupport::textForm(key)));
    return record.as<KPChoiceTimestamp>() ? record : Value();
}

RefPtr<Array> KPTask_SortArray::sortArray(const Array& list, KPActionContext& context)
{
    if (m_sort != ByUsage)
        return sortArray(list, m_sort == Ascending, context);
    // With no history named, found or filled there is nothing to rank by: the caller gets a copy
    // in the input's order, not one sorted by keys.
    if (NSStringExtended::isEmptyText(m_usageHistory))
        return list.mutableCopy();
    auto history = usageHistoryForVariable(m_usageHistory);
    if (!history || history->count() == 0)
        return list.mutableCopy();
    auto texts = sortKeyTexts(list, sortKeysFor(m_sortBy), context);
    std::vector<size_t> used;
    std::vector<size_t> unused;
    // Indexed by position in the list, null for elements without a record. The pointers are
    // borrowed from the history, which has to outlive the sort below.
    std::vector<KPChoiceTimestamp*> records(list.count(), nullptr);
    for (size_t i = 0; i < list.count(); ++i) {
        Value record = timestampValue(list[i], *history);
        records[i] = record.as<KPChoiceTimestamp>();
        (records[i] ? used : unused).push_back(i);
    }
    // More uses come first, then the later timestamp, then the keys ascending. Of records with 5,
    // 5 and 2 uses, the two with 5 lead, the more recent of them first. Elements equal in all of
    // this keep their input order.
    std::stable_sort(used.begin(), used.end(), [&](size_t a, size_t b) {
        if (records[a]->useCount() != records[b]->useCount())
            return records[a]->useCount() > records[b]->useCount();
        double first = records[a]->timestamp().doubleValue();
        double second = records[b]->timestamp().doubleValue();
        if (first != second)
            return first > second;
        return compareKeyTexts(texts.of(a), texts.of(b), true) < 0;
    });
    auto sorted = Array::create();
    for (size_t i : used)
        sorted->append(list[i]);
    // Elements without a record follow all used ones, ordered by their keys.
    sorted->appendAll(*sortedByKeys(list, unused, texts, true));
    return sorted;
}

KPTaskResult KPTask_SortArray::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    Value input;
    try {
        input = valueForInVariable();
    } catch (const Exception& exception) {
        showMessageWithTitleAndWait("Unable to sort array", exception.reason());
        return KPTaskResult::Failed;
    }
    auto* list = input.asArray();
    // Input that is no array is not reported: the output variable stays as it was and the run's
    // current result is passed on.
    if (!list)
        return run->taskResult();
    RefPtr<KPTaskProgress> shown = showProgress() ? progress() : nullptr;
    if (shown) {
        shown->setTitle("Sorting...");
        shown->show();
    }
    try {
        auto sorted = sortArray(*list, *run);
        if (shown)
            shown->hide();
        // Inside the try block, so an exception raised while storing the result is reported like
        // one from the sort.
        setValueForOutVariable(Value(sorted));
    } catch (const Exception& exception) {
        // The exception skips the hide above, and the display must be gone before the message
        // waits for the user.
        if (shown)
            shown->hide();
        showMessageWithTitleAndWait(displayTitle(), exception.description());
        return KPTaskResult::Failed;
    }
    return KPTaskResult::Success;
}

RefPtr<KPVariableClass> KPTask_SortArray::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Array::staticClass(), &Object::staticClass());
}

String KPTask_SortArray::descriptionMarkup() const
{
    // Shows "value" for an empty key text, where sorting uses the element's description.
    String sortBy = NSStringExtended::isEmptyText(m_sortBy) ? String("value") : m_sortBy;
    String name = sortName(m_sort);
    String markup = format("Sort <var>%@</var> array by <prop>%@</prop> (<prop>%@</prop>)",
        { encodeExpression(inVariableTitle()), encodeExpression(sortBy), name.isNull() ? String::empty() : name });
    if (!isInAndOutSame())
        markup = markup + format(" and assign it to <var>%@</var>", { encodeExpression(outVariableTitle()) });
    return markup;
}

RefPtr<Image> KPTask_SortArray::icon() const
{
    const char* name = m_sort == Descending ? "sort-descending" : m_sort == ByUsage ? "sort-by-favorites" : "sort-ascending";
    // If the named picture cannot be found, the base class's icon is used.
    RefPtr<Image> image = KPBundleImage::named(name);
    return image ? image : KPTask::icon();
}
