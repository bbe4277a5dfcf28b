#pragma once

#include "ui/CollectionViewDataSource.h"
#include "ui/CollectionViewDelegate.h"
#include "ui/View.h"
#include <vector>

class KPActionIcon;
class KPActionIconEditor_GlyphChooser;

class KPActionIconEditor_GlyphChooserDelegate {
public:
    virtual ~KPActionIconEditor_GlyphChooserDelegate() = default;
    virtual void iconChanged(KPActionIcon&, KPActionIconEditor_GlyphChooser&) = 0;
};

// A grid of icons to pick one from: the glyphs or the app icons of the icon editor. Picking a cell, or
// selecting an icon of the list from code, reports the icon.
class KPActionIconEditor_GlyphChooser final : public Orvex::View
    , public Orvex::CollectionViewDataSource
    , public Orvex::CollectionViewDelegate {
    ORVEX_OBJECT(KPActionIconEditor_GlyphChooser, Orvex::View)
public:
    KPActionIconEditor_GlyphChooser();
    ~KPActionIconEditor_GlyphChooser() override;

    // Not owned: the editor that embeds the chooser.
    void setDelegate(KPActionIconEditor_GlyphChooserDelegate* delegate) { m_delegate = delegate; }
    void setScaleIconToFit(bool flag) { m_scaleIconToFit = flag; }
    void setHideTitle(bool flag) { m_hideTitle = flag; }
    void setAppIconsChooser(bool flag) { m_appIconsChooser = flag; }
    const std::vector<Orvex::RefPtr<KPActionIcon>>& icons() const { return m_icons; }
    void setIcons(std::vector<Orvex::RefPtr<KPActionIcon>>);
    // The icon of the first selected cell; null without a selection.
    Orvex::RefPtr<KPActionIcon> selectedIcon() const;
    // An icon of the list (by equality) is selected and reported; another icon changes nothing.
    void setSelectedIcon(const Orvex::RefPtr<KPActionIcon>&);
    Orvex::CollectionView& collectionView() { return *m_collectionView; }

    size_t numberOfItemsInSection(Orvex::CollectionView&, size_t) override { return m_icons.size(); }
    Orvex::RefPtr<Orvex::CollectionViewCell> cellForItemAtIndexPath(Orvex::CollectionView&, Orvex::IndexPath) override;
    void didSelectItemAtIndexPath(Orvex::CollectionView&, Orvex::IndexPath) override;

protected:
    void layoutSubviews() override;

private:
    KPActionIconEditor_GlyphChooserDelegate* m_delegate { nullptr };
    std::vector<Orvex::RefPtr<KPActionIcon>> m_icons;
    Orvex::RefPtr<Orvex::CollectionView> m_collectionView;
    bool m_scaleIconToFit { false };
    bool m_hideTitle { false };
    bool m_appIconsChooser { false };
};
