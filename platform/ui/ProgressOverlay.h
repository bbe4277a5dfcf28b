#pragma once

#include "ui/View.h"

namespace Orvex {

class Button;
class Label;

// A small card of progress in the middle of a view (a "HUD"): an indicator by its mode, a title, a
// details text and a cancel button (hidden until shown). It covers the whole host view, so that
// touches stop at it. Shown with a grace time, it becomes visible only when it is still wanted once
// that time has passed on the process clock; hidden, it leaves its host when asked to. Main thread
// only.
class ProgressOverlay final : public View {
    ORVEX_OBJECT(ProgressOverlay, View)
public:
    // The component's own values.
    enum class Mode : uint8_t { Indeterminate = 0, Determinate = 1, DeterminateHorizontalBar = 2, AnnularDeterminate = 3, CustomView = 4, Text = 5 };
    // 0 follows the system's appearance, 1 light, 2 dark.
    enum class Style : uint8_t { System = 0, Light = 1, Dark = 2 };

    // Added to the host, not yet shown.
    static RefPtr<ProgressOverlay> create(View& host);
    // Added and shown at once, animated or not.
    static RefPtr<ProgressOverlay> showOnView(View& host, bool animated);
    ProgressOverlay();
    ~ProgressOverlay() override;

    Mode mode() const { return m_mode; }
    void setMode(Mode);
    Style style() const { return m_style; }
    void setStyle(Style style) { m_style = style; setNeedsDisplay(); }
    double graceTime() const { return m_graceTime; }
    void setGraceTime(double seconds) { m_graceTime = seconds; }
    bool removeFromSuperViewOnHide() const { return m_removeOnHide; }
    void setRemoveFromSuperViewOnHide(bool remove) { m_removeOnHide = remove; }
    double progress() const { return m_progress; }
    void setProgress(double);
    Label& label() { return *m_label; }
    Label& detailsLabel() { return *m_detailsLabel; }
    Button& button() { return *m_button; }
    // The colour of the texts and the indicator; the style's by default.
    RefPtr<Color> contentColor() const;
    void setContentColor(RefPtr<Color>);
    RefPtr<View> customView() const { return m_customView; }
    void setCustomView(RefPtr<View>);

    void show(bool animated);
    void hide(bool animated);
    void hideAfterDelay(bool animated, double seconds);
    // Told once hidden, before it leaves its host.
    std::function<void(ProgressOverlay&)> completion;

    // Where the indicator is, in the overlay's coordinates.
    Rect progressRect() const;

protected:
    void layoutSubviews() override;
    void drawRect(GraphicsContext&, Rect) override;

private:
    bool isDark() const;
    Rect bezelRect() const;

    Mode m_mode { Mode::Indeterminate };
    Style m_style { Style::System };
    double m_graceTime { 0 };
    double m_progress { 0 };
    bool m_removeOnHide { false };
    bool m_isFinished { false };
    // Counts shows and hides, so that a late grace timer or delayed hide finds itself outdated.
    uint64_t m_generation { 0 };
    RefPtr<Label> m_label;
    RefPtr<Label> m_detailsLabel;
    RefPtr<Button> m_button;
    RefPtr<View> m_customView;
    RefPtr<Color> m_contentColor;
};

} // namespace Orvex
