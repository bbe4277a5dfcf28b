#pragma once

#include "viewers/KPDataDescriptor.h"
#include "viewers/KPTextViewControllerDelegate.h"

// Links (type 16): a named link titles with its name over its address; typed in the text viewer with
// the URL keyboard, previewed in the web view screen. An edit keeps the link's name.
class KPDataDescriptor_URL final : public KPDataDescriptor, public KPTextViewControllerDelegate {
    ORVEX_OBJECT(KPDataDescriptor_URL, KPDataDescriptor)
public:
    KPDataDescriptor_URL() = default;

    // The platform's URL keyboard ("UIKeyboardTypeURL").
    static constexpr int64_t urlKeyboardType = 3;

    void initWithDataType(int64_t) override;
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

    void textViewControllerFinished(KPTextViewController&, bool saved) override;
    Orvex::String textViewControllerCheckText(KPTextViewController&, const Orvex::String&) override;

private:
    Orvex::RefPtr<Orvex::Array> composedLines(const Orvex::Value&);

    uint64_t m_dataIndex { 0 };
    Orvex::String m_dataName;
    Orvex::Value m_data;
};
