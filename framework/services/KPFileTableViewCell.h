#pragma once

#include "ui/TableViewCell.h"

namespace Orvex {
class Button;
class ImageView;
class Label;
} // namespace Orvex

class KPFileTableViewController;

// A file row of the browser: icon, name, size and date, and a preview button when the source can
// preview the file.
class KPFileTableViewCell final : public Orvex::TableViewCell {
    ORVEX_OBJECT(KPFileTableViewCell, Orvex::TableViewCell)
public:
    static constexpr const char* reuseIdentifier = "fileCell";

    KPFileTableViewCell();

    const Orvex::String& file() const { return m_file; }
    // Shows the file's name and icon, and its preview button when the owner's source offers one.
    void setFile(const Orvex::String&);
    const Orvex::String& fileInfo() const { return m_fileInfo; }
    void setFileInfo(const Orvex::String&);
    KPFileTableViewController* owner() const { return m_owner; }
    void setOwner(KPFileTableViewController* owner) { m_owner = owner; }

    Orvex::Label& fileNameLabel() { return *m_fileNameLabel; }
    Orvex::Label& fileInfoLabel() { return *m_fileInfoLabel; }
    Orvex::Button& previewButton() { return *m_previewButton; }
    Orvex::ImageView& iconView() { return *m_iconView; }

    void prepareForReuse() override;

protected:
    void layoutSubviews() override;

private:
    Orvex::String m_file;
    Orvex::String m_fileInfo;
    KPFileTableViewController* m_owner { nullptr };
    Orvex::RefPtr<Orvex::Label> m_fileNameLabel;
    Orvex::RefPtr<Orvex::Label> m_fileInfoLabel;
    Orvex::RefPtr<Orvex::Button> m_previewButton;
    Orvex::RefPtr<Orvex::ImageView> m_iconView;
};
