#pragma once

#include "engine/KPTask.h"

// Uncompress Files: unpacks the archive its input names (a path, a link, data or a data holder) into a
// new folder of the task's own and answers the unpacked files' paths, all of them or those the person
// picks in the file browser ("Browse Archive Contents").
class KPTask_Uncompress final : public KPTask {
    ORVEX_OBJECT(KPTask_Uncompress, KPTask)
public:
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::RefPtr<Orvex::Array> decorationAppUIDs() const override;
    Orvex::String descriptionMarkup() const override;

private:
    // The archive's path for the input: written into the task's temporary folder for data, holders
    // and links. Null when there is none.
    Orvex::String archiveFile(const Orvex::Value& input, const Orvex::String& folder);
};
