#pragma once

#include "runtime/Value.h"
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace Orvex {
class Array;
}

class KPPropertyDescriptor;
class KPPropertyDescriptorGroup;
class KPPropertyEditor;
class KPPropertyEditor_ChoiceModel;

// How to make one property editor: its kind and settings, kept as plain values in a class's table, so
// that each descriptor made from it gets an editor of its own. Made with the KPEditors functions.
struct KPEditorRecipe {
    enum class Kind : uint8_t { Text, Note, Variable, Integer, Boolean, Choice, Date, Color, Stepper, ActionIcon, List, EmbeddedList, Custom };
    enum Option : uint16_t {
        AllowSwitchKeyboardType = 1 << 0,
        Secure = 1 << 1,
        DisableAutoCorrection = 1 << 2,
        ShowButton = 1 << 3,
        ReadOnly = 1 << 4,
        Invert = 1 << 5,
        PlainVariable = 1 << 6,
    };

    Kind kind { Kind::Text };
    uint16_t options { 0 };
    const char* prompt { nullptr };
    int64_t variableKeyboardType { 0 };
    int64_t keyboardType { 0 };
    // Choice type, date picker mode or data type, by kind.
    int64_t mode { 0 };
    double minValue { 0 };
    double maxValue { 0 };
    double stepValue { 0 };
    const char* valueFormat { nullptr };
    const char* noValueMessage { nullptr };
    const char* validationRegex { nullptr };
    const char* validationNote { nullptr };
    Orvex::RefPtr<KPPropertyEditor_ChoiceModel> (*model)() { nullptr };
    Orvex::RefPtr<Orvex::Array> (*choices)() { nullptr };
    Orvex::RefPtr<KPPropertyEditor> (*custom)(Orvex::Object& owner) { nullptr };

    KPEditorRecipe& allowSwitchKeyboardType() { return with(AllowSwitchKeyboardType); }
    KPEditorRecipe& secure() { return with(Secure); }
    KPEditorRecipe& disableAutoCorrection() { return with(DisableAutoCorrection); }
    KPEditorRecipe& showButton() { return with(ShowButton); }
    KPEditorRecipe& readOnly() { return with(ReadOnly); }
    KPEditorRecipe& keyboard(int64_t type)
    {
        keyboardType = type;
        return *this;
    }
    KPEditorRecipe& noValue(const char* message)
    {
        noValueMessage = message;
        return *this;
    }
    KPEditorRecipe& validation(const char* regex, const char* note = nullptr)
    {
        validationRegex = regex;
        validationNote = note;
        return *this;
    }

    // A new editor for a descriptor of the owner (a task or a form).
    Orvex::RefPtr<KPPropertyEditor> make(Orvex::Object& owner) const;

private:
    KPEditorRecipe& with(Option option)
    {
        options |= option;
        return *this;
    }
};

// The editor kinds as recipes, named after the kinds' own factories.
namespace KPEditors {

KPEditorRecipe text(const char* prompt, int64_t variableKeyboardType, int64_t keyboardType = 0);
KPEditorRecipe note(const char* prompt, int64_t variableKeyboardType, int64_t keyboardType = 0);
KPEditorRecipe variable(const char* prompt, int64_t variableKeyboardType = 1);
// The variable editor made without a prompt: mode 1, autocorrection left on.
KPEditorRecipe variable();
KPEditorRecipe integer();
KPEditorRecipe boolean(bool invertValue = false);
KPEditorRecipe date(int64_t datePickerMode);
KPEditorRecipe color();
KPEditorRecipe stepper(double minValue, double maxValue, double stepValue, const char* valueFormat = nullptr);
KPEditorRecipe actionIcon();
KPEditorRecipe list(int64_t dataType);
KPEditorRecipe embeddedList(int64_t dataType);

// A choice over the model a captureless function makes, or over the fixed choices (KPChoice list) it makes.
template<typename MakeModel>
KPEditorRecipe choice(MakeModel, int64_t choiceType)
{
    KPEditorRecipe recipe;
    recipe.kind = KPEditorRecipe::Kind::Choice;
    recipe.mode = choiceType;
    recipe.model = [] { return Orvex::RefPtr<KPPropertyEditor_ChoiceModel>(MakeModel {}()); };
    return recipe;
}
template<typename MakeChoices>
KPEditorRecipe fixedChoices(MakeChoices, int64_t choiceType)
{
    KPEditorRecipe recipe;
    recipe.kind = KPEditorRecipe::Kind::Choice;
    recipe.mode = choiceType;
    recipe.choices = [] { return Orvex::RefPtr<Orvex::Array>(MakeChoices {}()); };
    return recipe;
}
// An editor made by a captureless function of the owner, for settings no recipe covers.
template<typename MakeEditor>
KPEditorRecipe custom(MakeEditor)
{
    KPEditorRecipe recipe;
    recipe.kind = KPEditorRecipe::Kind::Custom;
    recipe.custom = [](Orvex::Object& owner) { return Orvex::RefPtr<KPPropertyEditor>(MakeEditor {}(owner)); };
    return recipe;
}

} // namespace KPEditors

