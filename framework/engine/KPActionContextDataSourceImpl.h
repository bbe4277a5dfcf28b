/*
 * Declares a mutex-guarded store in memory that a subclass can make persistent. Such a subclass
 * saves what variables and variableTimestamps return and lowers the dirty flag with setDirty; to
 * load, it hands both dictionaries to replaceContents.
 */
#pragma once

#include "engine/KPActionContextDataSource.h"
#include <mutex>

// A variable store in memory; storing and loading do nothing.
class KPActionContextDataSourceImpl : public Orvex::Object, public KPActionContextDataSource {
    ORVEX_OBJECT(KPActionContextDataSourceImpl, Orvex::Object)
public:
    KPActionContextDataSourceImpl();
    ~KPActionContextDataSourceImpl() override;

    void setValue(const Orvex::Value& value, const Orvex::String& key) override;
    Orvex::Value valueForKey(const Orvex::String& key) const override;
    int64_t timestampForVariable(const Orvex::String& name) const override;
    void store() override { }
    void load() override { }
    Orvex::RefPtr<Orvex::Dictionary> variables() const override;
    bool dirty() const override;
    void setDirty(bool);
    bool trackVariableModifications() const override;
    void setTrackVariableModifications(bool);

protected:
    Orvex::RefPtr<Orvex::Dictionary> variableTimestamps() const;
    // Replaces both dictionaries (mutable copies are kept) and clears dirty.
    void replaceContents(Orvex::RefPtr<Orvex::Dictionary> variables, Orvex::RefPtr<Orvex::Dictionary> timestamps);

private:
    // Not recursive: a method that holds it must not call another locking method of this class, or
    // it deadlocks. Mutable so that const getters can lock.
    mutable std::mutex m_lock;
    Orvex::RefPtr<Orvex::Dictionary> m_variables;
    Orvex::RefPtr<Orvex::Dictionary> m_variableTimestamps;
    bool m_dirty { false };
    // Off at first, so no times are recorded until setTrackVariableModifications(true).
    bool m_trackVariableModifications { false };
};
