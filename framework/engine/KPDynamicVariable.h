#pragma once

#include "runtime/Value.h"

class KPActionContext;

// The base of computed-variable providers: reading the variable yields the provider, and the keys of a
// path after it are read from the provider.
class KPDynamicVariable : public Orvex::Object {
    ORVEX_OBJECT(KPDynamicVariable, Orvex::Object)
public:
    KPDynamicVariable();
    ~KPDynamicVariable() override;

    Orvex::RefPtr<KPActionContext> context() const;
    void setContext(Orvex::RefPtr<KPActionContext>);

private:
    Orvex::RefPtr<KPActionContext> m_context;
};
