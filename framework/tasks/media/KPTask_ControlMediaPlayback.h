#pragma once

#include "engine/KPTask.h"
#include "tasks/KPOptionTable.h"

// Control Media Playback: one transport call on the music player (stop, play, pause, next, previous,
// back to the beginning), made on the main thread without waiting for it. Its title and icon are the
// action's.
class KPTask_ControlMediaPlayback final : public KPTask {
    ORVEX_OBJECT(KPTask_ControlMediaPlayback, KPTask)
public:
    KP_OPTION_TABLE(mediaPlayerActionTable, mediaPlayerActionValues, mediaPlayerActionNames, mediaPlayerActionNamesMap, mediaPlayerActionName)
    // "End playback of the current item" and so on; null outside the table.
    static Orvex::String mediaPlayerActionDescription(int64_t action);
    // The bundle image's name: "stop", "play", "pause", "fast-forward", "rewind", "skip-back".
    static Orvex::String mediaPlayerActionIconName(int64_t action);

    int64_t mediaPlayerAction() const { return m_mediaPlayerAction; }
    void setMediaPlayerAction(int64_t value) { setField<&KPTask_ControlMediaPlayback::m_mediaPlayerAction>(value); }
    const Orvex::String& mediaPlayerActionVariable() const { return m_mediaPlayerActionVariable; }
    void setMediaPlayerActionVariable(Orvex::String value)
    {
        setField<&KPTask_ControlMediaPlayback::m_mediaPlayerActionVariable>(std::move(value));
    }

    int64_t smartMediaPlayerAction() const;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String displayTitle() const override;
    Orvex::RefPtr<Orvex::Image> icon() const override;
    Orvex::String decorationAppUID() const override { return "apple-music"; }
    Orvex::String descriptionMarkup() const override;

private:
    int64_t m_mediaPlayerAction { 0 };
    Orvex::String m_mediaPlayerActionVariable;
};
