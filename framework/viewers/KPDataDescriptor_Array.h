/*
 * Declares the list presenter, which gives lists a fixed title and allows a preview whatever the
 * value or surrounding array.
 */
#pragma once

#include "viewers/KPDataDescriptor.h"

// Lists (type 17): previewed as the read-only list of their elements.
class KPDataDescriptor_Array final : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptor_Array, KPDataDescriptor)
public:
    KPDataDescriptor_Array() = default;

    // Asks the value itself whether it is an array, replacing the base class test, so dataClass
    // plays no part in this check.
    bool checkDataType(const Orvex::Value& value) override { return value.isArray(); }
    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override { return "Array"; }
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
    bool canPreviewData(const Orvex::Value&, const Orvex::Array*) override { return true; }
    void previewData(const Orvex::Value&, const Orvex::String& dataName, Orvex::ViewController* parent) override;
};
