/*
 * Builds the property form of an owner object from steps recorded for its class and its ancestors.
 * The KPEditors functions fill in plain recipes, and the step methods of KPFormTable append to
 * m_steps without creating anything. build() then collects the tables along the class chain, and
 * apply() replays each one on a single shared list of groups, making descriptors and editors as it
 * goes. Order matters, because a step works on the groups and rows as the earlier steps left them.
 * Recipes and steps keep their texts as bare char pointers, so those strings must live as long as
 * the table.
 */
#include "forms/KPFormTable.h"

#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyDescriptorGroup.h"
#include "forms/KPPropertyEditor_ActionIcon.h"
#include "forms/KPPropertyEditor_Boolean.h"
#include "forms/KPPropertyEditor_Choice.h"
#include "forms/KPPropertyEditor_ChoiceModel.h"
#include "forms/KPPropertyEditor_Color.h"
#include "forms/KPPropertyEditor_Date.h"
#include "forms/KPPropertyEditor_EmbeddedList.h"
#include "forms/KPPropertyEditor_Integer.h"
#include "forms/KPPropertyEditor_List.h"
#include "forms/KPPropertyEditor_Note.h"
#include "forms/KPPropertyEditor_Stepper.h"
#include "forms/KPPropertyEditor_Variable.h"
#include "model/KPFieldTable.h"
#include "model/KPSafeSetValue.h"
#include "runtime/Array.h"
#include "runtime/Log.h"
#include "services/KPBundleImage.h"
#include <algorithm>

using namespace Orvex;

namespace KPEditors {

namespace {

// Fields a factory leaves alone keep their defaults of null, zero or no options, which make() and
// applyTextSettings() mostly read as "not set".
KPEditorRecipe editorRecipe(KPEditorRecipe::Kind kind)
{
    KPEditorRecipe made;
    made.kind = kind;
    return made;
}

} // namespace

KPEditorRecipe text(const char* prompt, int64_t variableKeyboardType, int64_t keyboardType)
{
    auto made = editorRecipe(KPEditorRecipe::Kind::Text);
    made.prompt = prompt;
    made.variableKeyboardType = variableKeyboardType;
    made.keyboardType = keyboardType;
    return made;
}

// A note carries the same settings as a text, so it is built as one and its kind is switched
// afterwards; a setting added to text() reaches notes too.
KPEditorRecipe note(const char* prompt, int64_t variableKeyboardType, int64_t keyboardType)
{
    auto made = text(prompt, variableKeyboardType, keyboardType);
    made.kind = KPEditorRecipe::Kind::Note;
    return made;
}

KPEditorRecipe variable(const char* prompt, int64_t variableKeyboardType)
{
    auto made = editorRecipe(KPEditorRecipe::Kind::Variable);
    made.prompt = prompt;
    made.variableKeyboardType = variableKeyboardType;
    return made;
}

// PlainVariable makes KPEditorRecipe::make() construct the editor directly, so the null prompt and
// the 1 recorded here are not passed to it. The text options of the recipe are still applied.
KPEditorRecipe variable()
{
    auto made = variable(nullptr, 1);
    made.options |= KPEditorRecipe::PlainVariable;
    return made;
}

KPEditorRecipe integer()
{
    return editorRecipe(KPEditorRecipe::Kind::Integer);
}

KPEditorRecipe boolean(bool invertValue)
{
    auto made = editorRecipe(KPEditorRecipe::Kind::Boolean);
    if (invertValue)
        made.options |= KPEditorRecipe::Invert;
    return made;
}

KPEditorRecipe date(int64_t datePickerMode)
{
    auto made = editorRecipe(KPEditorRecipe::Kind::Date);
    made.mode = datePickerMode;
    return made;
}

KPEditorRecipe color()
{
    return editorRecipe(KPEditorRecipe::Kind::Color);
}

// A null valueFormat is kept as null and makes KPEditorRecipe::make() call the stepper factory
// that takes no format.
KPEditorRecipe stepper(double minValue, double maxValue, double stepValue, const char* valueFormat)
{
    auto made = editorRecipe(KPEditorRecipe::Kind::Stepper);
    made.minValue = minValue;
    made.maxValue = maxValue;
    made.stepValue = stepValue;
    made.valueFormat = valueFormat;
    return made;
}

KPEditorRecipe actionIcon()
{
    return editorRecipe(KPEditorRecipe::Kind::ActionIcon);
}

KPEditorRecipe list(int64_t dataType)
{
    auto made = editorRecipe(KPEditorRecipe::Kind::List);
    made.mode = dataType;
    return made;
}

KPEditorRecipe embeddedList(int64_t dataType)
{
    auto made = editorRecipe(KPEditorRecipe::Kind::EmbeddedList);
    made.mode = dataType;
    return made;
}

} // namespace KPEditors

