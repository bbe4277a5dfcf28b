#pragma once

#include "ui/PopoverPresentationController.h"
#include "ui/ViewController.h"
#include <map>

namespace Orvex {
class BarButtonItem;
class ImageView;
} // namespace Orvex

class KPAction;
class KPActionCellViewV2;
class KPGlance;

// "Glance Preview": one tile of the glance's action drawn with the glance, centred on the launcher's
// background colour or wallpaper, at a chosen tile size and zoom (1.0 to 2.0 in steps of 0.2). The
// options popover switches the outlines of the glance's parts, the wallpaper, the size and the zoom;
// the switches are settings kept for later previews, size and zoom are forgotten when the screen
// closes. The preview shows a copy of the glance and never changes it or its action. Main thread only.
class KPGlancePreviewController final : public Orvex::ViewController, public Orvex::PopoverPresentationControllerDelegate {
    ORVEX_OBJECT(KPGlancePreviewController, Orvex::ViewController)
public:
    static constexpr int32_t minimumScale = 10;
    static constexpr int32_t maximumScale = 20;

    KPGlancePreviewController();
    ~KPGlancePreviewController() override;
    static Orvex::RefPtr<KPGlancePreviewController> newInstance();

    const Orvex::RefPtr<KPGlance>& glance() const { return m_glance; }
    // The glance's action, kept while the screen lives.
    const Orvex::RefPtr<KPAction>& action() const { return m_action; }
    void setGlance(const Orvex::RefPtr<KPGlance>&);
    int64_t actionIconSize() const { return m_actionIconSize; }
    void setActionIconSize(int64_t size) { m_actionIconSize = size; }
    // Zoom in tenths.
    int32_t scale() const { return m_scale; }
    // Values outside 10 to 20, and the current one, change nothing.
    void setScale(int32_t);
    double floatScale() const { return m_scale / 10.0; }
    void zoomIn() { setScale(m_scale + 2); }
    void zoomOut() { setScale(m_scale - 2); }
    void zoomToActualSize() { setScale(minimumScale); }
    bool canZoomIn() const { return m_scale < maximumScale; }
    bool canZoomOut() const { return m_scale > minimumScale; }

    // Tile size → segment of the size control, and back.
    static const std::map<int64_t, int64_t>& actionIconSizeMapping();

    // Told by the options popover.
    void showBordersChanged();
    void showWallpaperChanged();
    void actionIconSizeChanged();
    void showOptions();

    KPActionCellViewV2& tileView();
    // The wallpaper behind the tile; null while none is shown.
    Orvex::ImageView* wallpaperView() const { return m_wallpaperView.get(); }
    Orvex::BarButtonItem* optionsButton() const { return m_optionsButton.get(); }
    // The side of one grid cell at this zoom: the launcher's cell, else the tile's own default.
    double unitSize() const;
    // Whether the appearance counts as dark for the launcher's colours.
    static bool isDarkMode();

    std::optional<Orvex::ModalPresentationStyle> adaptivePresentationStyleForPresentationController(Orvex::PopoverPresentationController&) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void traitCollectionDidChange(Orvex::InterfaceStyle) override;

private:
    void layout();
    void updateBackgroundColor();
    void updateActionCellView();

    Orvex::RefPtr<KPGlance> m_glance;
    Orvex::RefPtr<KPAction> m_action;
    int64_t m_actionIconSize { 1 };
    int32_t m_scale { minimumScale };
    Orvex::RefPtr<KPActionCellViewV2> m_tile;
    Orvex::RefPtr<Orvex::ImageView> m_wallpaperView;
    Orvex::RefPtr<Orvex::BarButtonItem> m_optionsButton;
};
