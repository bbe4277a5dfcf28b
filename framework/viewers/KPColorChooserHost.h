#pragma once

#include "viewers/KPColorChooser.h"
#include "ui/ViewController.h"
#include <vector>

namespace Orvex {
class SegmentedControl;
}

// The colour chooser: its pages (sliders, palette, recent colours) behind a segmented control, one
// colour for all of them. Only the page shown has the host as delegate, so a hidden page never reports.
class KPColorChooserHost final : public Orvex::ViewController, public KPColorChooser, public KPColorChooserDelegate {
    ORVEX_OBJECT(KPColorChooserHost, Orvex::ViewController)
public:
    static constexpr const char* screenIdentifier = "colorChooserHost";
    // The host's own screen of its main storyboard.
    static Orvex::RefPtr<KPColorChooserHost> newInstance();

    KPColorChooserHost();
    ~KPColorChooserHost() override;

    Orvex::RefPtr<Orvex::Color> color() override { return m_color; }
    void setColor(Orvex::RefPtr<Orvex::Color>) override;

    Orvex::SegmentedControl& segColorChooser();
    Orvex::View& hostView();
    const std::vector<Orvex::RefPtr<Orvex::ViewController>>& colorChoosers() const { return m_colorChoosers; }
    Orvex::RefPtr<Orvex::ViewController> currentColorChooser() const { return m_current; }
    // Appends a page (a screen that is a `KPColorChooser`) under a new last segment.
    void addColorChooser(Orvex::RefPtr<Orvex::ViewController>, const Orvex::String& title);
    void setCurrentColorChooser(Orvex::RefPtr<Orvex::ViewController>);
    void colorChooserChanged();

    void colorChooserColorChanged(KPColorChooser&, Orvex::RefPtr<Orvex::Color>) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void layout();
    static KPColorChooser* chooserOf(Orvex::ViewController*);

    Orvex::RefPtr<Orvex::Color> m_color;
    Orvex::RefPtr<Orvex::SegmentedControl> m_segments;
    Orvex::RefPtr<Orvex::View> m_hostView;
    std::vector<Orvex::RefPtr<Orvex::ViewController>> m_colorChoosers;
    Orvex::RefPtr<Orvex::ViewController> m_current;
};
