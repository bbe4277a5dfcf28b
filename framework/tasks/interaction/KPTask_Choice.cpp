/*
 * Lets a person pick from a fixed or a computed list and writes the picked values to the output
 * variable. perform builds the computed list, matches the input against it and answers at once
 * where its rules allow; otherwise it shows a prompt whose table is run by m_list. While perform
 * waits, the prompt calls back: toForm preselects the input's items and fromForm writes the picks.
 * Positions always refer to displayChoices, so the computed list must not change between matching
 * and writing.
 */
#include "tasks/interaction/KPTask_Choice.h"

#include "engine/KPActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskPrompt.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "tasks/interaction/KPChoiceMatching.h"
#include "tasks/interaction/KPInteractionSupport.h"
#include "ui/Presenter.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"
#include "utilities/KPChoice.h"
#include "utilities/KPChoiceTimestamp.h"
#include "utilities/NSStringExtended.h"
#include "viewers/KPDataDescriptor_Action.h"
#include <algorithm>

using namespace Orvex;

// dynamic is bound to its member without a setter, so filling the field does not trigger the
// clearing done by setDynamic. dynamicDefault and choices do name setters, which turn empty text
// into null and copy the list.
ORVEX_DEFINE_CLASS(KPTask_Choice,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Choice", .taskFunctionName = "choice", .useDisplayTitleFromVariable = true });
    table.field<&KPTask_Choice::m_dynamic>("dynamic");
    table.field<&KPTask_Choice::m_dynamicSource>("dynamicSource").expanded();
    table.field<&KPTask_Choice::m_dynamicNameProp>("dynamicNameProp").expanded();
    table.field<&KPTask_Choice::m_dynamicValueProp>("dynamicValueProp").expanded();
    table.field<&KPTask_Choice::m_dynamicDefault>("dynamicDefault").setter<&KPTask_Choice::setDynamicDefault>().expanded();
    table.field<&KPTask_Choice::m_dynamicFilter>("dynamicFilter").expanded();
    table.field<&KPTask_Choice::m_dynamicSortBy>("dynamicSortBy").expanded();
    table.field<&KPTask_Choice::m_dynamicFolderCondition>("dynamicFolderCondition").expanded();
    table.field<&KPTask_Choice::m_dynamicAlwaysPrompt>("dynamicAlwaysPrompt");
    table.field<&KPTask_Choice::m_dynamicSort>("dynamicSort");
    table.field<&KPTask_Choice::m_singeSelection>("singeSelection");
    table.field<&KPTask_Choice::m_trackUsage>("trackUsage");
    table.field<&KPTask_Choice::m_style>("style");
    table.field<&KPTask_Choice::m_presentation>("presentation");
    table.field<&KPTask_Choice::m_defaultChoiceIndex>("defaultChoiceIndex");
    table.field<&KPTask_Choice::m_noChoicesMessage>("noChoicesMessage").expanded();
    table.field<&KPTask_Choice::m_choices>("choices").getter<&KPTask_Choice::choices>().setter<&KPTask_Choice::setChoices>();
    b.conforms(KPTaskPromptDelegate::protocolName))

KPTask_Choice::KPTask_Choice()
    : m_choices(Array::create())
{
    // A new task therefore prompts even when its input already matches an item; the shortcut in
    // perform needs always-prompt switched off.
    setMandatory(true);
    setAlwaysPrompt(true);
}

KPTask_Choice::~KPTask_Choice() = default;

void KPTask_Choice::setDynamic(bool dynamic)
{
    // Setting the mode it already has must change nothing, or the clearing below would wipe the
    // user's list or source.
    if (dynamic == m_dynamic)
        return;
    // Each mode drops the other's data: turning dynamic on empties the fixed items, turning it off
    // clears the source and its name and value properties. Filter, sort and default text stay.
    if (dynamic) {
        m_choices = Array::create();
    } else {
        m_dynamicSource = String();
        m_dynamicNameProp = String();
        m_dynamicValueProp = String();
    }
    setField<&KPTask_Choice::m_dynamic>(dynamic);
}

