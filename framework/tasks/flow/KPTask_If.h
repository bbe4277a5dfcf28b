#pragma once

#include "tasks/flow/KPTask_ControlFlow.h"

// IF: evaluates its condition once and sends the run into the IF block, the ELSE block (when shown) or
// past the whole structure. Always two blocks; the ELSE block is hidden while showElseBlock is off.
class KPTask_If final : public KPTask_ControlFlow {
    ORVEX_OBJECT(KPTask_If, KPTask_ControlFlow)
public:
    KPTask_If() = default;
    static Orvex::RefPtr<KPTask_If> ifWithExpression(const Orvex::String& expression,
        const std::vector<Orvex::RefPtr<KPTask>>& ifTasks, const std::vector<Orvex::RefPtr<KPTask>>& elseTasks = {});

    const Orvex::String& expression() const { return m_expression; }
    void setExpression(Orvex::String expression) { setField<&KPTask_If::m_expression>(std::move(expression)); }
    bool showElseBlock() const { return m_showElseBlock; }
    void setShowElseBlock(bool);
    Orvex::RefPtr<KPTask_ControlFlowBlock> ifBlock() const;
    Orvex::RefPtr<KPTask_ControlFlowBlock> elseBlock() const;

    void initializeNewTask(int64_t tasksType) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;

    bool takesInput() const override { return takesInputInPredicateExpression(m_expression); }
    bool isValid() const override { return KPTask_ControlFlow::isValid() && !m_expression.isEmpty(); }
    Orvex::String description() const override;
    Orvex::String descriptionMarkup() const override;
    Orvex::String dslStatementWithIndentLevel(size_t indentLevel) const override;

private:
    Orvex::String m_expression;
    bool m_showElseBlock { true };
};
