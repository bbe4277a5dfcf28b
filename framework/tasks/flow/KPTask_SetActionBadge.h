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
    void setBadgeText(Orvex::String);
    const Orvex::RefPtr<Orvex::Color>& badgeColor() const { return m_badgeColor; }
    void setBadgeColor(Orvex::RefPtr<Orvex::Color>);
    // The colour as stored: the serializer's "UIColor(...)" text.
    Orvex::Value storedBadgeColor() const;
    const Orvex::String& clearBadgeText() const { return m_clearBadgeText; }
    void setClearBadgeText(Orvex::String);

    // The text as the tile shows it: cut after five characters, never inside one, with "..." appended.
    static Orvex::String shownBadgeText(const Orvex::String&);

    void initializeNewTask(int64_t tasksType) override;
    int32_t perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String defaultTitle() const override { return "Set Action Icon Badge"; }
    Orvex::String taskFunctionName() const override { return "setActionIconBadge"; }
    bool takesInput() const override { return takesInputInText(m_badgeText); }
    bool isValid() const override { return KPTask::isValid() && !m_badgeText.isEmpty(); }
    Orvex::RefPtr<Orvex::AttributedString> attributedDescription() override;

private:
    Orvex::String m_badgeText;
    Orvex::RefPtr<Orvex::Color> m_badgeColor;
    Orvex::String m_clearBadgeText;
};
