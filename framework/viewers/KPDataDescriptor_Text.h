#pragma once

#include "viewers/KPDataDescriptor.h"
#include "viewers/KPTextViewControllerDelegate.h"

class KPTextViewController;

// Texts (type 1): one-line titles; created, edited and previewed in the text viewer.
class KPDataDescriptor_Text : public KPDataDescriptor, public KPTextViewControllerDelegate {
    ORVEX_OBJECT(KPDataDescriptor_Text, KPDataDescriptor)
public:
    KPDataDescriptor_Text() = default;

    void initWithDataType(int64_t) override;
    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
    bool canCreateData(const Orvex::Array*) override { return true; }
    void createData(Orvex::ViewController* parent) override;
    bool canPreviewData(const Orvex::Value&, const Orvex::Array*) override { return true; }
    void previewData(const Orvex::Value&, const Orvex::String& dataName, Orvex::ViewController* parent) override;
    bool canEditData(const Orvex::Value&, const Orvex::Array*) override { return true; }
    void editData(const Orvex::Value&, uint64_t index, Orvex::ViewController* parent) override;

    void textViewControllerFinished(KPTextViewController&, bool saved) override;

    uint64_t dataIndex() const { return m_dataIndex; }

protected:
    // The text screen for the value: "View" or "Edit" with the type name.
    void editData(const Orvex::Value&, Orvex::ViewController* parent, bool readOnly);
    // What the screen's text is reported as (the text itself here).
    virtual Orvex::Value valueForText(const Orvex::String& text) { return Orvex::Value(text); }
    // Whether the delegate hears of an editor about to open.
    virtual bool announcesEditors() const { return true; }

    uint64_t m_dataIndex { 0 };
};
