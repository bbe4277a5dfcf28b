/*
 * Lets the user pick one or more items and writes the picked values to the output variable. Items
 * come from the stored list when it has entries, otherwise from the input variable, whose contents
 * become KPChoice objects that a search text can narrow. A run goes through perform(): build the
 * list, match the incoming selection to indices, then take the answer, ask or fail. As a form
 * field the work is split over formPropertyDescriptorGroupsForContext(), setupForm() and
 * formCommitted(), which share one key and saved state. cleanupAfterPerform() drops the lists and
 * the expanded search text.
 */
#include "tasks/interaction/KPTask_ChoiceV2.h"

#include "engine/KPActionContext.h"
#include "engine/KPFolderCondition.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPVariableNames.h"
#include "forms/KPForm.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyDescriptorGroup.h"
#include "forms/KPPropertyEditor_Choice.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "tasks/KPOptionTable.h"
#include "tasks/flow/KPTask_Switch.h"
#include "tasks/interaction/KPChoiceListController.h"
#include "tasks/interaction/KPChoiceMatching.h"
#include "tasks/interaction/KPFormChoiceModel.h"
#include "tasks/interaction/KPInteractionSupport.h"
#include "utilities/KPChoice.h"
#include "utilities/NSStringExtended.h"
#include "viewers/KPDataDescriptor.h"
#include <algorithm>
#include <unicode/uchar.h>

using namespace Orvex;

namespace {

const KPOptionTable& choiceStyleTable()
{
    static const KPOptionTable table {
        { int64_t(0), "Basic" },
        { int64_t(1), "Sub Title" },
        { int64_t(2), "Right Title" },
        { int64_t(3), "Auto" },
    };
    return table;
}

// Only the presentations a user may select are listed. ActionSheet, Alert and Files have no entry
// because the subclasses set them in initializeNewTask().
const KPOptionTable& choicePresentationTable()
{
    static const KPOptionTable table {
        { int64_t(0), "List" },
        { int64_t(1), "Buttons" },
        { int64_t(6), "Picker (in Form)" },
        { int64_t(7), "Segmented Control (in Form)" },
        { int64_t(8), "Embedded List (in Form)" },
    };
    return table;
}

// choiceForValue() tests this setting only for being zero: 0 detects the type from each element,
// and another number forces descriptor type 12.
const KPOptionTable& choiceDataTypeTable()
{
    static const KPOptionTable table {
        { int64_t(0), "Autodetect" },
        { int64_t(12), "Photo" },
    };
    return table;
}

// White space, line breaks and punctuation part the words of a search text.
bool isSearchSeparator(char16_t unit)
{
    return u_isUWhiteSpace(unit) || u_ispunct(unit) || unit == '\n' || unit == '\r';
}

// Splits a search text into lowercase words and drops empty ones: "New York, NY" gives "new",
// "york", "ny". Callers must lowercase the text they compare with these words.
RefPtr<Array> searchWords(const String& text)
{
    auto words = Array::create();
    std::u16string word;
    // Held while its units are walked: a temporary's view would outlive it.
    String lowercased = text.lowercased();
    for (char16_t unit : lowercased.view()) {
        if (isSearchSeparator(unit)) {
            if (!word.empty())
                words->append(Value(String(std::move(word))));
            // A moved-from string has no guaranteed content, so it is emptied before the next word
            // starts.
            word.clear();
        } else {
            word.push_back(unit);
        }
    }
    if (!word.empty())
        words->append(Value(String(std::move(word))));
    return words;
}

// A dictionary entry read as a flag: "1", "yes" or "true" in any case.
bool choiceFlag(const Value& value)
{
    // Numbers are decided by boolValue() before the text test, so only non-numbers are compared as
    // words: the text "2" or "on" is no flag.
    if (!value)
        return false;
    if (value.isNumber())
        return value.boolValue();
    String text = value.description();
    return text == String("1") || text.equalsIgnoringCase("yes") || text.equalsIgnoringCase("true");
}

String joinedChoiceTexts(const std::vector<String>& texts, const char* separator)
{
    String joined = String::empty();
    for (size_t index = 0; index < texts.size(); ++index)
        joined = index ? joined + separator + texts[index] : texts[index];
    return joined;
}

} // namespace

