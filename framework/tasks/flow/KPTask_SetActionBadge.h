#pragma once

#include "engine/KPTask.h"

namespace Orvex {
class Color;
}

inline constexpr const char* TASK_PROP_SET_ACTION_BADGE_TEXT = "badgeText";
inline constexpr const char* TASK_PROP_SET_ACTION_BADGE_COLOR = "badgeColor";
inline constexpr const char* TASK_PROP_SET_ACTION_CLEAR_BADGE_TEXT = "clearBadgeText";

// Set Action Icon Badge: a short text over the action's tile (at most five characters, then "..."); the
// clear text (by default "0") removes the badge.
class KPTask_SetActionBadge final : public KPTask {
    ORVEX_OBJECT(KPTask_SetActionBadge, KPTask)
public:
    KPTask_SetActionBadge() = default;

    const Orvex::String& badgeText() const { return m_badgeText; }
    void setBadgeText(Orvex::String text) { setField<&KPTask_SetActionBadge::m_badgeText>(std::move(text)); }
    const Orvex::RefPtr<Orvex::Color>& badgeColor() const { return m_badgeColor; }
    void setBadgeColor(Orvex::RefPtr<Orvex::Color> color) { setField<&KPTask_SetActionBadge::m_badgeColor>(std::move(color)); }
    // The colour as stored: the serializer's "UIColor(...)" text.
    Orvex::Value storedBadgeColor() const;
    const Orvex::String& clearBadgeText() const { return m_clearBadgeText; }
    void setClearBadgeText(Orvex::String text) { setField<&KPTask_SetActionBadge::m_clearBadgeText>(std::move(text)); }

    // The text as the tile shows it: cut after five characters, never inside one, with "..." appended.
    static Orvex::String shownBadgeText(const Orvex::String&);

    void initializeNewTask(int64_t tasksType) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    bool takesInput() const override { return takesInputInText(m_badgeText); }
    bool isValid() const override { return KPTask::isValid() && !m_badgeText.isEmpty(); }
    Orvex::String descriptionMarkup() const override;

private:
    Orvex::String m_badgeText;
    Orvex::RefPtr<Orvex::Color> m_badgeColor;
    Orvex::String m_clearBadgeText;
};
