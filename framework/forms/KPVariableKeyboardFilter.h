#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"
#include <vector>

class KPVariableClass;

// The variable keyboard's choice of keys for a text and its caret: the listed variables grouped by scope,
// the properties of the variable before the caret, and the command keys that fit there. A pure function
// of its input and of the two questions it asks of the screen.
namespace KPVariableKeyboardFilter {

// What the filter asks of the screen behind the bar.
class Screen {
public:
    virtual ~Screen() = default;
    // The type that applies in the Automatic mode.
    virtual int64_t keyboardType(const Orvex::String& variable, const Orvex::String& textAtCaret) = 0;
    // The property names that may follow the variable expression; its name and class through the
    // out-arguments (left untouched when unknown).
    virtual std::vector<Orvex::String> variableProperties(
        const Orvex::String& text, Orvex::String* returnVariable, Orvex::RefPtr<KPVariableClass>* returnVariableType)
        = 0;
};

struct Input {
    Orvex::String text;
    // The start of the selection, in UTF-16 units.
    size_t caret { 0 };
    // The distinct root names the screen lists, in its order.
    const std::vector<Orvex::String>* variables { nullptr };
    // The bar's mode: Variables, Macro or Automatic.
    int64_t mode { 4 };
    bool allowSwitchKeyboardType { false };
    // Group keys open popups, which need a screen at least 568 pt high.
    bool usePopover { true };
    // The "variablesPopupStyle" setting: 2 never groups, 1 groups any scope with a name.
    int64_t popupStyle { 0 };
    // Whether the text changed (else only the caret moved): only then do popups open by themselves.
    bool textChanged { false };
};

struct Result {
    std::vector<Orvex::String> items;
    // Whether the text before the caret was looked at (an empty text leaves the variable as it was).
    bool foundVariable { false };
    Orvex::String variable;
    Orvex::RefPtr<KPVariableClass> variableType;
    // Set when the caret stands after "." and the properties were asked for.
    bool listsProperties { false };
    std::vector<Orvex::String> properties;
    bool startPropertiesPopupTimer { false };
    bool startTypesPopupTimer { false };
};

Result filter(const Input&, Screen&);

// The command items: "$comm:" and the key's text.
Orvex::String prefixedCommandVariable(const Orvex::String& command);
// A leading "$comm:" removed; other texts unchanged.
Orvex::String removeCommandVariablePrefix(const Orvex::String&);
bool isCommand(const Orvex::String& item);
// The mode switch key of a mode ("$()" for Macro, "(V)" for Variables, "(A)" for Automatic); null otherwise.
Orvex::String switchKeyboardTypeCommand(int64_t mode);
// "Macro", "Variables", "Automatic"; null otherwise.
Orvex::String keyboardTypeName(int64_t mode);

// The commands' key texts.
namespace Command {
extern const char16_t* const runtime;
extern const char16_t* const action;
extern const char16_t* const family;
extern const char16_t* const system;
extern const char16_t* const properties;
extern const char16_t* const type;
extern const char16_t* const help;
extern const char16_t* const collectionHelp;
extern const char16_t* const property;
extern const char16_t* const index;
extern const char16_t* const typeDelimiter;
extern const char16_t* const back;
extern const char16_t* const backAddingProperty;
} // namespace Command

// The caret tests on the text before the caret.
bool isCaretAtPropertyStart(std::u16string_view textBeforeCaret);
bool isCaretInMacro(std::u16string_view textBeforeCaret);
bool isCaretAtChoiceVariableStart(std::u16string_view textBeforeCaret);
bool canInsertVariableTypeDelimiter(std::u16string_view text);
bool isValidVariableCharacter(char32_t);
// Holds any of " ,.=<>&|!-+/%*[".
bool isExpression(std::u16string_view);
// The first non-empty trimmed piece of a name split at the delimiters and at "[", "]" and ".".
Orvex::String rootVariable(const Orvex::String&);
// The threshold above which a scope's names collapse into its group key.
int64_t groupThreshold(int64_t popupStyle, int64_t defaultThreshold);

} // namespace KPVariableKeyboardFilter