// Rows refer to fields by their key, so a key must be spelled the same in both places,
// "singeSelection" included. The items field goes through items() and setItems(), which keeps
// reads non-null and writes copied. The message, hideCancelButton and folderCondition fields get
// no row here; the Alert and Files subclasses describe them.
ORVEX_DEFINE_CLASS(KPTask_ChoiceV2,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Choice", .taskFunctionName = "choice", .useDisplayTitleFromVariable = true });
    using Row = KPPropertyRecipe;
    table.field<&KPTask_ChoiceV2::m_selectionIn>("selectionIn").expanded();
    table.field<&KPTask_ChoiceV2::m_singeSelection>("singeSelection");
    table.field<&KPTask_ChoiceV2::m_trackUsage>("trackUsage");
    table.field<&KPTask_ChoiceV2::m_style>("style");
    table.field<&KPTask_ChoiceV2::m_presentation>("presentation");
    table.field<&KPTask_ChoiceV2::m_nameProperty>("nameProperty").expanded();
    table.field<&KPTask_ChoiceV2::m_folderCondition>("folderCondition").expanded();
    table.field<&KPTask_ChoiceV2::m_message>("message").expanded();
    table.field<&KPTask_ChoiceV2::m_needAddSwitchToHandleSelection>("needAddSwitchToHandleSelection");
    table.field<&KPTask_ChoiceV2::m_dataType>("dataType");
    table.field<&KPTask_ChoiceV2::m_hideCancelButton>("hideCancelButton");
    table.field<&KPTask_ChoiceV2::m_allowSearch>("allowSearch");
    table.field<&KPTask_ChoiceV2::m_searchText>("searchText").expanded();
    table.field<&KPTask_ChoiceV2::m_items>("items").getter<&KPTask_ChoiceV2::items>().setter<&KPTask_ChoiceV2::setItems>();

    table.inGroup(1);
    table.redescribe(Row("localInVariable", "Choices", KPEditors::variable("variable", 1)));
    table.describe(Row("items", "Choices (Static)", KPEditors::list(35)));
    table.redescribe(Row("defaultValue", "Default", KPEditors::text("text", 2), Row::Hidden).ofClass("NSString"));
    table.describe(Row("selectionIn", "Selection In", KPEditors::variable("variable", 1), Row::Advanced));
    table.hide({ "localOutVariable" });
    table.describe(Row("localOutVariable", "Selection Out", KPEditors::variable("variable", 1)));
    table.insertGroup(2);
    table.describe(Row("style", "Style", KPEditors::options<&choiceStyleTable>(0)).ofClass("NSNumber"));
    table.describe(Row("presentation", "Presentation", KPEditors::options<&choicePresentationTable>(0)).ofClass("NSNumber"));
    table.describe(Row("dataType", "Data Type", KPEditors::options<&choiceDataTypeTable>(0)).ofClass("NSNumber"));
    table.describe(Row("nameProperty", "Choice Name", KPEditors::text("text", 2), Row::Advanced));
    table.show({ "formGroup" });
    table.group();
    table.describe(Row("allowSearch", "Allow Search", KPEditors::boolean(), Row::Advanced).withDefault(false).ofClass("NSNumber"));
    table.describe(Row("searchText", "Search Text", KPEditors::text(nullptr, 2), Row::Advanced));
    table.group();
    table.describe(Row("singeSelection", "Single Selection", KPEditors::boolean()).ofClass("NSNumber"));
    table.describe(Row("trackUsage", "Track Usage", KPEditors::boolean(), Row::Advanced).withDefault(false).ofClass("NSNumber"));
    table.group();
    table.describe(Row("needAddSwitchToHandleSelection", "Add/Update SWITCH to Handle Selection", KPEditors::boolean()).ofClass("NSNumber"));
    b.conforms(KPTaskPromptDelegate::protocolName);
    b.conforms("KPFormDelegate");
    b.conforms("KPDataEntryTask"))

KPTask_ChoiceV2::KPTask_ChoiceV2() = default;
KPTask_ChoiceV2::~KPTask_ChoiceV2() = default;

// The defaults are set before the items, so the result is a single-selection List task that also
// wants a SWITCH for its outcome.
RefPtr<KPTask_ChoiceV2> KPTask_ChoiceV2::choiceWithItems(RefPtr<Array> items)
{
    auto task = make<KPTask_ChoiceV2>();
    task->initializeNewTask(0);
    task->setItems(std::move(items));
    return task;
}

// Subclasses call this first and then replace the presentation, so a default added here also
// reaches them.
void KPTask_ChoiceV2::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    m_singeSelection = true;
    m_style = Auto;
    m_presentation = List;
    m_needAddSwitchToHandleSelection = true;
}

