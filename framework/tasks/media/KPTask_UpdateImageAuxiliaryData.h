#pragma once

#include "engine/KPTask.h"

inline constexpr const char* TASK_PROP_UPDATE_IMAGE_AUXILIARY_DATA_VARIABLE = "auxiliaryDataVariable";
inline constexpr const char* TASK_PROP_UPDATE_IMAGE_AUXILIARY_DATA_REPLACE = "replaceAuxiliaryData";

// Update Photos Auxiliary Data: each input image with the depth and matte data of the map of the same
// position in the variable; replacing drops a kind the map leaves out. An image that is not a holder
// becomes a HEIF holder; changed holders are copies.
class KPTask_UpdateImageAuxiliaryData final : public KPTask {
    ORVEX_OBJECT(KPTask_UpdateImageAuxiliaryData, KPTask)
public:
    KPTask_UpdateImageAuxiliaryData() = default;

    const Orvex::String& auxiliaryDataVariable() const { return m_auxiliaryDataVariable; }
    void setAuxiliaryDataVariable(Orvex::String value) { setField<&KPTask_UpdateImageAuxiliaryData::m_auxiliaryDataVariable>(std::move(value)); }
    bool replaceAuxiliaryData() const { return m_replaceAuxiliaryData; }
    void setReplaceAuxiliaryData(bool value) { setField<&KPTask_UpdateImageAuxiliaryData::m_replaceAuxiliaryData>(value); }

    void initializeNewTask(int64_t tasksType) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;

private:
    Orvex::String m_auxiliaryDataVariable;
    // A stored task without the key does not replace; a new one does.
    bool m_replaceAuxiliaryData { false };
};
