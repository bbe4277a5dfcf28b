#pragma once

#include "engine/KPTask.h"
#include "tasks/KPOptionTable.h"

// Play Media Items: queues its input on the music player (a query, a collection, media items or holders)
// and starts playing with a shuffle mode; an input with nothing playable plays the player's current queue
// unless the task is mandatory.
class KPTask_PlayMediaItems final : public KPTask {
    ORVEX_OBJECT(KPTask_PlayMediaItems, KPTask)
public:
    // The shuffle modes, numbers the player takes unchanged.
    KP_OPTION_TABLE(shuffleModeTable, shuffleModeValues, shuffleModeNames, shuffleModeNamesMap, shuffleModeName)

    int64_t shuffleMode() const { return m_shuffleMode; }
    void setShuffleMode(int64_t value) { setField<&KPTask_PlayMediaItems::m_shuffleMode>(value); }
    const Orvex::String& shuffleModeVariable() const { return m_shuffleModeVariable; }
    void setShuffleModeVariable(Orvex::String value) { setField<&KPTask_PlayMediaItems::m_shuffleModeVariable>(std::move(value)); }

    int64_t smartShuffleMode() const;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String decorationAppUID() const override { return "apple-music"; }
    Orvex::String mandatoryMessage() const override { return "There're no items to play"; }
    Orvex::String descriptionMarkup() const override;

private:
    int64_t m_shuffleMode { 0 };
    Orvex::String m_shuffleModeVariable;
};