namespace {

// Settings are applied only where the recipe gives one, so a missing flag, a zero keyboard type or
// a null string leaves what the editor's own factory set up. A recipe can therefore switch an
// option on but not off. It serves variable editors as well as text and note editors.
void applyTextSettings(KPPropertyEditor_Text& editor, const KPEditorRecipe& recipe)
{
    if (recipe.options & KPEditorRecipe::AllowSwitchKeyboardType)
        editor.setAllowSwitchKeyboardType(true);
    if (recipe.options & KPEditorRecipe::Secure)
        editor.setSecure(true);
    if (recipe.options & KPEditorRecipe::DisableAutoCorrection)
        editor.setDisableAutoCorrection(true);
    // Every side button of the task forms adds something through a chooser: the bundle's "add" image.
    if (recipe.options & KPEditorRecipe::ShowButton) {
        editor.setButtonHidden(false);
        editor.setButtonIcon(KPBundleImage::named("add"));
    }
    if (recipe.options & KPEditorRecipe::ReadOnly)
        editor.setReadOnly(true);
    // The variable factories take no keyboard type, so for that kind this is where the recipe's
    // value takes effect; text and note editors have already received it from their factory.
    if (recipe.keyboardType)
        editor.setKeyboardType(recipe.keyboardType);
    if (recipe.noValueMessage)
        editor.setNoValueMessage(recipe.noValueMessage);
    if (recipe.validationRegex)
        editor.setValidationRegex(recipe.validationRegex);
    if (recipe.validationNote)
        editor.setValidationNote(recipe.validationNote);
}

// The class of a property's values, from its declared type: numbers and flags are numbers, objects their
// class; null for an untyped property or one the owner does not declare.
const ClassInfo* declaredValueClass(Object& owner, const String& name)
{
    const PropertyInfo* property = owner.classInfo().findProperty(name);
    if (!property)
        return nullptr;
    auto holder = KPSafeSetValue::instance().classHolderForClassName(property->typeEncoding);
    return holder ? holder->holdingClass() : nullptr;
}

} // namespace

