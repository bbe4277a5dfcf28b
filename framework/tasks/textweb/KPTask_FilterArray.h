#pragma once

#include "engine/KPTask.h"

// Filter Array: keeps the elements of its input array for which the condition holds (each bound to
// "self" and "$element"; macro values enter the condition as literals), at most `maxCount` of them.
// Every input and output goes through a message to itself, so that Find Files runs the same filter
// over another list.
class KPTask_FilterArray : public KPTask {
    ORVEX_OBJECT(KPTask_FilterArray, KPTask)
public:
    const Orvex::String& expression() const { return m_expression; }
    void setExpression(Orvex::String expression) { setField<&KPTask_FilterArray::m_expression>(std::move(expression)); }
    const Orvex::String& maxCount() const { return m_maxCount; }
    void setMaxCount(Orvex::String count) { setField<&KPTask_FilterArray::m_maxCount>(std::move(count)); }
    // -1 for no limit; the expanded text read as a whole number, else 0.
    int32_t maxCountAsInt() const;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    bool isValid() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String description() const override;
    Orvex::String descriptionMarkup() const override;
    // Keys the task does not declare read as the number 0.
    Orvex::Value valueForUndefinedKey(const Orvex::String&) const override { return Orvex::Value(int32_t(0)); }

private:
    Orvex::String m_expression;
    Orvex::String m_maxCount;
};
