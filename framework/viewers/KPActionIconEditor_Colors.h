#pragma once

#include "launcher/KPActionIconView.h"
#include "viewers/KPColorChooser.h"
#include "ui/ViewController.h"
#include <optional>

class KPActionIconEditor_Colors;
class KPColorChooserHost;
class KPCustomActionIcon;
namespace Orvex {
class Button;
class Color;
struct DeviceProfile;
class Image;
class ImageView;
class Label;
class ScrollView;
class SegmentedControl;
class Switch;
}

// Hears the colours the page settles on: foreground and background (null for none) and the flat flag.
class KPActionIconEditor_ColorsDelegate {
public:
    virtual ~KPActionIconEditor_ColorsDelegate() = default;
    virtual void colorsEditorChanged(KPActionIconEditor_Colors&, Orvex::RefPtr<Orvex::Color> foreground,
        Orvex::RefPtr<Orvex::Color> background, bool flat)
        = 0;
};

// The icon editor's colour page ("iconEntryEditorColors"): the glyph's foreground colour, its
// background colour and whether the background is flat, picked in an embedded colour chooser over a
// preview of the icon. It edits its own copy and reports when it is saved or left after a change;
// colours new to the icon join the recent colours. The page scrolls when the chooser's section is
// taller than the room left for it.
class KPActionIconEditor_Colors final : public Orvex::ViewController, public KPColorChooserDelegate {
    ORVEX_OBJECT(KPActionIconEditor_Colors, Orvex::ViewController)
public:
    static constexpr const char* screenIdentifier = "iconEntryEditorColors";
    static Orvex::RefPtr<KPActionIconEditor_Colors> newInstance();
    // The colour chooser's section height on the device; none where the chooser takes the room left.
    static std::optional<double> chooserSectionHeight(const Orvex::DeviceProfile&);

    KPActionIconEditor_Colors();
    ~KPActionIconEditor_Colors() override;

    const Orvex::RefPtr<KPCustomActionIcon>& actionIcon() const { return m_icon; }
    // Keeps a copy; its colours are the starting colours.
    void setActionIcon(const KPCustomActionIcon&);
    KPActionIconEditor_ColorsDelegate* colorsDelegate() const { return m_delegate; }
    void setColorsDelegate(KPActionIconEditor_ColorsDelegate*);
    void setIconSectionTintColor(Orvex::RefPtr<Orvex::Color>);
    void setIconSectionWallpaper(Orvex::RefPtr<Orvex::Image>);
    bool dirty() const { return m_dirty; }

    Orvex::SegmentedControl& segColorType();
    Orvex::Switch& chkClearColor();
    Orvex::Label& lblClearColor();
    Orvex::Switch& chkFlat();
    Orvex::Label& lblFlat();
    KPActionIconView& previewIcon();
    KPColorChooserHost& colorChooser();
    Orvex::Button& btnHelp();
    Orvex::ScrollView& contentView();

    void colorTypeChanged();
    void clearColorChanged();
    void flatChanged();
    void commitChanges();
    void doSave();
    void doHelp();
    void colorChooserColorChanged(KPColorChooser&, Orvex::RefPtr<Orvex::Color>) override;

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void traitCollectionDidChange(Orvex::InterfaceStyle) override;

private:
    void layout();
    void updateColorChooser();
    void updateColors(Orvex::RefPtr<Orvex::Color>);
    void updateForeground();
    void updateLabelColors();
    void addRecentColors();
    void report();

    Orvex::RefPtr<KPCustomActionIcon> m_icon;
    KPActionIconEditor_ColorsDelegate* m_delegate { nullptr };
    Orvex::RefPtr<Orvex::Object> m_delegateKeeper;
    Orvex::RefPtr<Orvex::Color> m_tintColor;
    Orvex::RefPtr<Orvex::Image> m_wallpaper;
    Orvex::RefPtr<Orvex::Color> m_startForeground;
    Orvex::RefPtr<Orvex::Color> m_startBackground;
    bool m_dirty { false };
    Orvex::RefPtr<Orvex::ScrollView> m_content;
    Orvex::RefPtr<Orvex::Button> m_help;
    Orvex::RefPtr<Orvex::ImageView> m_wallpaperView;
    Orvex::RefPtr<KPActionIconView> m_preview;
    Orvex::RefPtr<Orvex::SegmentedControl> m_colorType;
    Orvex::RefPtr<Orvex::Switch> m_clearColor;
    Orvex::RefPtr<Orvex::Label> m_clearColorLabel;
    Orvex::RefPtr<Orvex::Switch> m_flat;
    Orvex::RefPtr<Orvex::Label> m_flatLabel;
    Orvex::RefPtr<KPColorChooserHost> m_chooser;
};
