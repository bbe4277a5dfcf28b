#pragma once

#include "core/RefCounted.h"
#include <atomic>

class KPTaskReferences;

// A compiled form of a task kind's own fields (an expression with its readers, a list of statements).
// Immutable once made: runs on several threads read it at once.
class KPCompiledForm : public Orvex::RefCounted<KPCompiledForm> {
public:
    virtual ~KPCompiledForm() = default;
};

// The compiled forms of one task's fields, shared by the task and the copies made of it while its
// fields stay as they are. A run works on a fresh copy of the stored action, so without sharing every
// run would compile every task again; with it, whichever copy needs a form first makes it and every
// later copy of the same stored task reads that one. Each slot is filled once, by the first thread to
// finish compiling, and never changed; a task whose field changes leaves the set and takes a new one.
// Memory stays with the tasks: the set goes with the last task that holds it.
class KPCompiledForms final : public Orvex::RefCounted<KPCompiledForms> {
public:
    KPCompiledForms() = default;
    ~KPCompiledForms();

    const KPTaskReferences* references() const { return m_references.load(std::memory_order_acquire); }
    const KPCompiledForm* own() const { return m_own.load(std::memory_order_acquire); }
    // Keeps the form unless another thread filled the slot first; answers the one that stays.
    const KPTaskReferences& adoptReferences(Orvex::RefPtr<KPTaskReferences>);
    const KPCompiledForm& adoptOwn(Orvex::RefPtr<KPCompiledForm>);

private:
    std::atomic<KPTaskReferences*> m_references { nullptr };
    std::atomic<KPCompiledForm*> m_own { nullptr };
};
