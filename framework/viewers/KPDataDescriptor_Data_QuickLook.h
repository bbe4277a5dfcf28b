#pragma once

#include "viewers/KPDataDescriptor_Data.h"

namespace Orvex {
class URL;
}

// Files and data shown by the file previewer (type 23): the data is written to a new file in the
// temporary folder, shown, and the file is deleted when the previewer goes away, or at once when the
// data cannot be previewed.
class KPDataDescriptor_Data_QuickLook final : public KPDataDescriptor_Data {
    ORVEX_OBJECT(KPDataDescriptor_Data_QuickLook, KPDataDescriptor_Data)
public:
    KPDataDescriptor_Data_QuickLook() = default;

    // For a text (a file path), the file's bytes when it may be read.
    Orvex::RefPtr<Orvex::Data> nsData(const Orvex::Value&) override;
    // For a text, the type identifier of its path.
    Orvex::String uti(const Orvex::Value&) override;

    Orvex::String titleForData(const Orvex::Value&) override { return "Quick Look"; }
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
    void previewData(const Orvex::Value&, const Orvex::String& dataName, Orvex::ViewController* parent) override;

    // Whether the previewer can show the bytes: an image, a PDF, or UTF-8 text.
    static bool canPreviewBytes(const Orvex::Data&, const Orvex::String& uti);

    Orvex::RefPtr<Orvex::URL> previewItemURL() const { return m_previewItemURL; }
    const Orvex::String& previewItemTitle() const { return m_previewItemTitle; }

private:
    void removePreviewFile();

    Orvex::RefPtr<Orvex::URL> m_previewItemURL;
    Orvex::String m_previewItemTitle;
};
