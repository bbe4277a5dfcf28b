#pragma once

#include "engine/KPTask.h"

namespace Orvex {
class MathExpression;
}

// Evaluate: computes a math expression (the task's default value) over the run's variables, or its
// input as an expression when it has none. The expression's macros are expanded as text at every run;
// names left in it are read as run variables and bound as numbers. An expression without macros is
// parsed once until it changes, and shared with the task's copies.
class KPTask_Evaluate final : public KPTask {
    ORVEX_OBJECT(KPTask_Evaluate, KPTask)
public:
    KPTask_Evaluate();
    ~KPTask_Evaluate() override;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    // The expression is no default for the input.
    Orvex::Value expandDefaultValue(bool) override { return {}; }

    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    bool takesInput() const override;
    Orvex::String description() const override;
    Orvex::String descriptionMarkup() const override;
    // Keys the task does not declare read as the number 0, not as a run variable.
    Orvex::Value valueForUndefinedKey(const Orvex::String&) const override { return Orvex::Value(int32_t(0)); }

    // The parsed expression with its readers; public for the file's helpers.
    struct Compiled;

private:
    const Compiled& compiled() const;
};
