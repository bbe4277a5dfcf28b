#pragma once

#include "ui/ViewController.h"

namespace Orvex {
class Button;
class Label;
class SegmentedControl;
class Switch;
} // namespace Orvex

class KPGlancePreviewController;

// The glance preview's options popover ("glancePreviewController-Options"): outlines on or off, the
// wallpaper on or off (only when a wallpaper is set), the tile size (a fourth segment, "columns x rows",
// for an action with a custom size) and the zoom buttons.
class KPGlancePreviewController_Options final : public Orvex::ViewController {
    ORVEX_OBJECT(KPGlancePreviewController_Options, Orvex::ViewController)
public:
    static constexpr const char* screenIdentifier = "glancePreviewController-Options";
    static Orvex::RefPtr<KPGlancePreviewController_Options> newInstance(KPGlancePreviewController&);

    KPGlancePreviewController_Options();
    ~KPGlancePreviewController_Options() override;

    const Orvex::RefPtr<KPGlancePreviewController>& glancePreviewController() const { return m_preview; }
    Orvex::Switch& chkShowBounds();
    Orvex::Switch& chkShowWallpaper();
    Orvex::SegmentedControl& segActionIconSize();
    Orvex::Button& btnZoomIn();
    Orvex::Button& btnZoomOut();
    Orvex::Button& btnZoomToActualSize();

    void updateButtons();
    // The tile size of the selected segment; 0 when none is selected.
    int64_t selectedActionIconSize() const;

    void showBoundsChanged();
    void showWallpaperChanged();
    void actionIconSizeChanged();
    void doZoomIn();
    void doZoomOut();
    void doZoomToActualSize();

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void layout();

    Orvex::RefPtr<KPGlancePreviewController> m_preview;
    Orvex::RefPtr<Orvex::Label> m_boundsLabel;
    Orvex::RefPtr<Orvex::Label> m_wallpaperLabel;
    Orvex::RefPtr<Orvex::Switch> m_showBounds;
    Orvex::RefPtr<Orvex::Switch> m_showWallpaper;
    Orvex::RefPtr<Orvex::SegmentedControl> m_sizes;
    Orvex::RefPtr<Orvex::Button> m_zoomIn;
    Orvex::RefPtr<Orvex::Button> m_zoomOut;
    Orvex::RefPtr<Orvex::Button> m_zoomToActualSize;
};
