#pragma once

#include "glance/KPTask_AddGlanceImage.h"

class KPActionIcon;

// Add Glance Icon: puts action icons into the current glance container: the input's icon, each icon of
// an input list, or the task's own icon when the input holds none.
class KPTask_AddGlanceIcon final : public KPTask_AddGlanceImage {
    ORVEX_OBJECT(KPTask_AddGlanceIcon, KPTask_AddGlanceImage)
public:
    KPTask_AddGlanceIcon();
    ~KPTask_AddGlanceIcon() override;

    KP_OPTION_TABLE(iconDimensionTable, iconDimensionValues, iconDimensionNames, iconDimensionNamesMap, iconDimensionName)

    const Orvex::RefPtr<KPActionIcon>& actionIcon() const { return m_actionIcon; }
    void setActionIcon(Orvex::RefPtr<KPActionIcon> icon) { setField<&KPTask_AddGlanceIcon::m_actionIcon>(std::move(icon)); }

    void initializeNewTask(int64_t tasksType) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    void addGlanceIcon(const Orvex::RefPtr<KPActionIcon>&, KPGlanceGroup& container);
    Orvex::String descriptionMarkup() const override;

private:
    Orvex::RefPtr<KPActionIcon> m_actionIcon;
};
