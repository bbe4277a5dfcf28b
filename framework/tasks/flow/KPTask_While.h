/*
 * Declares the loop that repeats its block while an expression holds. It adds the expression to
 * KPTask_Loop and overrides the condition check, which shares its outcome with perform through the
 * run's task result.
 */
#pragma once

#include "tasks/flow/KPTask_Loop.h"

// WHILE: repeats its block while its condition holds; "true" and "yes" (any case) hold without being
// evaluated.
class KPTask_While final : public KPTask_Loop {
    ORVEX_OBJECT(KPTask_While, KPTask_Loop)
public:
    KPTask_While() = default;
    static Orvex::RefPtr<KPTask_While> whileWithExpression(const Orvex::String& expression, const std::vector<Orvex::RefPtr<KPTask>>& tasks);

    const Orvex::String& expression() const { return m_expression; }
    void setExpression(Orvex::String expression) { setField<&KPTask_While::m_expression>(std::move(expression)); }

    bool checkLoopCondition(KPActionContext&) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;

    // Depends on the expression, so the answer can change whenever the condition is edited.
    bool takesInput() const override { return takesInputInPredicateExpression(m_expression); }
    // An empty condition makes the task invalid even when the loop's own checks pass.
    bool isValid() const override { return KPTask_Loop::isValid() && !m_expression.isEmpty(); }
    Orvex::String description() const override;
    Orvex::String descriptionMarkup() const override;
    Orvex::String dslStatementWithIndentLevel(size_t indentLevel) const override;

private:
    // May be null; description and the DSL statement put an empty string in its place.
    Orvex::String m_expression;
};
