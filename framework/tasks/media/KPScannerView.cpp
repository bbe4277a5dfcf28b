/*
 * Stacks the camera picture, the aiming guides, the code counter and the torch button in one
 * clipped view. The constructor builds the subviews once; later the setters change the state and
 * the control that shows it, and layout places everything from the bounds. A tap on the button and
 * a direct call share one path through the torch flag, which also picks the icon's tint.
 */
#include "tasks/media/KPScannerView.h"

#include "recognition/Camera.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "runtime/WeakPtr.h"
#include "services/KPBundleImage.h"
#include "tasks/media/KPScannerGuidesView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "utilities/UIImageExtended.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPScannerView)

KPScannerView::KPScannerView()
    : m_scannerView(make<View>())
    , m_scannerGuidesView(make<KPScannerGuidesView>())
    , m_lblCounter(make<Label>())
    , m_btnFlashLight(make<Button>())
{
    setClipsToBounds(true);
    // Subviews added later lie on top, so the picture goes in first and the guides and controls
    // stay visible over it.
    addSubview(m_scannerView);
    addSubview(m_scannerGuidesView);

    m_lblCounter->setTextColor(Color::create(0, 0, 0));
    m_lblCounter->setTextAlignment(TextAlignment::Center);
    m_lblCounter->setBackgroundColor(Color::create(1, 1, 1, 0.5));
    m_lblCounter->setCornerRadius(8);
    m_lblCounter->setClipsToBounds(true);
    m_lblCounter->setHidden(true);
    addSubview(m_lblCounter);

    m_btnFlashLight->setBackgroundColor(Color::create(1, 1, 1, 0.5));
    m_btnFlashLight->setCornerRadius(8);
    m_btnFlashLight->setClipsToBounds(true);
    m_btnFlashLight->setHidden(true);
    // The view holds the button and the button holds this closure, so a strong reference here
    // would keep the view alive in a cycle.
    m_btnFlashLight->addTarget([weakSelf = WeakPtr<KPScannerView>(this)](Control&) {
        if (RefPtr<KPScannerView> self = weakSelf.strongRef())
            self->toggleFlashLight();
    }, ControlEvent::TouchUpInside);
    addSubview(m_btnFlashLight);
    updateFlashLightImage();
}

void KPScannerView::setFlashLightOn(bool on)
{
    if (on == m_flashLightOn)
        return;
    m_flashLightOn = on;
    if (m_device)
        m_device->setTorchOn(on);
    updateFlashLightImage();
}

void KPScannerView::toggleFlashLight()
{
    setFlashLightOn(!m_flashLightOn);
}

void KPScannerView::setCodesCount(unsigned count)
{
    m_codesCount = count;
    m_lblCounter->setText(format("%d code(s)", { Value(int64_t(count)) }));
    m_lblCounter->setHidden(count == 0);
    // The counter's frame is sized from its text, so a new text needs a new layout.
    setNeedsLayout();
}

void KPScannerView::setDevice(RefPtr<CameraDevice> device)
{
    m_device = std::move(device);
    m_btnFlashLight->setHidden(!m_device || !m_device->hasTorch());
    setNeedsLayout();
}

void KPScannerView::updateFlashLightImage()
{
    RefPtr<Image> sun = KPBundleImage::named("sun-selected");
    if (!sun)
        return;
    auto tint = m_flashLightOn ? Color::create(1, 1, 0) : Color::create(0, 0, 0);
    m_btnFlashLight->setImage(UIImageExtended::imageWithTintColor(*sun, *tint));
}

void KPScannerView::layoutSubviews()
{
    Rect bounds = this->bounds();
    double width = bounds.size.width;
    double height = bounds.size.height;
    m_scannerView->setFrame(bounds);
    // Previews placed in the picture view are stretched to fill it on each layout.
    for (const auto& preview : m_scannerView->subviews())
        preview->setFrame(m_scannerView->bounds());

    Size fitting = m_lblCounter->sizeThatFits(bounds.size);
    // Padding of 10 at each side and 4 above and below: a text of 80 by 20 gets a 100 by 28 label.
    Size counter { fitting.width + 20, fitting.height + 8 };
    m_lblCounter->setFrame({ { (width - counter.width) / 2, 8 }, counter });

    // At width 320 the guides are 270 wide and 220 high; from width 400 the height stays at 300.
    double guidesHeight = std::min(width - 100, 300.0);
    m_scannerGuidesView->setFrame({ { 25, (height - guidesHeight) / 2 }, { width - 50, guidesHeight } });

    m_btnFlashLight->setFrame({ { 8, 8 }, { 44, 44 } });
}
