#pragma once

#include "engine/KPTask.h"

// Detect Data: names the kinds of data its input's text holds ("date", "address", "link", "phone",
// "transit"), the first found or all of them, and keeps an automatic Switch on its output. Holds the
// table of kinds that Extract Data shares.
class KPTask_DataDetector final : public KPTask {
    ORVEX_OBJECT(KPTask_DataDetector, KPTask)
public:
    // The checking-type codes in table order: 8, 16, 32, 2048, 4096.
    static const std::vector<uint64_t>& internalDataTypes();
    static Orvex::RefPtr<Orvex::Dictionary> internalDataTypeNames();
    // Null for a code outside the table.
    static Orvex::String internalDataTypeName(uint64_t code);
    // 0 for a name outside the table.
    static uint64_t internalDataType(const Orvex::String& name);
    // The names in code order.
    static Orvex::RefPtr<Orvex::Array> dataTypes();
    // The name with its first letter upper-cased ("Date").
    static Orvex::String dataTypeName(const Orvex::String& name);

    bool detectMultipleTypes() const { return m_detectMultipleTypes; }
    void setDetectMultipleTypes(bool value) { setField<&KPTask_DataDetector::m_detectMultipleTypes>(value); }
    bool needAddSwitchToHandleResult() const { return m_needAddSwitchToHandleResult; }
    void setNeedAddSwitchToHandleResult(bool value) { setField<&KPTask_DataDetector::m_needAddSwitchToHandleResult>(value); }

    void initializeNewTask(int64_t tasksType) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::RefPtr<Orvex::Array> listCases() const override;
    bool updateOrCreateRelatedTasks() override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String descriptionMarkup() const override;

private:
    bool m_detectMultipleTypes { false };
    bool m_needAddSwitchToHandleResult { false };
};
