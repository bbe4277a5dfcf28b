#pragma once

#include "ui/View.h"
#include <functional>
#include <vector>

namespace Orvex {

// Events a control reports to its targets, as the platform's bits ("UIControlEvents").
namespace ControlEvent {
constexpr uint32_t TouchDown = 1 << 0;
constexpr uint32_t TouchUpInside = 1 << 6;
constexpr uint32_t TouchUpOutside = 1 << 7;
constexpr uint32_t TouchCancel = 1 << 8;
constexpr uint32_t ValueChanged = 1 << 12;
constexpr uint32_t PrimaryActionTriggered = 1 << 13;
constexpr uint32_t EditingDidBegin = 1 << 16;
constexpr uint32_t EditingChanged = 1 << 17;
constexpr uint32_t EditingDidEnd = 1 << 18;
constexpr uint32_t EditingDidEndOnExit = 1 << 19;
} // namespace ControlEvent

// States that pick a control's titles, colours and images ("UIControlState").
enum class ControlState : uint8_t { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 4 };

// A view that turns touches into events for its targets ("UIControl"). A touch that ends inside the
// control is a tap: TouchUpInside, then what the control does with it (`tapped`). Disabled controls
// take no touches.
class Control : public View {
    ORVEX_OBJECT(Control, View)
public:
    using Action = std::function<void(Control&)>;

    Control() = default;
    explicit Control(Rect frame) : View(frame) { }

    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool enabled) { m_isEnabled = enabled; }
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected) { m_isSelected = selected; }
    bool isHighlighted() const { return m_isHighlighted; }
    // The state that decides the look now.
    ControlState state() const;

    void addTarget(Action, uint32_t events);
    void removeAllTargets() { m_targets.clear(); }
    void sendActionsForControlEvents(uint32_t events);

    void touchesBegan(const Touch&) override;
    void touchesMoved(const Touch&) override;
    void touchesEnded(const Touch&) override;
    void touchesCancelled(const Touch&) override;

protected:
    // A tap that ended inside, at a point of the bounds.
    virtual void tapped(Point) { }
    // The light grey rounded track that segmented controls and steppers sit on.
    static void drawTrack(GraphicsContext&, Rect);

private:
    struct Target {
        Action action;
        uint32_t events;
    };
    bool m_isEnabled { true };
    bool m_isSelected { false };
    bool m_isHighlighted { false };
    bool m_isTracking { false };
    std::vector<Target> m_targets;
};

} // namespace Orvex
