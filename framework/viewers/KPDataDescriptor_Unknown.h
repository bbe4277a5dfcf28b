#pragma once

#include "viewers/KPDataDescriptor.h"
#include "viewers/KPTextViewControllerDelegate.h"

// The fallback presenter (types 0 and 18 and unknown numbers): titles a value by the first of its
// display keys that it has, and previews its text.
class KPDataDescriptor_Unknown final : public KPDataDescriptor, public KPTextViewControllerDelegate {
    ORVEX_OBJECT(KPDataDescriptor_Unknown, KPDataDescriptor)
public:
    KPDataDescriptor_Unknown() = default;

    // Nil for nil, else the description with line breaks made spaces.
    static Orvex::String textOfValue(const Orvex::Value&);

    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
    bool canPreviewData(const Orvex::Value&, const Orvex::Array*) override;
    void previewData(const Orvex::Value&, const Orvex::String& dataName, Orvex::ViewController* parent) override;

    void textViewControllerFinished(KPTextViewController&, bool) override { }
};
