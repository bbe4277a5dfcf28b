#pragma once

#include "engine/KPActionContextDataSourceImpl.h"

// A variable store kept in a JSON file {"variables", "variableTimestamps"}; written only when changed.
class KPActionContextFileDataSource final : public KPActionContextDataSourceImpl {
    ORVEX_OBJECT(KPActionContextFileDataSource, KPActionContextDataSourceImpl)
public:
    static Orvex::RefPtr<KPActionContextFileDataSource> sourceWithFileName(const Orvex::String& path);

    const Orvex::String& fileName() const { return m_fileName; }
    Orvex::RefPtr<Orvex::Dictionary> serialize() const;
    void store() override;
    void load() override;

    KPActionContextFileDataSource() = default;
    explicit KPActionContextFileDataSource(Orvex::String fileName);

private:
    Orvex::String m_fileName;
};