// Each call makes a new editor and calls the recipe's model, choices or custom function again. The
// result is null for a custom recipe without a function, so a caller has to allow for that. The
// owner matters to the custom kind alone.
RefPtr<KPPropertyEditor> KPEditorRecipe::make(Object& owner) const
{
    String promptText = prompt ? String(prompt) : String();
    switch (kind) {
    case Kind::Text:
    case Kind::Note: {
        // Both editors are held as KPPropertyEditor_Text so that the shared settings can be
        // applied to either; the explicit RefPtr gives the two branches one type.
        RefPtr<KPPropertyEditor_Text> editor = kind == Kind::Note
            ? RefPtr<KPPropertyEditor_Text>(KPPropertyEditor_Note::editorWithPrompt(promptText, variableKeyboardType, keyboardType))
            : KPPropertyEditor_Text::editorWithPrompt(promptText, variableKeyboardType, keyboardType);
        applyTextSettings(*editor, *this);
        return editor;
    }
    case Kind::Variable: {
        auto editor = options & PlainVariable ? Orvex::make<KPPropertyEditor_Variable>()
                                              : KPPropertyEditor_Variable::editorWithPrompt(promptText, variableKeyboardType);
        applyTextSettings(*editor, *this);
        return editor;
    }
    case Kind::Integer:
        return Orvex::make<KPPropertyEditor_Integer>();
    case Kind::Boolean:
        return KPPropertyEditor_Boolean::booleanWithInvertValue(options & Invert);
    case Kind::Choice:
        // Fixed choices win over a model if a recipe has both; with neither, the editor is made
        // with a null model.
        if (choices)
            return KPPropertyEditor_Choice::choiceEditorWithChoices(choices(), mode);
        return KPPropertyEditor_Choice::choiceEditorWithModel(model ? model() : nullptr, mode);
    case Kind::Date:
        return KPPropertyEditor_Date::dateWithDatePickerMode(mode);
    case Kind::Color:
        return Orvex::make<KPPropertyEditor_Color>();
    case Kind::Stepper:
        if (valueFormat)
            return KPPropertyEditor_Stepper::stepperWithMinValue(minValue, maxValue, stepValue, valueFormat);
        return KPPropertyEditor_Stepper::stepperWithMinValue(minValue, maxValue, stepValue);
    case Kind::ActionIcon:
        return Orvex::make<KPPropertyEditor_ActionIcon>();
    case Kind::List:
        return KPPropertyEditor_List::listEditorWithDataType(mode);
    case Kind::EmbeddedList:
        return KPPropertyEditor_EmbeddedList::listEditorWithDataType(mode);
    case Kind::Custom:
        return custom ? custom(owner) : nullptr;
    }
    return nullptr;
}

// A named valueClass takes precedence over the type the owner declares for the key. Mandatory and
// Advanced go in through the factory, while Hidden is set afterwards: flags of 5 (Mandatory 1 plus
// Hidden 4) give a mandatory, not advanced, hidden descriptor.
RefPtr<KPPropertyDescriptor> KPPropertyRecipe::make(Object& owner) const
{
    String key(name);
    const ClassInfo* propertyClass = valueClass ? ClassInfo::named(valueClass) : declaredValueClass(owner, key);
    auto descriptor = KPPropertyDescriptor::descriptorWithName(
        key, displayName ? String(displayName) : String(), propertyClass, editor.make(owner), flags & Mandatory, flags & Advanced);
    if (flags & Hidden)
        descriptor->setHidden(true);
    if (defaultValue)
        descriptor->setDefaultValue(defaultValue);
    if (groupDisplayName)
        descriptor->setGroupDisplayName(groupDisplayName);
    return descriptor;
}

void KPFormTable::group(const char* displayName, const char* description)
{
    m_steps.push_back({ .kind = Step::Kind::Group, .displayName = displayName, .description = description });
}

void KPFormTable::insertGroup(size_t index, const char* displayName, const char* description)
{
    m_steps.push_back({ .kind = Step::Kind::InsertGroup, .displayName = displayName, .description = description, .index = index });
}

void KPFormTable::retitleGroup(size_t index, const char* displayName)
{
    m_steps.push_back({ .kind = Step::Kind::Retitle, .displayName = displayName, .index = index });
}

void KPFormTable::inGroup(size_t index, size_t row)
{
    m_steps.push_back({ .kind = Step::Kind::InGroup, .index = index, .row = row });
}

// The name is stored as the single entry of the step's names. apply() reads it with front(), so a
// Move step must always carry one, and names() reports it too.
void KPFormTable::move(const char* name, size_t index, size_t row)
{
    m_steps.push_back({ .kind = Step::Kind::Move, .index = index, .row = row, .names = { name } });
}

void KPFormTable::describe(KPPropertyRecipe recipe)
{
    m_steps.push_back({ .kind = Step::Kind::Describe, .recipes = { std::move(recipe) } });
}

void KPFormTable::redescribe(KPPropertyRecipe recipe)
{
    m_steps.push_back({ .kind = Step::Kind::Redescribe, .recipes = { std::move(recipe) } });
}

