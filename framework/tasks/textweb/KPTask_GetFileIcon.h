#pragma once

#include "engine/KPTask.h"

inline constexpr const char* TASK_PROP_GET_FILE_ICON_RETURN_APP_ICON = "returnActionIcon";

// Get File Icon: the file-type icon of each file name or link of its input: the file browser's image,
// or with "returnActionIcon" an action icon of the matching glyph, black on white.
class KPTask_GetFileIcon final : public KPTask {
    ORVEX_OBJECT(KPTask_GetFileIcon, KPTask)
public:
    KPTask_GetFileIcon() = default;

    bool returnActionIcon() const { return m_returnActionIcon; }
    void setReturnActionIcon(bool value) { setField<&KPTask_GetFileIcon::m_returnActionIcon>(value); }

    Orvex::Value fileIconForValue(const Orvex::Value&) const;
    // The glyph file of a file-type image name; the "document" glyph for names the table lacks.
    static Orvex::String convertFileName(const Orvex::String& fileTypeName);

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;

private:
    bool m_returnActionIcon { false };
};
