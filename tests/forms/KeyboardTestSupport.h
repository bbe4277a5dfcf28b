/*
 * Stands in for the screen that a variable keyboard questions and hands its popups to. Questions
 * are answered from public fields that a test sets beforehand or from a small built-in table,
 * while popup requests are appended to vectors instead of being shown. Neither the question
 * counter nor the vectors are cleared here, so a test that checks several steps sees running
 * totals.
 */
#pragma once

#include "forms/KPVariableKeyboardEditor.h"
#include "forms/KPVariableKeyboardFilter.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/ClassInfo.h"
#include "runtime/Exception.h"
#include <string>
#include <vector>

namespace OrvexTest {

// An editor screen that answers from fixed tables and records what the bar asks it to show.
class FakeKeyboardEditor final : public KPVariableKeyboardEditor {
public:
    int64_t type { KPVariableKeyboardType::Variables };
    bool allowSwitch { true };
    bool throwOnType { false };
    bool substitutes { false };
    int propertyQuestions { 0 };
    struct Popup {
        std::string prefix;
        std::vector<Orvex::String> variables;
        Orvex::RefPtr<KPVariableClass> variableClass;
        std::string title;
    };
    std::vector<Popup> popups;
    std::vector<Orvex::RefPtr<KPVariableClass>> chooserClasses;

    int64_t keyboardType(Orvex::View&, const Orvex::String&, const Orvex::String&) override
    {
        // Fails before an answer is given, so a test can see what a keyboard keeps when its screen
        // throws in the middle of an update.
        if (throwOnType)
            throw Orvex::Exception("NSInternalInconsistencyException", "the screen failed");
        return type;
    }
    bool allowSwitchKeyboardType(Orvex::View&) override { return allowSwitch; }
    std::vector<Orvex::String> variableProperties(const Orvex::String& text, Orvex::String* variable, Orvex::RefPtr<KPVariableClass>* variableType) override
    {
        ++propertyQuestions;
        Orvex::String root = KPVariableKeyboardFilter::rootVariable(text);
        // "list" is known at once. "guess" is known only with substitutes set and from the second
        // question on: the counter is raised first, so the first question sees 1 and falls
        // through.
        if (root == "list" || (root == "guess" && substitutes && propertyQuestions > 1)) {
            *variable = root;
            *variableType = Orvex::make<KPVariableClass>(&Orvex::Array::staticClass(), &Orvex::Classes::NSString());
            return { "count", "first", "last", "random", "sorted", "reversed" };
        }
        // A name without a known type still reports its root and leaves the type untouched; text
        // without a name leaves both outputs as the caller set them.
        if (!root.isNull())
            *variable = root;
        return {};
    }
    Orvex::RefPtr<KPVariableClass> substituteVariableClass(const KPVariableClass*, const Orvex::String&) override
    {
        return substitutes ? Orvex::make<KPVariableClass>(nullptr, &Orvex::Classes::NSString()) : nullptr;
    }
    Orvex::RefPtr<KPVariableClass> variableClass(Orvex::View&) override { return Orvex::make<KPVariableClass>(nullptr, &Orvex::Classes::NSNumber()); }
    void showVariablesPopup(const Orvex::String& prefix, const std::vector<Orvex::String>& variables, Orvex::RefPtr<KPVariableClass> variableClass,
        const Orvex::String& title, Orvex::View&, Orvex::Rect) override
    {
        popups.push_back({ prefix.utf8(), variables, std::move(variableClass), title.utf8() });
    }
    void showVariableClassPopup(Orvex::RefPtr<KPVariableClass> variableClass, const Orvex::String&, Orvex::View&, Orvex::Rect) override
    {
        chooserClasses.push_back(std::move(variableClass));
    }
};

} // namespace OrvexTest