void KPFormTable::hide(std::vector<const char*> names)
{
    m_steps.push_back({ .kind = Step::Kind::Hide, .names = std::move(names) });
}

void KPFormTable::show(std::vector<const char*> names)
{
    m_steps.push_back({ .kind = Step::Kind::Show, .names = std::move(names) });
}

// Reads this table's steps alone, not those of ancestors. A key named by several steps is listed
// once for each, so one that is described and later hidden appears twice.
std::vector<const char*> KPFormTable::names() const
{
    std::vector<const char*> list;
    for (const auto& step : m_steps) {
        for (const auto& recipe : step.recipes)
            list.push_back(recipe.name);
        list.insert(list.end(), step.names.begin(), step.names.end());
    }
    return list;
}

namespace {

// Where a descriptor stands. A null group means it was not found. The group pointer is borrowed
// from the list that was searched, and the index holds only until that group's rows change.
struct DescriptorPosition {
    KPPropertyDescriptorGroup* group { nullptr };
    size_t index { 0 };
};

// Searches groups in order and rows within each, and stops at the first match; if two rows share a
// name, the steps that look rows up by name affect the first one.
DescriptorPosition findDescriptor(const std::vector<RefPtr<KPPropertyDescriptorGroup>>& groups, const String& name)
{
    for (const auto& group : groups) {
        const auto& list = *group->propertyDescriptors();
        for (size_t i = 0; i < list.count(); ++i) {
            if (auto* descriptor = list[i].as<KPPropertyDescriptor>(); descriptor && descriptor->name() == name)
                return { group.get(), i };
        }
    }
    return {};
}

} // namespace

namespace {

// Puts the descriptor at that row of the group, or at its end.
void insertDescriptor(KPPropertyDescriptorGroup& group, RefPtr<KPPropertyDescriptor> descriptor, size_t row)
{
    // The atEnd value is the largest size_t, so it takes this branch too. In a group of two rows,
    // row 1 inserts between them, while row 2 or atEnd appends.
    if (row >= group.propertyDescriptors()->count()) {
        group.addPropertyDescriptor(std::move(descriptor));
        return;
    }
    // The row goes into a mutable copy, which then replaces the group's list.
    auto list = group.propertyDescriptors()->mutableCopy();
    list->insert(Value(std::move(descriptor)), row);
    group.setPropertyDescriptors(std::move(list));
}

} // namespace

