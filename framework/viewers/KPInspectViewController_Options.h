/*
 * Declares the popover that edits the inspect type of one KPInspectScreen. The screen is handed in
 * before the view loads, and later choices go straight back to it.
 */
#pragma once

#include "ui/ViewController.h"

class KPInspectScreen;
namespace Orvex {
class SegmentedControl;
}

// The inspector's options popover ("inspectViewController-Options"): one segment per inspect type.
class KPInspectViewController_Options final : public Orvex::ViewController {
    ORVEX_OBJECT(KPInspectViewController_Options, Orvex::ViewController)
public:
    static constexpr const char* screenIdentifier = "inspectViewController-Options";
    static Orvex::RefPtr<KPInspectViewController_Options> newInstance();

    KPInspectViewController_Options() = default;

    const Orvex::RefPtr<KPInspectScreen>& inspectViewController() const { return m_inspector; }
    void setInspectViewController(Orvex::RefPtr<KPInspectScreen> inspector) { m_inspector = std::move(inspector); }
    Orvex::SegmentedControl& segInspectType();
    void inspectTypeChanged();

protected:
    void loadView() override;
    void viewDidDisappear(bool animated) override;

private:
    // A counted reference, so the inspector outlives the popover that reports to it. Without one,
    // choices and the closing are ignored.
    Orvex::RefPtr<KPInspectScreen> m_inspector;
    // Null until loadView has run; segInspectType() forces that.
    Orvex::RefPtr<Orvex::SegmentedControl> m_segments;
};
