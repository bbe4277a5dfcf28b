#pragma once

#include "engine/KPTask.h"

// Scan Documents: takes pictures of paper pages with the document camera, which finds, straightens and
// crops each page, and outputs the pages as a list of images. With the system's camera and a screen to
// show, the person takes the pages through the viewfinder (`KPDocumentCameraController`); elsewhere the
// document camera takes its pictures itself.
class KPTask_ScanDocument final : public KPTask {
    ORVEX_OBJECT(KPTask_ScanDocument, KPTask)
public:
    KPTask_ScanDocument() = default;

    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::RefPtr<Orvex::Set> accessRequired() const override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;

private:
    KPTaskResult scanThroughViewfinder(KPRuntimeActionContext&, const Orvex::Value& parent);
};