void KPTask_Choice::setDynamicDefault(String text)
{
    setField<&KPTask_Choice::m_dynamicDefault>(text.isEmpty() ? String() : std::move(text));
}

// Gives out the task's own array and not a copy, so a change made through it reaches the task
// without a change notice.
RefPtr<Array> KPTask_Choice::choices() const
{
    return m_choices ? m_choices : Array::create();
}

void KPTask_Choice::setChoices(RefPtr<Array> choices)
{
    // Copied so that adding or moving items later does not alter the caller's array.
    setField<&KPTask_Choice::m_choices>(choices ? choices->mutableCopy() : Array::create());
}

void KPTask_Choice::addChoice(RefPtr<KPChoice> choice)
{
    if (!m_choices)
        m_choices = Array::create();
    m_choices->append(Value(std::move(choice)));
    // The array was edited in place, past setField, so the change has to be announced by hand,
    // here and in the other editing methods.
    fieldDidChange(0);
}

void KPTask_Choice::addChoiceWithName(const String& name, const Value& value)
{
    addChoice(KPChoice::choiceWithName(name, value));
}

void KPTask_Choice::removeChoice(const KPChoice& choice)
{
    if (m_choices)
        m_choices->removeValue(Value(RefPtr<KPChoice>(const_cast<KPChoice*>(&choice))));
    fieldDidChange(0);
}

// The index counts in the list without the moved item. Moving A to 2 in A, B, C, D first leaves B,
// C, D and then gives B, C, A, D. An index past the end puts it last.
void KPTask_Choice::moveChoice(const KPChoice& choice, size_t index)
{
    if (!m_choices)
        return;
    int32_t at = m_choices->indexOf(Value(RefPtr<KPChoice>(const_cast<KPChoice*>(&choice))));
    if (at < 0)
        return;
    // Held here because the array may be the item's only owner, and the removal would then free
    // it.
    Value moved = (*m_choices)[size_t(at)];
    m_choices->remove(size_t(at));
    m_choices->insert(moved, std::min(index, m_choices->count()));
    fieldDidChange(0);
}

// A position outside the list, -1 included, appends the item instead of replacing one.
void KPTask_Choice::updateChoice(RefPtr<KPChoice> choice, int64_t index)
{
    if (!m_choices)
        m_choices = Array::create();
    if (index < 0 || size_t(index) >= m_choices->count())
        m_choices->append(Value(std::move(choice)));
    else
        m_choices->replace(size_t(index), Value(std::move(choice)));
    fieldDidChange(0);
}

// A dynamic task without a prepared list shows no items; it does not fall back to the fixed ones.
RefPtr<Array> KPTask_Choice::displayChoices() const
{
    if (m_dynamic)
        return m_dynamicChoices ? m_dynamicChoices : Array::create();
    return choices();
}

// A fixed list needs at least two items to offer a choice, whereas a dynamic one can be judged
// only by having a source.
bool KPTask_Choice::isValid() const
{
    return m_dynamic ? !m_dynamicSource.isEmpty() : choices()->count() > 1;
}

// A dynamic default is text expanded in the run's context and is empty without one. A fixed
// default is a position: with three items 0 to 2 give that item's picked value, and -1 or 3 give
// an empty value.
Value KPTask_Choice::expandDefaultValue(bool)
{
    if (m_dynamic) {
        auto context = actionContext();
        if (!context || m_dynamicDefault.isEmpty())
            return {};
        return Value(context->expandMacro(m_dynamicDefault, true));
    }
    auto list = choices();
    if (m_defaultChoiceIndex < 0 || size_t(m_defaultChoiceIndex) >= list->count())
        return {};
    auto* choice = (*list)[size_t(m_defaultChoiceIndex)].as<KPChoice>();
    return choice ? KPChoiceMatching::pickedValue(*choice) : Value();
}

