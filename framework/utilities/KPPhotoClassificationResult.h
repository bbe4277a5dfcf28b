#pragma once

#include "runtime/Array.h"

// The labels the photo classifier gave one image, best first, with one confidence (0 to 1) per label.
// Neither stored nor copied; its texts are read by workflow expressions.
class KPPhotoClassificationResult final : public Orvex::Object {
    ORVEX_OBJECT(KPPhotoClassificationResult, Orvex::Object)
public:
    KPPhotoClassificationResult() = default;
    KPPhotoClassificationResult(Orvex::RefPtr<Orvex::Array> labels, Orvex::RefPtr<Orvex::Array> confidences);
    static Orvex::RefPtr<KPPhotoClassificationResult> resultWithLabels(
        Orvex::RefPtr<Orvex::Array> labels, Orvex::RefPtr<Orvex::Array> confidences);

    Orvex::RefPtr<Orvex::Array> labels() const { return m_labels; }
    Orvex::RefPtr<Orvex::Array> confidences() const { return m_confidences; }
    Orvex::Value topLabel() const { return m_topLabel; }
    Orvex::Value topConfidence() const { return m_topConfidence; }

    // One "(confidence) label" line per label, made at creation.
    Orvex::String description() const override { return m_description; }

private:
    Orvex::RefPtr<Orvex::Array> m_labels;
    Orvex::RefPtr<Orvex::Array> m_confidences;
    Orvex::Value m_topLabel;
    Orvex::Value m_topConfidence;
    Orvex::String m_description { Orvex::String::empty() };
};
