#pragma once

#include "ui/CollectionViewDataSource.h"
#include "ui/CollectionViewDelegate.h"
#include "ui/View.h"
#include <vector>

class KPActionIcon;
class KPActionIconEditor_GlyphChooser;
class KPCustomActionIcon;

class KPActionIconEditor_GlyphChooserDelegate {
public:
    virtual ~KPActionIconEditor_GlyphChooserDelegate() = default;
    virtual void iconChanged(KPActionIcon&, KPActionIconEditor_GlyphChooser&) = 0;
};

// A grid of icons to pick one from: the glyphs (drawn black, or in the label colour when dark, without
// captions) or the app icons of the icon editor (their own images, captioned, with an "Add" tile last).
// Every choice is reported at once, the "Add" tile as `addIcon` itself.
class KPActionIconEditor_GlyphChooser final : public Orvex::View
    , public Orvex::CollectionViewDataSource
    , public Orvex::CollectionViewDelegate {
    ORVEX_OBJECT(KPActionIconEditor_GlyphChooser, Orvex::View)
public:
    KPActionIconEditor_GlyphChooser();
    ~KPActionIconEditor_GlyphChooser() override;

    // Not owned: the editor that embeds the chooser.
    void setDelegate(KPActionIconEditor_GlyphChooserDelegate* delegate) { m_delegate = delegate; }
    bool scaleIconToFit() const { return m_scaleIconToFit; }
    void setScaleIconToFit(bool flag) { m_scaleIconToFit = flag; }
    bool hideTitle() const { return m_hideTitle; }
    // Tiles of 60 points without captions, else 80 points.
    void setHideTitle(bool);
    bool appIconsChooser() const { return m_appIconsChooser; }
    void setAppIconsChooser(bool flag) { m_appIconsChooser = flag; }
    bool showAddIcon() const { return m_showAddIcon; }
    // An "Add" tile after the icons, in the view's tint colour; the grid is not reloaded.
    void setShowAddIcon(bool);
    const Orvex::RefPtr<KPCustomActionIcon>& addIcon() const { return m_addIcon; }
    const std::vector<Orvex::RefPtr<KPActionIcon>>& icons() const { return m_icons; }
    void setIcons(std::vector<Orvex::RefPtr<KPActionIcon>>);
    // The icon of the first selected tile; null without a selection.
    Orvex::RefPtr<KPActionIcon> selectedIcon() const;
    // An icon of the list (by equality) is reported at once and selected on the next turn of the main
    // loop; another icon changes nothing.
    void setSelectedIcon(const Orvex::RefPtr<KPActionIcon>&);
    void selectFirstIcon();
    // An offered icon whose image changed: its cached image goes, its tile reloads, and it is reported.
    void updateIcon(const Orvex::RefPtr<KPActionIcon>&);
    Orvex::CollectionView& collectionView() { return *m_collectionView; }
    Orvex::Size itemSize() const;

    size_t numberOfItemsInSection(Orvex::CollectionView&, size_t) override;
    Orvex::RefPtr<Orvex::CollectionViewCell> cellForItemAtIndexPath(Orvex::CollectionView&, Orvex::IndexPath) override;
    void didSelectItemAtIndexPath(Orvex::CollectionView&, Orvex::IndexPath) override;

protected:
    void layoutSubviews() override;
    void traitCollectionDidChange(Orvex::InterfaceStyle) override;

private:
    std::optional<size_t> indexOf(const KPActionIcon&) const;
    Orvex::RefPtr<KPActionIcon> iconAt(size_t) const;

    KPActionIconEditor_GlyphChooserDelegate* m_delegate { nullptr };
    std::vector<Orvex::RefPtr<KPActionIcon>> m_icons;
    Orvex::RefPtr<KPCustomActionIcon> m_addIcon;
    Orvex::RefPtr<Orvex::CollectionView> m_collectionView;
    bool m_scaleIconToFit { false };
    bool m_hideTitle { false };
    bool m_appIconsChooser { false };
    bool m_showAddIcon { false };
};