RefPtr<Array> KPTask_Choice::filterDynamicChoices(KPRuntimeActionContext& context, Array& items) const
{
    if (m_dynamicFilter.isEmpty())
        return &items;
    auto sources = Array::create();
    for (const Value& item : items.items()) {
        auto* choice = item.as<KPChoice>();
        // A non-choice still adds an empty entry, which keeps both lists in step by position.
        sources->append(choice ? choice->dataSourceValue() : Value());
    }
    // The filter keeps the sources in order: walk both lists together.
    auto kept = KPActionContext::filteredArray(*sources, m_dynamicFilter, context);
    // With sources a, b, c, d and b, d kept, index 1 matches the first kept value and index 3 the
    // second, so items 1 and 3 remain. A filter that reordered its results would break this walk.
    auto result = Array::create();
    size_t next = 0;
    for (size_t index = 0; index < items.count() && next < kept->count(); ++index) {
        if ((*sources)[index] == (*kept)[next]) {
            result->append(items[index]);
            ++next;
        }
    }
    return result;
}

void KPTask_Choice::sortDynamicChoices(KPRuntimeActionContext& context)
{
    if (m_dynamicSort == Unsorted || !m_dynamicChoices)
        return;
    String orderBy = m_dynamicSortBy.isEmpty() ? String("self.description") : m_dynamicSortBy;
    auto history = m_dynamicSort == ByUsage ? usageHistory() : Dictionary::create();
    struct Entry {
        Value item;
        Value source;
        RefPtr<KPChoiceTimestamp> usage;
    };
    std::vector<Entry> entries;
    for (const Value& item : m_dynamicChoices->items()) {
        auto* choice = item.as<KPChoice>();
        // The value to sort by is read once per item here, not at each comparison.
        Entry entry { item, choice ? choice->dataSourceValue() : item, nullptr };
        if (choice && history->count()) {
            // Follows the way usage is recorded: under the text of the written value, which is the
            // name for items whose value is empty.
            if (choice->value())
                entry.usage = history->get(Value(choice->value().description())).as<KPChoiceTimestamp>();
            if (!entry.usage)
                entry.usage = history->get(Value(choice->name())).as<KPChoiceTimestamp>();
        }
        entries.push_back(std::move(entry));
    }
    bool ascending = m_dynamicSort != Descending;
    bool byUsage = m_dynamicSort == ByUsage;
    bool plainNames = m_dynamicSortBy.isEmpty();
    // Used items come before unused ones, then the higher count, then the later use. Counts of 3,
    // none, 1 and 3 give the two 3s with the more recent first, then the 1, then the unused item.
    // Items that tie in everything keep their order because the sort is stable.
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (byUsage && (a.usage || b.usage)) {
            if (!a.usage || !b.usage)
                return bool(a.usage);
            if (a.usage->useCount() != b.usage->useCount())
                return a.usage->useCount() > b.usage->useCount();
            double first = a.usage->timestamp().date().timeIntervalSinceReferenceDate();
            double second = b.usage->timestamp().date().timeIntervalSinceReferenceDate();
            if (first != second)
                return first > second;
            if (plainNames) {
                auto* left = a.item.as<KPChoice>();
                return left && left->compare(b.item) < 0;
            }
        }
        // Reached by the plain sorts, by two items without usage, and by equal usage when a sort
        // expression is set.
        return KPTask::compareValues(a.source, b.source, orderBy, ascending, context) < 0;
    });
    auto sorted = Array::create();
    for (auto& entry : entries)
        sorted->append(entry.item);
    // Replaced only once the sort is complete, so an exception from a comparison leaves the former
    // order in place.
    m_dynamicChoices = sorted;
}

