#pragma once

#include "engine/KPTask.h"

// Restore Backup: restores a backup archive (a file, a link or the first of a list) over all actions and
// settings, and reports how the restore ended: 1 with its reason when the archive was refused, the person
// declined or the swap failed.
class KPTask_RestoreBackup final : public KPTask {
    ORVEX_OBJECT(KPTask_RestoreBackup, KPTask)
public:
    KPTask_RestoreBackup() = default;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
};