// With nothing stored the caller gets a new array that the task does not keep: appending to it
// changes nothing here. Use setItems() to store a list.
RefPtr<Array> KPTask_ChoiceV2::items() const
{
    return m_items ? m_items : Array::create();
}

// The list is copied, so later additions to the caller's array do not reach the task. Null is
// stored as an empty list.
void KPTask_ChoiceV2::setItems(RefPtr<Array> items)
{
    setField<&KPTask_ChoiceV2::m_items>(items ? items->mutableCopy() : Array::create());
}

// This test decides the source of the choices throughout the class: one stored item is enough for
// the input variable to be ignored.
bool KPTask_ChoiceV2::hasStaticItems() const
{
    return m_items && m_items->count() > 0;
}

// Static items are cloned on each call, because expanding a name in place would overwrite the
// stored macro text. For a dynamic list the result is the filtered array, which is empty until
// prepareDynamicChoices() has run. Indices used by the matching and output methods are positions
// in this list, not in the unfiltered one.
RefPtr<Array> KPTask_ChoiceV2::displayChoices() const
{
    if (!hasStaticItems())
        return m_filteredChoices ? m_filteredChoices : Array::create();
    auto context = actionContext();
    auto choices = Array::create();
    for (const Value& item : m_items->items()) {
        auto* choice = item.as<KPChoice>();
        if (!choice)
            continue;
        RefPtr<Object> copy = choice->clone();
        auto* copied = static_cast<KPChoice*>(copy.get());
        if (context && !choice->name().isNull())
            copied->setName(context->expandMacro(choice->name(), true));
        choices->append(Value(copy));
    }
    return choices;
}

// Turns one element of the input into a choice in three steps: take name and value from the
// element, let the data descriptor supply icon and title, then apply the task's own name and
// folder expressions. Later steps win, so the Choice Name expression replaces a name from the
// earlier ones. An element that already is a KPChoice is used itself, not copied.
RefPtr<KPChoice> KPTask_ChoiceV2::choiceForValue(const Value& element)
{
    RefPtr<KPChoice> choice = element.as<KPChoice>();
    Value presented = element;
    if (!choice) {
        choice = make<KPChoice>();
        choice->setDataSourceValue(element);
        Value value;
        String name;
        // A record such as {name: "Paris", value: "PAR", default: "yes"} becomes the choice
        // "Paris" with value "PAR", flagged as default. An empty "name" falls back to "key".
        if (auto* entries = element.asDictionary()) {
            Value named = entries->get(Value("name"));
            if (KPChoiceMatching::isEmptyValue(named))
                named = entries->get(Value("key"));
            if (!KPChoiceMatching::isEmptyValue(named))
                name = named.description();
            value = entries->get(Value("value"));
            choice->setIsDefault(choiceFlag(entries->get(Value("default"))));
            // An item record keeps its own name: the presenter shows the item, not the record.
            if (!name.isNull())
                presented = Value(choice);
        }
        // A plain element, or a record without "value", stands for itself as the value. The name
        // set here lasts only if no descriptor title or name expression replaces it below.
        choice->setValue(value ? value : element);
        choice->prepareName(name.isNull() ? element.description() : name);
    }
    int64_t type = m_dataType ? 12 : KPDataDescriptor::dataDescriptorTypeForData(presented);
    m_dataDescriptor = KPDataDescriptor::obtainDataDescriptorForType(type);
    // The descriptor is skipped when the choice itself is what is presented, so the name given by
    // a record or a ready-made choice is not overwritten.
    if (m_dataDescriptor && presented.object() != choice.get()) {
        if (auto icon = m_dataDescriptor->actionIconForData(presented))
            choice->setActionIcon(icon);
        String title = m_dataDescriptor->titleForData(presented);
        String subtitle = m_dataDescriptor->subTitleForData(presented);
        // Title and subtitle share the name, parted by a bar: "a.txt" with "2 KB" gives "a.txt|2
        // KB", and an empty subtitle leaves "a.txt" without the bar. A null title keeps the name
        // prepared above.
        if (!title.isNull())
            choice->setName(format("%@%@%@", { title, Value(subtitle.isEmpty() ? "" : "|"), subtitle.isNull() ? String::empty() : subtitle }));
    }
    choice->setDataDescriptorType(type);

    auto context = runtimeContext();
    if (context && (!m_nameProperty.isEmpty() || !m_folderCondition.isEmpty())) {
        auto& names = KPVariableNames::shared();
        const String bound[] = { names.choiceValue, names.element, names.self };
        // The expressions can reach the element under any of these three names. They are bound
        // only while this element is evaluated and set to null afterwards, so the element does not
        // stay visible to later expressions.
        for (const String& name : bound)
            context->setValueForVariable(name, element);
        if (!m_nameProperty.isEmpty())
            choice->setName(context->expandMacro(m_nameProperty, true));
        // This needs the value set above: the condition is tested against the choice's value,
        // which for a record is its "value" entry and not the whole record.
        if (m_presentation == Files && !m_folderCondition.isEmpty())
            choice->setIsFolder(KPFolderCondition::holds(*context, m_folderCondition, choice->value()));
        for (const String& name : bound)
            context->setValueForVariable(name, Value());
    }
    return choice;
}