// How to make one property descriptor: the property's key, its title, its editor and its flags. The value
// class is the declared type of the owner's property of that key unless one is named.
struct KPPropertyRecipe {
    enum Flag : uint8_t { Mandatory = 1 << 0, Advanced = 1 << 1, Hidden = 1 << 2 };

    KPPropertyRecipe(const char* name, const char* displayName, KPEditorRecipe editor, uint8_t flags = 0)
        : name(name)
        , displayName(displayName)
        , editor(editor)
        , flags(flags)
    {
    }

    const char* name;
    const char* displayName;
    KPEditorRecipe editor;
    uint8_t flags;
    const char* valueClass { nullptr };
    const char* groupDisplayName { nullptr };
    Orvex::Value defaultValue;

    KPPropertyRecipe& ofClass(const char* className)
    {
        valueClass = className;
        return *this;
    }
    KPPropertyRecipe& inFormGroup(const char* name)
    {
        groupDisplayName = name;
        return *this;
    }
    KPPropertyRecipe& withDefault(Orvex::Value value)
    {
        defaultValue = std::move(value);
        return *this;
    }

    Orvex::RefPtr<KPPropertyDescriptor> make(Orvex::Object& owner) const;
};

// The editor form steps of one class, applied after its ancestors' steps to the list of groups they built.
class KPFormTable {
public:
    struct Step {
        enum class Kind : uint8_t { Group, InsertGroup, InGroup, Describe, Redescribe, Hide, Show, Move, Retitle };
        static constexpr size_t atEnd = static_cast<size_t>(-1);
        Kind kind;
        const char* displayName { nullptr };
        const char* description { nullptr };
        size_t index { atEnd };
        size_t row { atEnd };
        std::vector<KPPropertyRecipe> recipes {};
        std::vector<const char*> names {};
    };

    // A new group at the end; the rows that follow go into it.
    void group(const char* displayName, const char* description);
    // A new group at that index of the list built so far (at the end past it); the rows that follow go into it.
    void insertGroup(size_t index, const char* displayName, const char* description);
    // The rows that follow go into the group at that index of the list built so far, from that row on
    // (at the group's end by default, or when it is shorter).
    void inGroup(size_t index, size_t row = Step::atEnd);
    // Gives the group at that index of the list built so far a new title.
    void retitleGroup(size_t index, const char* displayName);
    // Moves the row of that name, wherever it stands, to that row of the group at that index.
    void move(const char* name, size_t index, size_t row);
    void describe(KPPropertyRecipe);
    // Replaces the descriptor of that name where it stands.
    void redescribe(KPPropertyRecipe);
    void hide(std::vector<const char*> names);
    void show(std::vector<const char*> names);
    bool isEmpty() const { return m_steps.empty(); }
    // Every key the steps name (rows described, described anew, hidden or shown), in step order.
    std::vector<const char*> names() const;

    // Applies the steps for the owner to the groups built so far.
    void apply(Orvex::Object& owner, std::vector<Orvex::RefPtr<KPPropertyDescriptorGroup>>& groups) const;
    // The owner's form: the steps of its class's ancestors, the root's first, then its class's own.
    static std::vector<Orvex::RefPtr<KPPropertyDescriptorGroup>> build(Orvex::Object& owner);

private:
    std::vector<Step> m_steps;
};
