#pragma once

#include "glance/KPGlanceGroup.h"
#include <atomic>

// The root of a glance: a group that keeps the owning action (weak) and whether the tile still shows its
// own icon and caption beside the glance. A new root fills its tile ("Fit").
class KPGlance final : public KPGlanceGroup {
    ORVEX_OBJECT(KPGlance, KPGlanceGroup)
public:
    KPGlance();
    ~KPGlance() override;

    // The owning action, weak.
    Orvex::RefPtr<KPAction> action() const;
    void setAction(KPAction*);
    bool showStandardDecorations() const { return m_showStandardDecorations; }
    void setShowStandardDecorations(bool value) { m_showStandardDecorations = value; }
    // Set only while the glance is rendered into an image: groups with a workflow draw no button.
    bool hideWorkflowButtons() const { return m_hideWorkflowButtons.load(std::memory_order_relaxed); }
    void setHideWorkflowButtons(bool value) { m_hideWorkflowButtons.store(value, std::memory_order_relaxed); }

    // Also carries the action link; hideWorkflowButtons is not copied.
    Orvex::RefPtr<Orvex::Object> clone() const override;

private:
    bool m_showStandardDecorations { true };
    std::atomic<bool> m_hideWorkflowButtons { false };
    Orvex::WeakPtr<KPAction> m_action;
};