// Rebuilds both the full and the filtered list from the input variable. Both are replaced at the
// start, so they are non-null afterwards even when reading the input fails. With static items they
// stay empty, since displayChoices() then reads the stored list.
void KPTask_ChoiceV2::prepareDynamicChoices(const String& searchText)
{
    m_dynamicChoices = Array::create();
    m_filteredChoices = Array::create();
    if (hasStaticItems())
        return;
    try {
        Value input = valueForInVariable();
        // Text is accepted when it can be read as a dictionary. Other text stays a string, matches
        // none of the branches below and gives no choices.
        if (input.isString() && !input.string().isEmpty()) {
            if (auto entries = KPActionContext::textToDictionary(input.string()))
                input = Value(entries);
        }
        std::vector<RefPtr<KPChoice>> built;
        bool sorted = false;
        if (auto* list = input.asArray()) {
            // The loop walks a copy of the elements, because building a choice expands
            // expressions, and a change they made to the source list would otherwise disturb the
            // iteration.
            for (const Value& element : std::vector<Value>(list->items()))
                built.push_back(choiceForValue(element));
        } else if (auto* entries = input.asDictionary()) {
            // Here each key is a name and each entry its value: {"A": 1, "B": 2} gives "A" with 1
            // and "B" with 2. These choices bypass choiceForValue(), so the name expression, the
            // folder condition and the data descriptor do not apply to them.
            for (const auto& [key, value] : std::vector<Dictionary::Entry>(entries->entries()))
                built.push_back(KPChoice::choiceWithName(key.description(), value));
            sorted = true;
        } else if (auto* set = input.as<Set>()) {
            for (const Value& element : std::vector<Value>(set->items()))
                built.push_back(choiceForValue(element));
            sorted = true;
        }
        // Only choices from a dictionary or a set are sorted; a list keeps the order it was given
        // in.
        if (sorted) {
            std::stable_sort(built.begin(), built.end(), [](const RefPtr<KPChoice>& a, const RefPtr<KPChoice>& b) {
                return a->compare(Value(b)) < 0;
            });
        }
        // Choices are published only after all of them were built: an exception halfway leaves the
        // dynamic list empty rather than partly filled.
        for (auto& choice : built)
            m_dynamicChoices->append(Value(choice));
        if (m_presentation == Buttons)
            KPChoiceListController::shadeButtonIcons(*m_dynamicChoices);
    } catch (const Exception& exception) {
        showFetchError(exception.description());
    }
    // Filtering has its own handler, so it still runs after a failed build and sets the filtered
    // list from whatever the full list holds.
    try {
        m_filteredChoices = filterDynamicChoices(searchText);
    } catch (const Exception& exception) {
        showFetchError(exception.description());
    }
}

void KPTask_ChoiceV2::showFetchError(const String& description)
{
    showMessageWithTitleAndWait(displayTitle(), format("Unable to fetch dynamic choices.\n%@", { description }));
}

