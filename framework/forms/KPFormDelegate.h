#pragma once

#include "core/RefPtr.h"

namespace Orvex {
class Array;
}

class KPActionContext;
class KPForm;

// What a task that takes part in a form answers: the groups it contributes (names made unique per task),
// its starting values, and what it does with the values once the form is saved or cancelled.
class KPFormDelegate {
public:
    virtual ~KPFormDelegate() = default;
    // KPPropertyDescriptorGroup items.
    virtual Orvex::RefPtr<Orvex::Array> formPropertyDescriptorGroupsForContext(KPActionContext&) = 0;
    virtual void setupForm(KPForm&, KPActionContext&) = 0;
    virtual void formCancelled(KPForm&) = 0;
    virtual void formCommitted(KPForm&, KPActionContext&) = 0;
};
