#pragma once

#include "engine/KPTask.h"

// Publishes an icon file: uploads the data holder in "$current" under its name to the server of the
// icon upload account (FTP with TLS, or SFTP). Internal: it has no title of its own.
class KPTask_UploadActionIcon final : public KPTask {
    ORVEX_OBJECT(KPTask_UploadActionIcon, KPTask)
public:
    KPTask_UploadActionIcon() = default;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
};
