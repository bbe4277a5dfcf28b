#pragma once

#include "tasks/media/KPTask_SaveMedia.h"

// Save Videos: each video file of the input into the photo library, and into the album when one is named
// (made when missing only with "createAlbum"). Items that name no video file are skipped, each with a
// log line; a video the library cannot take fails the task.
class KPTask_SaveVideo final : public KPTask_SaveMedia {
    ORVEX_OBJECT(KPTask_SaveVideo, KPTask_SaveMedia)
public:
    KPTask_SaveVideo() = default;

    std::vector<Orvex::String> utis() const override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;

protected:
    const char* mediaNoun() const override { return "video"; }
};