void KPTask_Choice::prepareDynamicChoices()
{
    // Reset before anything can return or throw, so that a run does not see the list of an earlier
    // one.
    m_dynamicChoices = Array::create();
    auto* context = runtimeContext().get();
    if (!m_dynamic || !context)
        return;
    // Building, filtering and sorting each have their own handler: a failure is shown and the next
    // step goes on with the list as it stands. A failed filter thus leaves all items, and a failed
    // build leaves an empty list.
    try {
        if (auto built = context->choicesForTask(Value(this)))
            m_dynamicChoices = built->mutableCopy();
        // Names are set before the sort, which looks up usage by name for items without a match by
        // value.
        if (m_presentation == Actions)
            nameActionChoices();
    } catch (const Exception& exception) {
        showMessageWithTitleAndWait(displayTitle(), format("Unable to fetch dynamic choices.\n%@", { exception.description() }));
    }
    try {
        m_dynamicChoices = filterDynamicChoices(*context, *m_dynamicChoices);
    } catch (const Exception& exception) {
        showMessageWithTitleAndWait(displayTitle(), format("Unable to filter dynamic choices.\n%@", { exception.description() }));
    }
    try {
        sortDynamicChoices(*context);
    } catch (const Exception& exception) {
        showMessageWithTitleAndWait(displayTitle(), format("Unable to sort dynamic choices.\n%@", { exception.description() }));
    }
    // Done last, so that only items that passed the filter get a copied icon.
    if (m_presentation == KPChoiceListController::buttonsPresentation)
        KPChoiceListController::shadeButtonIcons(*m_dynamicChoices);
}

void KPTask_Choice::nameActionChoices()
{
    auto presenter = make<KPDataDescriptor_Action>();
    for (const Value& item : m_dynamicChoices->items()) {
        auto* choice = item.as<KPChoice>();
        if (!choice)
            continue;
        Value reference(choice->value() ? choice->value().description() : String::empty());
        String title = presenter->titleForData(reference);
        // Style 0 shows the title alone. Other styles join title and subtitle with a bar, the mark
        // at which indexForName cuts, so such an item is still found by its title; without a
        // subtitle the name ends in the bar.
        if (m_style == 0) {
            choice->setName(title);
        } else {
            String subtitle = presenter->subTitleForData(reference);
            choice->setName(format("%@|%@", { title, subtitle.isNull() ? String::empty() : subtitle }));
        }
        if (RefPtr<KPAction> action = presenter->actionForUID(reference.string()))
            choice->setActionIcon(action->decoratedActionIcon());
    }
}

// A fixed list of Red and Green with default variables reads "$out = choice(input, Red|Green)",
// and with 5 set as the input "$out = choice(input=5, Red|Green)".
String KPTask_Choice::description() const
{
    if (descriptionSet())
        return KPTask::description();
    String items;
    if (m_dynamic) {
        items = m_dynamicSource.isNull() ? String::empty() : m_dynamicSource;
    } else {
        std::vector<String> names;
        for (const Value& item : choices()->items()) {
            if (auto* choice = item.as<KPChoice>())
                names.push_back(choice->displayName().isNull() ? String::empty() : choice->displayName());
        }
        items = String::empty();
        for (size_t index = 0; index < names.size(); ++index)
            items = index ? items + "|" + names[index] : names[index];
    }
    String output = localOutVariable().isEmpty() ? String("$out") : localOutVariable();
    String input = localInVariable().isEmpty() ? String("input") : localInVariable();
    Value value = const_cast<KPTask_Choice&>(*this).rawValueForInVariable();
    if (!value)
        return format("%@ = %@(%@, %@)", { output, Value("choice"), input, items });
    return format("%@ = %@(%@=%@, %@)", { output, Value("choice"), input, value.description(), items });
}

// Only the dynamic task's own output is answered here: its type is that of one element of the
// source, since picking takes an element out of the collection. An unknown source type gives null.
RefPtr<KPVariableClass> KPTask_Choice::variableType(const String& name) const
{
    if (!m_dynamic || name.isEmpty() || name != cleanLocalOutVariable())
        return KPTask::variableType(name);
    auto stored = action();
    auto* owner = dynamic_cast<KPAction*>(stored.get());
    RefPtr<KPVariableClass> sourceType = owner && !m_dynamicSource.isEmpty() ? owner->variableType(m_dynamicSource) : nullptr;
    return sourceType ? KPVariableClass::variableClass(sourceType->elementClass()) : nullptr;
}

int32_t KPTask_Choice::choiceIndexForValue(const Value& value) const
{
    return KPChoiceMatching::indexForValue(*displayChoices(), value, KPChoiceMatching::ValueTests::Two);
}

int32_t KPTask_Choice::choiceIndexForName(const String& name) const
{
    return KPChoiceMatching::indexForName(*displayChoices(), name);
}

