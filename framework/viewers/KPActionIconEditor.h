#pragma once

#include "launcher/KPActionIconView.h"
#include "viewers/KPActionIconEditorDelegate.h"
#include "viewers/KPActionIconEditor_Colors.h"
#include "viewers/KPActionIconEditor_GlyphChooser.h"
#include "viewers/KPActionIconEditor_PhotoDelegate.h"
#include "viewers/KPStrongDelegate.h"
#include "model/KPActionIconHolder.h"
#include "ui/ViewController.h"
#include <optional>

class KPAppActionIcon;
class KPAppDirectoryEntry;
class KPContactActionIcon;
class KPCustomActionIcon;
class KPPhotoActionIcon;
namespace Orvex {
class Button;
class Color;
class Image;
class ImageView;
class SegmentedControl;
}

// The icon editor ("actionIconEditor"): gives an icon holder an app icon, a glyph in two colours, a
// contact's photo or a photo of the person's own. It works on one private copy per kind and writes the
// chosen one into the holder only on Save, or when it is left by Back with changes.
class KPActionIconEditor final : public Orvex::ViewController
    , public KPActionIconEditor_GlyphChooserDelegate
    , public KPActionIconEditor_PhotoDelegate
    , public KPActionIconEditor_ColorsDelegate {
    ORVEX_OBJECT(KPActionIconEditor, Orvex::ViewController)
public:
    static constexpr const char* screenIdentifier = "actionIconEditor";
    // Pushed on the parent's navigation when asked and possible, else presented in a navigation
    // controller of its own (a form sheet on a tablet).
    static Orvex::RefPtr<KPActionIconEditor> execute(Orvex::ViewController* parent, KPActionIconHolder*,
        KPActionIconEditorDelegate*, bool push);
    // The glyph a holder with contact icons starts with: "769-male.png", white on "2B6CC4".
    static Orvex::RefPtr<KPCustomActionIcon> contactActionIcon();
    // The glyph of other holders: "856-lightning-bolt-selected.png", white on "2B6CC4".
    static Orvex::RefPtr<KPCustomActionIcon> customActionIcon();

    KPActionIconEditor();
    ~KPActionIconEditor() override;

    KPActionIconHolder* actionIconHolder() const { return m_holder; }
    void setActionIconHolder(KPActionIconHolder*);
    KPActionIconEditorDelegate* editorDelegate() const { return m_delegate.get(); }
    void setEditorDelegate(KPActionIconEditorDelegate* delegate) { m_delegate.set(delegate); }
    bool dirty() const { return m_dirty || m_forceDirty; }
    void setForceDirty(bool flag) { m_forceDirty = flag; }
    // Tint of the type control and the button images; the view's tint colour while unset.
    Orvex::RefPtr<Orvex::Color> iconSectionTintColor();
    void setIconSectionTintColor(Orvex::RefPtr<Orvex::Color>);
    // The picture behind the preview section.
    Orvex::RefPtr<Orvex::Image> iconSectionWallpaper() const { return m_wallpaper; }
    void setIconSectionWallpaper(Orvex::RefPtr<Orvex::Image>);
    Orvex::ImageView& wallpaperView();

    Orvex::SegmentedControl& segIconType();
    Orvex::SegmentedControl& segGlyphFilter();
    KPActionIconView& previewIcon();
    KPActionIconEditor_GlyphChooser& appIconChooser();
    KPActionIconEditor_GlyphChooser& glyphIconChooser();
    // The icon the preview shows.
    Orvex::RefPtr<KPActionIcon> previewedIcon() const { return m_previewed; }
    // Sections shown for the selected type: the preview, then the app or glyph chooser.
    size_t shownSectionCount();

    // The working copies, made with their defaults when first read.
    Orvex::RefPtr<KPAppActionIcon> appIconCopy();
    Orvex::RefPtr<KPCustomActionIcon> glyphIconCopy();
    Orvex::RefPtr<KPContactActionIcon> contactIconCopy();
    Orvex::RefPtr<KPPhotoActionIcon> photoIconCopy();

    void toForm();
    void fromForm();
    // The message that keeps the editor open, null when it may close.
    Orvex::String closeRefusal();
    bool canClose();

    void iconTypeChanged();
    void glyphFilterChanged();
    // Opens the photo icon editor for the contact or photo copy.
    void editPreviewRow();
    void colorsEditorChanged(Orvex::RefPtr<Orvex::Color> foreground, Orvex::RefPtr<Orvex::Color> background, bool flat);
    void colorsEditorChanged(KPActionIconEditor_Colors&, Orvex::RefPtr<Orvex::Color> foreground, Orvex::RefPtr<Orvex::Color> background,
        bool flat) override
    {
        colorsEditorChanged(std::move(foreground), std::move(background), flat);
    }
    // The colour page for the glyph copy, pushed on this editor's navigation.
    Orvex::RefPtr<KPActionIconEditor_Colors> editColors();
    Orvex::Button& btnChange();
    Orvex::Button& btnRemove();
    Orvex::Button& btnCustomAction();
    // Shows, enables and draws the buttons for the selected type and app entry.
    void updateButtons();
    // App type: fetches the selected app's icon again. Other types: opens the colour page or the photo
    // editor, as tapping the preview does.
    void doChangeIconEntry();
    // Asks, then removes the selected user app from the app directory.
    void doRemoveIconEntry();
    void doCustomAction();
    // Asks for an app's name, prefilled with the text, and adds the first app found under it.
    void addNewApp(const Orvex::String& name = {});
    void showHelp();
    void doSave();
    void doCancel();

    void iconChanged(KPActionIcon&, KPActionIconEditor_GlyphChooser&) override;
    void photoIconEntryEditorIconChosen(KPActionIconEditor_Photo&, Orvex::RefPtr<KPActionIcon>) override;
    void photoIconEntryEditorCancelled(KPActionIconEditor_Photo&) override { }

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void traitCollectionDidChange(Orvex::InterfaceStyle) override;

private:
    void layout();
    void showPreview(Orvex::RefPtr<KPActionIcon>);
    void updateIconType();
    void updateForeground();
    void commitChanges();
    int64_t selectedType();
    void addApp(const Orvex::String& name);
    void askURLScheme(Orvex::RefPtr<KPAppDirectoryEntry>);
    void reloadAppIcons(std::optional<size_t> selection);
    Orvex::RefPtr<KPAppDirectoryEntry> selectedAppEntry();

    KPActionIconHolder* m_holder { nullptr };
    Orvex::RefPtr<Orvex::Object> m_holderObject;
    KPStrongDelegate<KPActionIconEditorDelegate> m_delegate;
    bool m_dirty { false };
    bool m_forceDirty { false };
    bool m_needsFill { true };
    bool m_finished { false };
    Orvex::RefPtr<KPAppActionIcon> m_appActionIcon;
    Orvex::RefPtr<KPCustomActionIcon> m_customActionIcon;
    Orvex::RefPtr<KPContactActionIcon> m_contactActionIcon;
    Orvex::RefPtr<KPPhotoActionIcon> m_photoActionIcon;
    Orvex::RefPtr<KPActionIcon> m_previewed;
    Orvex::RefPtr<Orvex::SegmentedControl> m_typeControl;
    Orvex::RefPtr<Orvex::SegmentedControl> m_filterControl;
    Orvex::RefPtr<KPActionIconView> m_preview;
    Orvex::RefPtr<Orvex::Button> m_changeButton;
    Orvex::RefPtr<Orvex::Button> m_removeButton;
    Orvex::RefPtr<Orvex::Button> m_customActionButton;
    Orvex::RefPtr<Orvex::ImageView> m_wallpaperView;
    Orvex::RefPtr<Orvex::Image> m_wallpaper;
    Orvex::RefPtr<Orvex::Color> m_tintColor;
    Orvex::RefPtr<KPActionIconEditor_GlyphChooser> m_appChooser;
    Orvex::RefPtr<KPActionIconEditor_GlyphChooser> m_glyphChooser;
};
