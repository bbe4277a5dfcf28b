#pragma once

#include "tasks/flow/KPTask_ControlFlow.h"
#include "tasks/flow/KPTask_ControlFlowBlockEnd.h"

namespace Orvex {
class Array;
}
class KPTask_ControlFlowBlock;

// CASE: one body of a SWITCH, entered when the SWITCH's value matches one of its case values (a list
// separated by ","; a piece may name a variable or a range "1..5"). An empty expression makes it the
// DEFAULT case. The CASE itself is never performed: the SWITCH jumps into its body.
class KPTask_Case final : public KPTask_ControlFlow {
    ORVEX_OBJECT(KPTask_Case, KPTask_ControlFlow)
public:
    KPTask_Case() = default;
    static Orvex::RefPtr<KPTask_Case> caseWithExpression(const Orvex::String& expression, const std::vector<Orvex::RefPtr<KPTask>>& tasks);

    const Orvex::String& expression() const { return m_expression; }
    void setExpression(Orvex::String expression) { setField<&KPTask_Case::m_expression>(std::move(expression)); }
    const Orvex::String& comment() const { return m_comment; }
    void setComment(Orvex::String comment) { setField<&KPTask_Case::m_comment>(std::move(comment)); }
    bool isDefault() const { return m_expression.isEmpty(); }
    Orvex::RefPtr<KPTask_ControlFlowBlock> caseBlock() const;

    bool accepts(const Orvex::Value&, KPActionContext&) const;
    Orvex::RefPtr<Orvex::Array> caseValues(KPActionContext&) const;
    static Orvex::RefPtr<Orvex::Array> caseValuesForSeries(const Orvex::String&);
    static Orvex::Value caseValue(KPActionContext&, const Orvex::String& piece);

    void initializeNewTask(int64_t tasksType) override;
    Orvex::String defaultTitle() const override { return isDefault() ? "DEFAULT:" : "CASE:"; }
    bool isValid() const override { return KPTask_ControlFlow::isValid() && !m_expression.isEmpty(); }
    bool canSurround() const override { return false; }
    // The plain text names the case before its values: "name(values)".
    Orvex::String description() const override;
    Orvex::String descriptionMarkup() const override;
    Orvex::String dslStatementComment() const override;
    Orvex::String dslStatementWithIndentLevel(size_t indentLevel) const override;

private:
    Orvex::String m_expression;
    Orvex::String m_comment;
};

// The end of a CASE body: the run goes on after the enclosing SWITCH, never into the next case.
class KPTask_Case_BlockEnd final : public KPTask_ControlFlowBlockEnd {
    ORVEX_OBJECT(KPTask_Case_BlockEnd, KPTask_ControlFlowBlockEnd)
public:
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
};