// The value has precedence: an item further down that matches by value beats an earlier one that
// matches only by name.
int32_t KPTask_Choice::choiceIndexForValueOrName(const Value& value) const
{
    int32_t index = choiceIndexForValue(value);
    if (index < 0 && value)
        index = choiceIndexForName(value.description());
    return index;
}

// A list input is matched element by element, and elements without a match are left out. For items
// Red, Green and Blue named so, the input Blue, Pink, Red gives 2, 0, in the input's order.
std::vector<int32_t> KPTask_Choice::selectionIndicesForValue(const Value& value) const
{
    std::vector<int32_t> indices;
    if (auto* list = value.asArray()) {
        for (const Value& element : list->items()) {
            if (int32_t index = choiceIndexForValueOrName(element); index >= 0)
                indices.push_back(index);
        }
    } else if (value) {
        if (int32_t index = choiceIndexForValueOrName(value); index >= 0)
            indices.push_back(index);
    }
    return indices;
}

// The shape of the output follows the number of picks: none writes an empty value, one writes the
// bare value and several write a list. A multiple choice with a single pick therefore does not
// produce a list of one.
void KPTask_Choice::setValueForVariableForChoiceIndices(const std::vector<int32_t>& indices)
{
    auto list = displayChoices();
    auto values = Array::create();
    for (int32_t index : indices) {
        if (index < 0 || size_t(index) >= list->count())
            continue;
        if (auto* choice = (*list)[size_t(index)].as<KPChoice>())
            values->append(KPChoiceMatching::pickedValue(*choice));
    }
    if (!values->count())
        setValueForOutVariable(Value());
    else if (values->count() == 1)
        setValueForOutVariable((*values)[0]);
    else
        setValueForOutVariable(Value(values));
}

void KPTask_Choice::setValueForVariableForSelection(const Array& selection)
{
    auto list = displayChoices();
    std::vector<int32_t> indices;
    for (const Value& item : selection.items()) {
        if (int32_t index = list->indexOf(item); index >= 0)
            indices.push_back(index);
    }
    // The selection is in the order of the taps; sorting gives the list's order. Picks at 3 and
    // then 1 are written as 1, 3.
    std::sort(indices.begin(), indices.end());
    setValueForVariableForChoiceIndices(indices);
}

String KPTask_Choice::usageHistoryVariable() const
{
    String out = cleanLocalOutVariable();
    return KPTask::usageHistoryVariable(out.isEmpty() ? String("$out") : out);
}

RefPtr<Dictionary> KPTask_Choice::usageHistory() const
{
    auto context = actionContext();
    Value history = context ? context->valueForVariable(usageHistoryVariable()) : Value();
    // A copy, so the counting does not alter the dictionary held by the variable until it is
    // stored back.
    if (auto* map = history.asDictionary())
        return map->mutableCopy();
    return Dictionary::create();
}

// Every value that perform or the prompt writes passes through here, so answers given without a
// prompt count as uses too. An empty value is written but not counted.
void KPTask_Choice::setValueForOutVariable(const Value& value)
{
    KPTask::setValueForOutVariable(value);
    if (!value || !m_trackUsage)
        return;
    auto context = actionContext();
    if (!context)
        return;
    auto history = usageHistory();
    KPChoiceMatching::recordUsage(*history, value);
    context->setValueForVariable(usageHistoryVariable(), Value(history));
}

