/*
 * Declares a descriptor that is also the delegate of the text screen it opens, though it keeps
 * nothing from that screen.
 */
#pragma once

#include "viewers/KPDataDescriptor.h"
#include "viewers/KPTextViewControllerDelegate.h"

// Results of photo classification (type 30): the top label over its confidence; previewed as text.
class KPDataDescriptor_PhotoClassificationResult final : public KPDataDescriptor, public KPTextViewControllerDelegate {
    ORVEX_OBJECT(KPDataDescriptor_PhotoClassificationResult, KPDataDescriptor)
public:
    KPDataDescriptor_PhotoClassificationResult() = default;

    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
    // True whatever the value is, since the preview needs only a description.
    bool canPreviewData(const Orvex::Value&, const Orvex::Array*) override { return true; }
    void previewData(const Orvex::Value&, const Orvex::String& dataName, Orvex::ViewController* parent) override;

    // The preview is read-only, so there is no edited text to collect here.
    void textViewControllerFinished(KPTextViewController&, bool) override { }
};
