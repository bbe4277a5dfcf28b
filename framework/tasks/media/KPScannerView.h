#pragma once

#include "ui/View.h"

namespace Orvex {
class Button;
class CameraDevice;
class Label;
} // namespace Orvex

class KPScannerGuidesView;

// The content of Scan Barcode's card: the camera picture, the aiming corners, the count of codes found
// (multiple mode) and the torch button.
class KPScannerView final : public Orvex::View {
    ORVEX_OBJECT(KPScannerView, Orvex::View)
public:
    KPScannerView();

    // Receives the camera picture.
    const Orvex::RefPtr<Orvex::View>& scannerView() const { return m_scannerView; }
    const Orvex::RefPtr<KPScannerGuidesView>& scannerGuidesView() const { return m_scannerGuidesView; }
    const Orvex::RefPtr<Orvex::Label>& lblCounter() const { return m_lblCounter; }
    const Orvex::RefPtr<Orvex::Button>& btnFlashLight() const { return m_btnFlashLight; }

    bool flashLightOn() const { return m_flashLightOn; }
    void setFlashLightOn(bool);
    void toggleFlashLight();
    unsigned codesCount() const { return m_codesCount; }
    void setCodesCount(unsigned);
    const Orvex::RefPtr<Orvex::CameraDevice>& device() const { return m_device; }
    void setDevice(Orvex::RefPtr<Orvex::CameraDevice>);

    void layoutSubviews() override;

private:
    void updateFlashLightImage();

    Orvex::RefPtr<Orvex::View> m_scannerView;
    Orvex::RefPtr<KPScannerGuidesView> m_scannerGuidesView;
    Orvex::RefPtr<Orvex::Label> m_lblCounter;
    Orvex::RefPtr<Orvex::Button> m_btnFlashLight;
    Orvex::RefPtr<Orvex::CameraDevice> m_device;
    bool m_flashLightOn { false };
    unsigned m_codesCount { 0 };
};