KPTaskResult KPTask_Choice::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // Must precede the matching below, which searches the list prepared here.
    prepareDynamicChoices();
    auto indices = selectionIndicesForValue(valueForInVariable());
    // With always-prompt off, an input that matches at least one item is the answer and no screen
    // appears.
    if (!alwaysPrompt() && !indices.empty()) {
        setValueForVariableForChoiceIndices(indices);
        return run->taskResult();
    }
    auto list = displayChoices();
    if (m_dynamic && !list->count()) {
        String message = m_noChoicesMessage.isEmpty() ? String() : run->expandMacro(m_noChoicesMessage, true);
        showMessageWithTitleAndWait(displayTitle(), message.isEmpty() ? String("There're no choices defined.") : message);
        return KPTaskResult::Failed;
    }
    // A lone computed item is taken without asking; m_dynamicAlwaysPrompt governs this case, not
    // the general always-prompt setting tested above.
    if (m_dynamic && list->count() == 1 && !m_dynamicAlwaysPrompt) {
        auto* only = (*list)[0].as<KPChoice>();
        setValueForOutVariable(only && only->value() ? only->value() : Value());
        return KPTaskResult::Success;
    }
    if (!KPInteractionSupport::canAsk(*this)) {
        // When no screen can appear, matched input stands in for the person's answer, even with
        // always-prompt on; without a match the task fails.
        if (!indices.empty()) {
            setValueForVariableForChoiceIndices(indices);
            return KPTaskResult::Success;
        }
        return KPInteractionSupport::answerWithoutAsking(*this, *run, Value(), "Choice");
    }
    RefPtr<View> content;
    // Views are made on the main thread; waiting for it lets the block fill content by reference
    // before it is used.
    RunLoop::performOnMainAndWait([&] {
        m_list = make<KPChoiceListController>(*this);
        content = m_list->makeTableView();
        // Height for five rows of 44, the row height set in makeTableView: 220.
        content->setFrame(Rect { { 0, 0 }, { 320, 44 * 5 } });
    });
    RefPtr<ViewController> over(parent.as<ViewController>());
    // Blocks until the prompt is done; the prompt's callbacks below run in the meantime and rely
    // on m_list. The parent is null when it is no view controller.
    auto outcome = KPTaskPrompt::showAndWait(this, RefPtr<KPRuntimeActionContext>(run), content, this, over);
    // Back on the main thread, the table is unhooked before the list is released, so it cannot
    // call into a list that has gone.
    RunLoop::performOnMainAndWait([&] {
        if (m_list)
            m_list->detach();
        m_list = nullptr;
    });
    // Comes after the prompt because fromForm still needs the list to turn picks into positions.
    m_dynamicChoices = nullptr;
    if (outcome == Presenter::Outcome::CannotPresent)
        return KPTaskResult::Failed;
    return run->taskResult();
}

RefPtr<TableView> KPTask_Choice::tableView() const
{
    return m_list ? m_list->tableView() : nullptr;
}

// Null except while a prompt's list exists, like tableView.
RefPtr<Array> KPTask_Choice::selection() const
{
    return m_list ? m_list->selection() : nullptr;
}

void KPTask_Choice::taskPromptWillAppear(KPTaskPrompt& prompt)
{
    if (m_list)
        m_list->cardWillAppear(prompt);
}

void KPTask_Choice::toForm(KPTaskPrompt& prompt)
{
    // The input is matched again here, against the list that perform prepared and the table shows.
    if (m_list)
        m_list->preselect(prompt, selectionIndicesForValue(valueForInVariable()));
}

bool KPTask_Choice::canClose(KPTaskPrompt&)
{
    // Without a list there is nothing to require, so closing is allowed.
    return !m_list || m_list->canClose();
}

void KPTask_Choice::fromForm(KPTaskPrompt&)
{
    if (m_list)
        setValueForVariableForSelection(*m_list->selection());
}

void KPTask_Choice::colorAppearanceChanged(KPTaskPrompt&)
{
    if (m_list)
        m_list->reload();
}

String KPTask_Choice::descriptionMarkup() const
{
    String items;
    if (m_dynamic) {
        items = taggedVariable(Value(m_dynamicSource));
    } else {
        String joined = String::empty();
        bool first = true;
        auto list = choices();
        for (const Value& item : list->items()) {
            auto* choice = item.as<KPChoice>();
            if (!choice)
                continue;
            String title = choice->displayTitle();
            // Each title is tagged on its own with the bars left outside the tags. The flag marks
            // the first item because an empty joined text could also come from an empty first
            // title.
            joined = (first ? joined : joined + "|") + taggedText(title.isNull() ? String::empty() : title);
            first = false;
        }
        items = joined;
    }
    return format("Prompt to make %@ choice of %@ and assign selection to %@",
        { Value(m_singeSelection ? "a" : "multiple"), items, taggedVariable(Value(outVariableTitle())) });
}
