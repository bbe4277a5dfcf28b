#pragma once

#include "engine/KPTask.h"
#include <atomic>

// Transform Array: maps each element of its input through the expression (the default value): a macro
// text, a variable reference, or "[a, b]" for a list of references, each element bound to "self" and
// "$element".
class KPTask_TransformArray final : public KPTask {
    ORVEX_OBJECT(KPTask_TransformArray, KPTask)
public:
    bool macro() const { return m_macro; }
    void setMacro(bool value) { setField<&KPTask_TransformArray::m_macro>(value); }
    bool cancelled() const { return m_cancelled; }

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    // The expression is no default for the input.
    Orvex::Value expandDefaultValue(bool) override { return {}; }
    // Main thread, from the progress display's Cancel: stops after the element being transformed.
    void progressCancelled() override;
    bool isValid() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String descriptionMarkup() const override;

private:
    bool m_macro { false };
    std::atomic<bool> m_cancelled { false };
};