// Searches in two passes. The strict pass wants all words in the title; only if it finds nothing
// does the loose pass accept any word in the title or subtitle. For "red car", a "Red Car" hides
// "Blue Car", but without a "Red Car" the "Blue Car" is kept.
RefPtr<Array> KPTask_ChoiceV2::filterDynamicChoices(const String& searchText) const
{
    auto all = m_dynamicChoices ? m_dynamicChoices : Array::create();
    // A copy keeps the filtered list a separate array, so changing one does not change the other.
    if (searchText.isEmpty())
        return all->mutableCopy();
    auto words = searchWords(searchText);
    auto kept = Array::create();
    for (const Value& item : all->items()) {
        auto* choice = item.as<KPChoice>();
        if (choice && NSStringExtended::containsAll(choice->displayTitle().lowercased(), words.get()))
            kept->append(item);
    }
    if (kept->count())
        return kept;
    for (const Value& item : all->items()) {
        auto* choice = item.as<KPChoice>();
        if (!choice)
            continue;
        String subtitle = choice->displaySubTitle();
        if (NSStringExtended::containsAny(choice->displayTitle().lowercased(), words.get())
            || (!subtitle.isNull() && NSStringExtended::containsAny(subtitle.lowercased(), words.get())))
            kept->append(item);
    }
    return kept;
}

int32_t KPTask_ChoiceV2::choiceIndexForValue(const Value& value) const
{
    return KPChoiceMatching::indexForValue(*displayChoices(), value, KPChoiceMatching::ValueTests::Four);
}

int32_t KPTask_ChoiceV2::choiceIndexForName(const String& name) const
{
    return KPChoiceMatching::indexForName(*displayChoices(), name);
}

// The value is tried before the name. For a choice "Red" with value 1, both 1 and "Red" find it. A
// negative result means no match, and null is not looked up by name.
int32_t KPTask_ChoiceV2::choiceIndexForValueOrName(const Value& value) const
{
    int32_t index = choiceIndexForValue(value);
    if (index < 0 && value)
        index = choiceIndexForName(value.description());
    return index;
}

// Elements that match nothing are dropped: ["Red", "Pink"] over the choices Red and Blue gives
// {0}. Indices come in the order of the value's elements, and a repeated element repeats its
// index.
std::vector<int32_t> KPTask_ChoiceV2::selectionIndicesForValue(const Value& value) const
{
    std::vector<int32_t> indices;
    if (auto* list = value.asArray()) {
        for (const Value& element : list->items()) {
            int32_t index = choiceIndexForValueOrName(element);
            if (index >= 0)
                indices.push_back(index);
        }
    } else if (value) {
        int32_t index = choiceIndexForValueOrName(value);
        if (index >= 0)
            indices.push_back(index);
    }
    // The default also applies when a selection was given but none of it matched. Only static
    // items are considered, and the first flagged one wins.
    if (indices.empty() && hasStaticItems()) {
        for (size_t index = 0; index < m_items->count(); ++index) {
            auto* choice = (*m_items)[index].as<KPChoice>();
            if (choice && choice->isDefault()) {
                indices.push_back(int32_t(index));
                break;
            }
        }
    }
    return indices;
}

// Replaces choices by what the variable should hold: the value, or the display name when the value
// is empty. A list is converted element by element into a new array, so [Red with value 1, "x"]
// becomes [1, "x"]. Lists nested inside it are passed on unchanged.
Value KPTask_ChoiceV2::valueForOut(const Value& value)
{
    if (auto* choice = value.as<KPChoice>())
        return KPChoiceMatching::isEmptyValue(choice->value()) ? Value(choice->displayName()) : choice->value();
    if (auto* list = value.asArray()) {
        auto out = Array::create();
        for (const Value& element : list->items())
            out->append(element.as<KPChoice>() ? valueForOut(element) : element);
        return Value(out);
    }
    return value;
}

// No indices writes null. Otherwise single selection writes the value of the first usable index
// and multiple selection writes a list, even for one item. Indices outside the current list are
// skipped.
void KPTask_ChoiceV2::setValueForVariableForChoiceIndices(const std::vector<int32_t>& indices)
{
    if (indices.empty()) {
        setValueForOutVariable(Value());
        return;
    }
    auto choices = displayChoices();
    auto values = Array::create();
    bool first = true;
    for (int32_t index : indices) {
        if (index < 0 || size_t(index) >= choices->count())
            continue;
        auto* choice = (*choices)[size_t(index)].as<KPChoice>();
        if (!choice)
            continue;
        // Only the first usable choice leaves its display name beside the output, also when
        // several are picked: output "city" gets "city-name".
        if (first && !cleanLocalOutVariable().isEmpty()) {
            if (auto context = actionContext())
                context->setValueForVariable(cleanLocalOutVariable() + "-name", Value(choice->displayName()));
        }
        first = false;
        values->append(KPChoiceMatching::pickedValue(*choice));
    }
    if (m_singeSelection)
        setValueForOutVariable(values->count() ? (*values)[0] : Value());
    else
        setValueForOutVariable(Value(values));
}

