#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"
#include "ui/View.h"
#include <vector>

class KPVariableClass;

// The variable keyboard types of the editor screens' text components; the keyboard bar's own mode uses
// Variables, Macro and Automatic of the same numbering.
namespace KPVariableKeyboardType {
constexpr int64_t None = 0; // no keyboard bar while the component is edited
constexpr int64_t Variables = 1; // a variable name or expression
constexpr int64_t Macro = 2; // free text into which variables go as references "$(name)"
constexpr int64_t Automatic = 4; // the bar's mode only: the screen decides per component
constexpr int64_t KeyActions = 5; // key actions of the screen's own, no variable logic
constexpr int64_t TypeDeclarations = 6; // only "::" and the type chooser
constexpr int64_t ReadVariable = 7; // a variable name that is only read: Variables without type declarations
} // namespace KPVariableKeyboardType

// What the keyboard bar asks of the editor screen that owns it (the editor screen base implements it).
// The text component is the text field or text view being edited.
class KPVariableKeyboardEditor {
public:
    virtual ~KPVariableKeyboardEditor() = default;

    // The type that applies to the component while the bar is in its Automatic mode.
    virtual int64_t keyboardType(Orvex::View& textComponent, const Orvex::String& variable, const Orvex::String& textAtCaret) = 0;
    // Whether the bar offers its mode switch key for the component.
    virtual bool allowSwitchKeyboardType(Orvex::View& textComponent) = 0;
    // For a variable expression, the property names that may follow it; through the out-arguments the
    // resolved variable name and its class (left untouched when unknown).
    virtual std::vector<Orvex::String> variableProperties(const Orvex::String& text, Orvex::String* returnVariable,
        Orvex::RefPtr<KPVariableClass>* returnVariableType)
        = 0;
    // A class that stands in for a variable whose class is unknown; null for none.
    virtual Orvex::RefPtr<KPVariableClass> substituteVariableClass(const KPVariableClass*, const Orvex::String& variable) = 0;
    // The class the type chooser proposes for the component; null for none.
    virtual Orvex::RefPtr<KPVariableClass> variableClass(Orvex::View& textComponent) = 0;
    // Presents the variables popup of the scope (null prefix: unscoped names) over the key's rectangle.
    virtual void showVariablesPopup(const Orvex::String& prefix, const std::vector<Orvex::String>& variables,
        Orvex::RefPtr<KPVariableClass> variableClass, const Orvex::String& title, Orvex::View& sourceView,
        Orvex::Rect sourceRect)
        = 0;
    // Presents the variable class chooser over the key's rectangle.
    virtual void showVariableClassPopup(Orvex::RefPtr<KPVariableClass> variableClass, const Orvex::String& title,
        Orvex::View& sourceView, Orvex::Rect sourceRect)
        = 0;
};
