#pragma once

#include "engine/KPTask.h"

inline constexpr const char* TASK_PROP_UPDATE_IMAGE_METADATA_VARIABLE = "metadataVariable";
inline constexpr const char* TASK_PROP_UPDATE_IMAGE_METADATA_REPLACE = "replaceMetadata";

// Update Photos Metadata: each input image with the metadata map of the same position in the variable
// merged into its own, or in its place with "replaceMetadata". Changed holders are copies: the input
// stays as it was.
class KPTask_UpdateImageMetadata final : public KPTask {
    ORVEX_OBJECT(KPTask_UpdateImageMetadata, KPTask)
public:
    KPTask_UpdateImageMetadata() = default;

    const Orvex::String& metadataVariable() const { return m_metadataVariable; }
    void setMetadataVariable(Orvex::String value) { setField<&KPTask_UpdateImageMetadata::m_metadataVariable>(std::move(value)); }
    bool replaceMetadata() const { return m_replaceMetadata; }
    void setReplaceMetadata(bool value) { setField<&KPTask_UpdateImageMetadata::m_replaceMetadata>(value); }

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;

private:
    Orvex::String m_metadataVariable;
    bool m_replaceMetadata { false };
};
