/*
 * Declares the presenter for dictionaries, which selects its values by their kind and gives them a
 * fixed title.
 */
#pragma once

#include "viewers/KPDataDescriptor.h"

// Dictionaries (type 19): previewed as the read-only list of their entries, sorted by key.
class KPDataDescriptor_Dictionary final : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptor_Dictionary, KPDataDescriptor)
public:
    KPDataDescriptor_Dictionary() = default;

    bool checkDataType(const Orvex::Value& value) override { return value.isDictionary(); }
    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override { return "Map"; }
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
    // Holds for whatever value is passed; previewData itself checks for a dictionary and returns
    // without showing anything when there is none.
    bool canPreviewData(const Orvex::Value&, const Orvex::Array*) override { return true; }
    void previewData(const Orvex::Value&, const Orvex::String& dataName, Orvex::ViewController* parent) override;
};
