#pragma once

#include "viewers/KPColorChooser.h"
#include "ui/CollectionViewDataSource.h"
#include "ui/CollectionViewDelegate.h"
#include "ui/ViewController.h"

namespace Orvex {
class Array;
class CollectionView;
}

// The colour chooser's page of recent colours: one swatch per colour; its colour is the selected one.
class KPColorChooser_Swatches final : public Orvex::ViewController
    , public KPColorChooser
    , public Orvex::CollectionViewDataSource
    , public Orvex::CollectionViewDelegate {
    ORVEX_OBJECT(KPColorChooser_Swatches, Orvex::ViewController)
public:
    static constexpr const char* screenIdentifier = "colorChooserSwatches";
    static Orvex::RefPtr<KPColorChooser_Swatches> newInstance();
    static Orvex::RefPtr<KPColorChooser_Swatches> newInstanceWithColors(Orvex::RefPtr<Orvex::Array>);

    KPColorChooser_Swatches();
    ~KPColorChooser_Swatches() override;

    Orvex::RefPtr<Orvex::Array> colors() const { return m_colors; }
    void setColors(Orvex::RefPtr<Orvex::Array>);
    Orvex::CollectionView& collectionView();

    // The colour of the first selected swatch; null without a selection.
    Orvex::RefPtr<Orvex::Color> color() override;
    // Selects the colour's swatch on the next turn of the main loop; a colour not in the list changes nothing.
    void setColor(Orvex::RefPtr<Orvex::Color>) override;

    size_t numberOfItemsInSection(Orvex::CollectionView&, size_t) override;
    Orvex::RefPtr<Orvex::CollectionViewCell> cellForItemAtIndexPath(Orvex::CollectionView&, Orvex::IndexPath) override;
    void didSelectItemAtIndexPath(Orvex::CollectionView&, Orvex::IndexPath) override;

protected:
    void loadView() override;

private:
    void layout();

    Orvex::RefPtr<Orvex::Array> m_colors;
    Orvex::RefPtr<Orvex::CollectionView> m_collectionView;
};
