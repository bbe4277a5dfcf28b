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
    default:
        return {};
    }
}

void KPTask_SortArray::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    setSort(Ascending);
}

namespace {

struct SortKeys {
    std::vector<RefPtr<KPVariableReference>> paths;
};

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
// step of the sort.
struct KeyTexts {
    size_t stride { 1 };
    std::vector<String> texts;
    std::span<const String> of(size_t element) const { return { texts.data() + element * stride, stride }; }
};

KeyTexts sortKeyTexts(const Array& list, const SortKeys& keys, KPActionContext& context)
{
    KeyTexts keyTexts;
    keyTexts.stride = keys.paths.size();
    keyTexts.texts.reserve(list.count() * keyTexts.stride);
    bool boundSelf = false;
    for (size_t i = 0; i < list.count(); ++i) {
        const Value& element = list[i];
        if (keys.paths.size() == 1 && element.isString() && keys.paths[0]->text() == "self.description") {
            keyTexts.texts.push_back(element.string());
            continue;
        }
        context.setValueForVariable("self", element);
        boundSelf = true;
        for (const auto& path : keys.paths) {
            Value value = context.valueForVariable(*path, {}, false);
            keyTexts.texts.push_back(value ? KPTextTaskSupport::textForm(value) : String::empty());
        }
    }
    if (boundSelf)
        context.setValueForVariable("self", Value());
    return keyTexts;
}

int compareKeyTexts(std::span<const String> first, std::span<const String> second, bool ascending)
{
    for (size_t k = 0; k < first.size(); ++k) {
        auto order = first[k].view() <=> second[k].view();
        if (order == 0)
            continue;
        int sign = order < 0 ? -1 : 1;
        // Only the first key path follows the chosen direction.
        return (k == 0 && !ascending) ? -sign : sign;
    }
    return 0;
}

RefPtr<Array> sortedByKeys(const Array& list, const std::vector<size_t>& positions, const KeyTexts& texts, bool ascending)
{
    std::vector<size_t> order = positions;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return compareKeyTexts(texts.of(a), texts.of(b), ascending) < 0; });
    auto sorted = Array::create();
    for (size_t i : order)
        sorted->append(list[i]);
    return sorted;
}

} // namespace

int KPTask_SortArray::compareArrayElements(bool ascending, const Value& element1, const Value& element2, KPActionContext& context)
{
    auto list = Array::create({ element1, element2 });
    auto texts = sortKeyTexts(*list, sortKeysFor(m_sortBy), context);
    return compareKeyTexts(texts.of(0), texts.of(1), ascending);
}

RefPtr<Array> KPTask_SortArray::sortArray(const Array& list, bool ascending, KPActionContext& context)
{
    auto texts = sortKeyTexts(list, sortKeysFor(m_sortBy), context);
    std::vector<size_t> positions(list.count());
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = i;
    return sortedByKeys(list, positions, texts, ascending);
}

Value KPTask_SortArray::timestampValue(const Value& element, const Dictionary& usageHistory)
{
    Value key = element.isDictionary() ? element.asDictionary()->get(Value(String("value"))) : element;
    if (!key)
        return {};
    Value record = usageHistory.get(Value(KPTextTaskSupport::textForm(key)));
    return record.as<KPChoiceTimestamp>() ? record : Value();
}

RefPtr<Array> KPTask_SortArray::sortArray(const Array& list, KPActionContext& context)
{
    if (m_sort != ByUsage)
        return sortArray(list, m_sort == Ascending, context);
    if (NSStringExtended::isEmptyText(m_usageHistory))
        return list.mutableCopy();
    auto history = usageHistoryForVariable(m_usageHistory);
    if (!history || history->count() == 0)
        return list.mutableCopy();
    auto texts = sortKeyTexts(list, sortKeysFor(m_sortBy), context);
    std::vector<size_t> used;
    std::vector<size_t> unused;
    std::vector<KPChoiceTimestamp*> records(list.count(), nullptr);
    for (size_t i = 0; i < list.count(); ++i) {
        Value record = timestampValue(list[i], *history);
        records[i] = record.as<KPChoiceTimestamp>();
        (records[i] ? used : unused).push_back(i);
    }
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
        setValueForOutVariable(Value(sorted));
    } catch (const Exception& exception) {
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
    RefPtr<Image> image = KPBundleImage::named(name);
    return image ? image : KPTask::icon();
}
