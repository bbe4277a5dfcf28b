#pragma once

#include "engine/KPTask.h"

// Get Now Playing Item: the item the music player plays now, as a media-item holder; with nothing
// playing the output is cleared, or a mandatory task fails.
class KPTask_GetNowPlayingItem final : public KPTask {
    ORVEX_OBJECT(KPTask_GetNowPlayingItem, KPTask)
public:
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String decorationAppUID() const override { return "apple-music"; }
    Orvex::String mandatoryMessage() const override { return "There's no currently playing item"; }
    Orvex::String descriptionMarkup() const override;
};