void KPTask_ChoiceV2::setValueForVariableForSelection(const Array& selection)
{
    auto choices = displayChoices();
    std::vector<int32_t> indices;
    for (const Value& item : selection.items()) {
        int32_t index = choices->indexOf(item);
        if (index < 0) {
            Log::write("Bad index", {});
            continue;
        }
        indices.push_back(index);
    }
    // Sorting makes the output follow the order of the list, not the order of picking: picking
    // item 2 and then item 0 gives {0, 2}.
    std::sort(indices.begin(), indices.end());
    setValueForVariableForChoiceIndices(indices);
}

// The run and form paths both write their answer through here, so choices are converted and usage
// is counted in one place. A null result still clears the output but leaves the history untouched.
void KPTask_ChoiceV2::setValueForOutVariable(const Value& value)
{
    Value result = valueForOut(value);
    KPTask::setValueForOutVariable(result);
    String out = cleanLocalOutVariable();
    if (!result || !m_trackUsage || out.isEmpty())
        return;
    auto context = actionContext();
    if (!context)
        return;
    auto history = usageHistoryForVariable(out);
    KPChoiceMatching::recordUsage(*history, result);
    context->setValueForVariable(usageHistoryVariable(out), Value(history));
}

// Without a Selection In variable the looked-up value is null, which leaves only a static default
// item to be found.
void KPTask_ChoiceV2::readSelection(std::vector<int32_t>& indices)
{
    Value selected = m_selectionIn.isEmpty() ? Value() : valueForVariable(m_selectionIn);
    indices = selectionIndicesForValue(selected);
}

// Asks when told to always prompt, when several items remain with nothing selected, or when a
// search text left no items. Otherwise a matched selection or the only item is taken silently. So
// three items with one flagged static default do not ask, unless always prompting is on.
KPTaskResult KPTask_ChoiceV2::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // The expansion belongs to this run: the stored text stays for the next one.
    m_runSearchText = run->expandMacro(m_searchText, true);
    if (m_runSearchText.isNull())
        m_runSearchText = String::empty();
    // The selection is matched against the displayed list, so the list has to be built first.
    prepareDynamicChoices(m_runSearchText);
    std::vector<int32_t> indices;
    readSelection(indices);
    size_t count = displayChoices()->count();

    bool ask = alwaysPrompt() || (indices.empty() && count > 1) || (count == 0 && !m_runSearchText.isEmpty());
    if (ask) {
        // Where no one can answer, a matched selection or a single item still lets the run go on.
        // With several items and no selection, or with none at all, the task fails rather than
        // guess.
        if (!KPInteractionSupport::canAsk(*this)) {
            if (!indices.empty() || count == 1) {
                setValueForVariableForChoiceIndices(indices.empty() ? std::vector<int32_t> { 0 } : indices);
                Log::write("%@: nobody can be asked here; the selection is taken as it stands", { Value(displayTitle()) });
                return KPTaskResult::Success;
            }
            Log::write("%@: nobody can be asked here to choose", { Value(displayTitle()) });
            return KPTaskResult::Failed;
        }
        return presentChoice(*run, parent);
    }
    if (count > 0) {
        // A sole item is taken whether or not it was selected. With more items the indices cannot
        // be empty here, as that case was asked above.
        if (count == 1)
            indices = { 0 };
        setValueForVariableForChoiceIndices(indices);
        return KPTaskResult::Success;
    }
    if (mandatory()) {
        showMandatoryMessageAndWait();
        return KPTaskResult::Failed;
    }
    // An empty list is a success for an optional task, and the output is set to null so that no
    // earlier value remains.
    setValueForOutVariable(Value());
    return KPTaskResult::Success;
}

// Drops everything that belongs to one run. Afterwards displayChoices() is empty again for a
// dynamic task, so callers need the lists before this point.
void KPTask_ChoiceV2::cleanupAfterPerform()
{
    m_dataDescriptor = nullptr;
    m_filteredChoices = nullptr;
    m_dynamicChoices = nullptr;
    m_list = nullptr;
    m_searchBar = nullptr;
    m_runSearchText = String();
    m_inVariableType = false;
    KPTask::cleanupAfterPerform();
}