// The open group and row are local, so each class's table starts with no group open. A subclass
// that describes rows without first choosing a group gets a new untitled one instead of adding to
// its ancestor's last group.
void KPFormTable::apply(Object& owner, std::vector<RefPtr<KPPropertyDescriptorGroup>>& groups) const
{
    // Has the same value as Step::atEnd, which lets InGroup copy step.row straight into openRow.
    constexpr size_t none = static_cast<size_t>(-1);
    size_t open = none;
    // Where the next row of the open group goes; `none` for its end.
    size_t openRow = none;
    for (const auto& step : m_steps) {
        switch (step.kind) {
        case Step::Kind::Group:
            groups.push_back(KPPropertyDescriptorGroup::groupWithDisplayName(
                step.displayName ? String(step.displayName) : String(), Array::create(false),
                step.description ? String(step.description) : String()));
            open = groups.size() - 1;
            openRow = none;
            break;
        case Step::Kind::InsertGroup:
            // An index past the end is clamped: with 3 groups, index 5 becomes 3 and the new group
            // goes last. Inserting earlier shifts the groups behind it, so later steps must count
            // the new group in their indexes.
            open = std::min(step.index, groups.size());
            groups.insert(groups.begin() + static_cast<ptrdiff_t>(open),
                KPPropertyDescriptorGroup::groupWithDisplayName(step.displayName ? String(step.displayName) : String(),
                    Array::create(false), step.description ? String(step.description) : String()));
            openRow = none;
            break;
        case Step::Kind::InGroup:
            // A bad index closes the current group instead of keeping it, so rows described next
            // land in a new untitled group and not in an unrelated one.
            open = step.index < groups.size() ? step.index : none;
            openRow = step.row;
            if (open == none)
                Log::write("%@ names form group %@, which does not exist", { owner.className(), int64_t(step.index) });
            break;
        case Step::Kind::Describe:
            if (open == none) {
                groups.push_back(KPPropertyDescriptorGroup::groupWithDisplayName({}, Array::create(false)));
                open = groups.size() - 1;
                openRow = none;
            }
            for (const auto& recipe : step.recipes) {
                insertDescriptor(*groups[open], recipe.make(owner), openRow);
                // Advancing keeps consecutive rows in their described order: from row 1, the first
                // goes to 1 and the next to 2. The end marker must not be incremented, since it
                // would wrap to 0 and send the next row to the top.
                if (openRow != none)
                    ++openRow;
            }
            break;
        case Step::Kind::Redescribe:
            for (const auto& recipe : step.recipes) {
                DescriptorPosition at = findDescriptor(groups, recipe.name);
                // A name that is not in the form is skipped without a log entry, as with Hide and
                // Show.
                if (!at.group)
                    continue;
                auto list = at.group->propertyDescriptors()->mutableCopy();
                list->remove(at.index);
                // The new descriptor takes the old one's row but none of its state: a hidden row
                // comes back visible unless its new recipe has the Hidden flag.
                list->insert(recipe.make(owner), at.index);
                at.group->setPropertyDescriptors(std::move(list));
            }
            break;
        case Step::Kind::Hide:
        case Step::Kind::Show:
            for (const char* name : step.names) {
                DescriptorPosition at = findDescriptor(groups, name);
                if (at.group)
                    (*at.group->propertyDescriptors())[at.index].as<KPPropertyDescriptor>()->setHidden(step.kind == Step::Kind::Hide);
            }
            break;
        case Step::Kind::Retitle:
            if (step.index < groups.size())
                groups[step.index]->setDisplayName(step.displayName ? String(step.displayName) : String());
            else
                Log::write("%@ names form group %@, which does not exist", { owner.className(), int64_t(step.index) });
            break;
        case Step::Kind::Move: {
            DescriptorPosition at = findDescriptor(groups, step.names.front());
            // Both ends are checked before anything is changed, so a failed move leaves the form
            // as it was.
            if (!at.group || step.index >= groups.size()) {
                Log::write("%@ moves form row %@, which does not exist", { owner.className(), String(step.names.front()) });
                break;
            }
            // This reference keeps the descriptor alive while it is in neither list.
            RefPtr<KPPropertyDescriptor> moved((*at.group->propertyDescriptors())[at.index].as<KPPropertyDescriptor>());
            auto list = at.group->propertyDescriptors()->mutableCopy();
            list->remove(at.index);
            at.group->setPropertyDescriptors(std::move(list));
            // The target row counts after the removal. In a group A, B, C, moving A to row 1 first
            // leaves B, C and then gives B, A, C.
            insertDescriptor(*groups[step.index], std::move(moved), step.row);
            break;
        }
        }
    }
}

// Walks from the owner's class up to the root, so the tables are collected in the reverse of the
// order they must be applied in. Classes without a field table or a form are passed over.
std::vector<RefPtr<KPPropertyDescriptorGroup>> KPFormTable::build(Object& owner)
{
    std::vector<const KPFormTable*> forms;
    for (const ClassInfo* info = &owner.classInfo(); info; info = info->superclass()) {
        auto* table = dynamic_cast<const KPFieldTable*>(info->extension());
        if (table && table->form())
            forms.push_back(table->form());
    }
    std::vector<RefPtr<KPPropertyDescriptorGroup>> groups;
    // Running backwards applies the root first, so a subclass's steps can find, hide, move or
    // replace rows its ancestors made.
    for (auto form = forms.rbegin(); form != forms.rend(); ++form)
        (*form)->apply(owner, groups);
    return groups;
}
