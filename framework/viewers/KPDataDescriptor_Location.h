#pragma once

#include "notify/NotificationObserver.h"
#include "viewers/KPDataDescriptor.h"
#include "viewers/KPLocationViewControllerDelegate.h"

class KPLocation;

// Places (type 3): titled by name, address and coordinates. While it lives (until `reset`) it passes
// on every address found by reverse geocoding as an edit at the "not found" index, so that its client
// redraws the rows. Places are made, edited and shown in the location picker.
class KPDataDescriptor_Location final : public KPDataDescriptor, public KPLocationViewControllerDelegate {
    ORVEX_OBJECT(KPDataDescriptor_Location, KPDataDescriptor)
public:
    KPDataDescriptor_Location() = default;

    // "Arrive", "Leave", both joined by " | ", or empty.
    static Orvex::String geoFenceTypeDescription(const KPLocation&);
    static Orvex::RefPtr<Orvex::Array> composeTitleAndSubTitleForLocation(const KPLocation&);

    void initWithDataType(int64_t) override;
    void reset() override;
    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
    bool canCreateData(const Orvex::Array*) override { return true; }
    void createData(Orvex::ViewController* parent) override;
    bool canPreviewData(const Orvex::Value&, const Orvex::Array*) override { return true; }
    void previewData(const Orvex::Value&, const Orvex::String& dataName, Orvex::ViewController* parent) override;
    bool canEditData(const Orvex::Value&, const Orvex::Array*) override { return true; }
    void editData(const Orvex::Value&, uint64_t index, Orvex::ViewController* parent) override;

    void locationViewControllerFinished(KPLocationViewController&, bool saved) override;

private:
    void openPicker(const Orvex::Value&, Orvex::ViewController* parent, bool readOnly);

    uint64_t m_editedIndex { 0 };
    Orvex::NotificationObserver m_addressObserver;
};