// Static choices are typed as text, or as an array of text for multiple selection. Dynamic ones
// take the element class of the input variable: a list of numbers gives a number. A name that is
// not an output of this task gives null.
RefPtr<KPVariableClass> KPTask_ChoiceV2::variableType(const String& name) const
{
    // The action's lookup of the input variable below may come back to this task. The flag ends
    // such a loop with "unknown", and it must be reset before returning or later lookups would
    // fail too.
    if (m_inVariableType)
        return nullptr;
    auto& self = const_cast<KPTask_ChoiceV2&>(*this);
    self.m_inVariableType = true;
    auto outputs = parseVariables(cleanLocalOutVariable());
    bool produced = std::find(outputs.begin(), outputs.end(), name) != outputs.end()
        || ((name == String("$in") || name == String("input") || name == String("$out")) && !outputs.empty());
    RefPtr<KPVariableClass> type;
    if (produced) {
        if (hasStaticItems()) {
            type = singeSelectionForPresentation() ? KPVariableClass::variableClass(&Classes::NSString())
                                                   : KPVariableClass::variableClass(&Array::staticClass(), &Classes::NSString());
        } else if (auto stored = action()) {
            auto* owner = dynamic_cast<KPAction*>(stored.get());
            if (auto inputType = owner ? owner->variableType(inVariable()) : nullptr)
                type = KPVariableClass::variableClass(inputType->elementClass());
        }
    }
    self.m_inVariableType = false;
    return type;
}

// Static titles are joined as "Red|Blue"; a dynamic task shows its input variable instead, since
// its items are known only at run time.
String KPTask_ChoiceV2::itemsMarkup() const
{
    if (!hasStaticItems())
        return taggedVariable(Value(inVariableTitle()));
    std::vector<String> titles;
    // Static items are copied for each call: the list is held while it is walked.
    auto choices = displayChoices();
    for (const Value& item : choices->items()) {
        if (auto* choice = item.as<KPChoice>())
            titles.push_back(taggedText(choice->displayTitle().isNull() ? String::empty() : choice->displayTitle()));
    }
    return joinedChoiceTexts(titles, "|");
}

String KPTask_ChoiceV2::descriptionMarkup() const
{
    return format("Prompt to make %@ choice of %@ and assign selection to %@",
        { Value(m_singeSelection ? "a" : "multiple"), NSStringExtended::clippedString(itemsMarkup(), 80), taggedVariable(Value(outVariableTitle())) });
}

// Writes the stored names, not the expanded ones, so macros survive in the text. Missing names and
// values become quoted empty strings, which keeps each entry a complete pair.
std::vector<String> KPTask_ChoiceV2::dslStatementArguments() const
{
    auto arguments = KPTask::dslStatementArguments();
    if (!m_selectionIn.isEmpty())
        arguments.push_back(dslArgumentAsString("selectionIn", NSStringExtended::escapeAndQuote(m_selectionIn)));
    if (hasStaticItems()) {
        std::vector<String> entries;
        for (const Value& item : m_items->items()) {
            auto* choice = item.as<KPChoice>();
            if (!choice)
                continue;
            String name = choice->name().isNull() ? String::empty() : choice->name();
            String value = choice->value() ? choice->value().description() : String::empty();
            entries.push_back(format("{%@ : %@}", { NSStringExtended::escapeAndQuote(name), NSStringExtended::escapeAndQuote(value) }));
        }
        arguments.push_back(dslArgumentAsString("items", "[" + joinedChoiceTexts(entries, ", ") + "]"));
    }
    return arguments;
}

// A case is the text of the item's value, or its name when that text is empty: "Red" with value 1
// gives "1", "Blue" without a value gives "Blue". A dynamic task has no cases to list in advance.
RefPtr<Array> KPTask_ChoiceV2::listCases() const
{
    auto cases = Array::create();
    if (!hasStaticItems())
        return cases;
    for (const Value& item : m_items->items()) {
        auto* choice = item.as<KPChoice>();
        if (!choice)
            continue;
        String text = choice->value() ? choice->value().description() : String();
        cases->append(Value(text.isEmpty() ? choice->name() : text));
    }
    return cases;
}

RefPtr<Array> KPTask_ChoiceV2::listCaseNames() const
{
    auto names = Array::create();
    if (!hasStaticItems())
        return names;
    for (const Value& item : m_items->items()) {
        auto* choice = item.as<KPChoice>();
        // An item without a name adds a null entry instead of being left out, so the positions of
        // the following names do not shift.
        names->append(choice && !choice->name().isNull() ? Value(choice->name()) : Value::null());
    }
    return names;
}

