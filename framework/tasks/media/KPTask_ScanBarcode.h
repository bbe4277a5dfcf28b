#pragma once

#include "engine/KPTask.h"
#include "engine/KPTaskPromptDelegate.h"
#include "runtime/Color.h"
#include <vector>

namespace Orvex {
class BarcodeScanner;
class Dictionary;
class View;
} // namespace Orvex

class KPScannerView;

// Scan Barcode: shows the camera picture in the run's card, reads bar codes and QR codes in it and
// outputs the code found (a KPBarCode), or in multiple mode every distinct code found until OK. It may
// keep an automatic SWITCH over the code's type after itself.
class KPTask_ScanBarcode final : public KPTask, public KPTaskPromptDelegate {
    ORVEX_OBJECT(KPTask_ScanBarcode, KPTask)
public:
    KPTask_ScanBarcode();
    ~KPTask_ScanBarcode() override;

    bool scanMultipleCodes() const { return m_scanMultipleCodes; }
    void setScanMultipleCodes(bool value) { setField<&KPTask_ScanBarcode::m_scanMultipleCodes>(value); }
    bool needAddSwitchToHandleResult() const { return m_needAddSwitchToHandleResult; }
    void setNeedAddSwitchToHandleResult(bool value) { setField<&KPTask_ScanBarcode::m_needAddSwitchToHandleResult>(value); }
    bool addAllCases() const { return m_addAllCases; }
    void setAddAllCases(bool value) { setField<&KPTask_ScanBarcode::m_addAllCases>(value); }

    // The thirteen code types, in the order of the SWITCH with every case.
    static const std::vector<const char*>& codeTypes();

    void initializeNewTask(int64_t tasksType) override;
    bool isAvailable(int64_t tasksType) const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::RefPtr<Orvex::Array> listCases() const override;
    bool updateOrCreateRelatedTasks() override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;

    // KPTaskPromptDelegate
    bool canClose(KPTaskPrompt&) override { return true; }
    void taskPromptWillAppear(KPTaskPrompt&) override;
    void toForm(KPTaskPrompt&) override;
    void fromForm(KPTaskPrompt&) override;
    void taskPromptCancelled(KPTaskPrompt&) override;

    // The scanner's codes of one frame (main thread): outlines, new codes, the finishing in single mode.
    struct ScannedCode {
        Orvex::String text;
        Orvex::String type;
        Orvex::Rect bounds;
    };
    void handleCodes(KPTaskPrompt&, const std::vector<ScannedCode>&);

    // While the card is up (main thread).
    const Orvex::RefPtr<KPScannerView>& scannerView() const { return m_scannerView; }
    const Orvex::RefPtr<Orvex::Dictionary>& uniqueCodes() const { return m_uniqueCodes; }
    const Orvex::RefPtr<Orvex::Dictionary>& codeOverlays() const { return m_codeOverlays; }

private:
    void showPermissionAlert(KPTaskPrompt&);
    void stopScanning();

    bool m_scanMultipleCodes { false };
    bool m_needAddSwitchToHandleResult { false };
    bool m_addAllCases { false };

    Orvex::RefPtr<KPScannerView> m_scannerView;
    Orvex::RefPtr<Orvex::BarcodeScanner> m_scanner;
    Orvex::RefPtr<Orvex::Dictionary> m_uniqueCodes;
    Orvex::RefPtr<Orvex::Dictionary> m_codeOverlays;
    bool m_finishing { false };
    bool m_cameraRefused { false };
};
