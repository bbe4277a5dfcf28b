/*
 * Declares the task that pins or unpins the running action, with its single stored switch.
 */
#pragma once

#include "engine/KPTask.h"

inline constexpr const char* TASK_PROP_TOGGLE_PINNED_FAVORITE_ON = "toggleON";

// Toggle Pinned Favorite: pins the action among the favorites (once), or unpins it.
class KPTask_TogglePinnedFavorite final : public KPTask {
    ORVEX_OBJECT(KPTask_TogglePinnedFavorite, KPTask)
public:
    KPTask_TogglePinnedFavorite() = default;

    bool toggleON() const { return m_toggleON; }
    void setToggleON(bool value) { setField<&KPTask_TogglePinnedFavorite::m_toggleON>(value); }

    void initializeNewTask(int64_t tasksType) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;

private:
    // Starts false, which means unpin; initializeNewTask turns it on, so an instance made without
    // that call unpins until the switch is set.
    bool m_toggleON { false };
};