// Without an output variable the switch tests "input" instead.
bool KPTask_ChoiceV2::updateOrCreateRelatedTasks()
{
    if (!m_needAddSwitchToHandleSelection)
        return false;
    String out = cleanLocalOutVariable();
    return KPTask_Switch::createOrUpdateSwitchForTask(*this, out.isEmpty() ? String("input") : out);
}

// The field descriptor, setupForm() and formCommitted() must use the same key, or the answer would
// not be found in the form.
String KPTask_ChoiceV2::fieldKey() const
{
    return composeUniquePropertyName("choice");
}

// Offers the choice as one form field, or returns null when a selection already answers it and
// prompting is not forced. The outcome is remembered in m_answeredOutsideForm, which setupForm()
// and formCommitted() rely on, so this has to run before them.
RefPtr<Array> KPTask_ChoiceV2::formPropertyDescriptorGroupsForContext(KPActionContext& context)
{
    KPInteractionSupport::FormCall call(*this, context);
    std::vector<int32_t> indices;
    readSelection(indices);
    m_answeredOutsideForm = !alwaysPrompt() && !indices.empty();
    if (m_answeredOutsideForm) {
        // Written when the form is committed: a cancelled form changes no variable.
        m_answeredIndices = std::move(indices);
        return nullptr;
    }
    // Kept in the member because setupForm() builds the list again and must filter it by the same
    // text.
    m_runSearchText = context.expandMacro(m_searchText, true);
    prepareDynamicChoices(m_runSearchText.isNull() ? String::empty() : m_runSearchText);
    RefPtr<KPPropertyEditor_Choice> editor;
    if (m_presentation == EmbeddedList) {
        editor = KPPropertyEditor_Choice::choiceEditorWithChoices(displayChoices(), 3);
        editor->setListEditorDelegate(RefPtr<Object>(this));
    } else {
        int64_t type = m_presentation == SegmentedControl ? 1 : (m_presentation == Picker ? 0 : 2);
        editor = KPPropertyEditor_Choice::choiceEditorWithModel(KPFormChoiceModel::modelWithChoiceTask(*this), type);
    }
    auto field = KPPropertyDescriptor::descriptorWithName(fieldKey(), displayTitle(), &KPChoice::staticClass(), editor, mandatory(), false);
    field->setGroupDisplayName(formGroup());
    field->setGroupDescription(formGroupDescription());
    return Array::create({ Value(KPPropertyDescriptorGroup::groupWithDisplayName(formGroup(), Array::create({ Value(field) }))) });
}

// Puts the initial answer into the form: the incoming selection, or else the first choice flagged
// as default. Unlike selectionIndicesForValue(), this also honours defaults in dynamic records.
void KPTask_ChoiceV2::setupForm(KPForm& form, KPActionContext& context)
{
    if (m_answeredOutsideForm)
        return;
    KPInteractionSupport::FormCall call(*this, context);
    prepareDynamicChoices(m_runSearchText.isNull() ? String::empty() : m_runSearchText);
    Value selected = m_selectionIn.isEmpty() ? Value() : valueForVariable(m_selectionIn);
    // A single-selection field holds one value, so ["a", "b"] is reduced to "a". An empty list
    // becomes null and lets the default apply.
    if (auto* list = selected.asArray(); list && singeSelectionForPresentation())
        selected = list->count() ? (*list)[0] : Value();
    if (!selected) {
        auto choices = displayChoices();
        for (const Value& item : choices->items()) {
            auto* choice = item.as<KPChoice>();
            if (choice && choice->isDefault()) {
                selected = valueForOut(item);
                break;
            }
        }
    }
    Value(&form).setValueForKey(selected, fieldKey());
}

// Writes the output only now: from the saved indices when the form had no field for this task,
// otherwise from the value under its key.
void KPTask_ChoiceV2::formCommitted(KPForm& form, KPActionContext& context)
{
    KPInteractionSupport::FormCall call(*this, context);
    if (m_answeredOutsideForm) {
        setValueForVariableForChoiceIndices(m_answeredIndices);
        m_answeredIndices.clear();
        return;
    }
    setValueForOutVariable(Value(&form).valueForKey(fieldKey()));
}

void KPTask_ChoiceV2::formCancelled(KPForm&)
{
    // The saved answer is discarded without being written, so the output variable keeps its value.
    m_answeredIndices.clear();
}
