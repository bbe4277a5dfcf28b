/*
 * Draws a file row from a path and an info text that its owning controller supplies. The icon and
 * the preview button depend on the owner and its data source, so `setOwner` must come before
 * `setFile`. A tap on the preview button goes back to the owner with the path the cell holds at
 * that moment.
 */
#include "services/KPFileTableViewCell.h"

#include "fs/PathText.h"
#include "image/Image.h"
#include "runtime/ClassBuilder.h"
#include "services/KPBundleImage.h"
#include "services/KPFileTableViewController.h"
#include "services/KPFileViewDataSource.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/SystemColors.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPFileTableViewCell)

KPFileTableViewCell::KPFileTableViewCell()
    : TableViewCell(Style::Default, reuseIdentifier)
    , m_fileNameLabel(make<Label>())
    , m_fileInfoLabel(make<Label>())
    , m_previewButton(make<Button>())
    , m_iconView(make<ImageView>())
{
    m_fileNameLabel->setFont(Font::named("System", 16));
    m_fileInfoLabel->setFont(Font::named("System", 11));
    m_fileInfoLabel->setTextColor(SystemColors::gray());
    m_iconView->setContentMode(ContentMode::ScaleAspectFit);
    if (RefPtr<Image> info = KPBundleImage::named("info"))
        m_previewButton->setImage(UIImageExtended::imageWithTintColor(*info, *SystemColors::gray()));
    m_previewButton->setAccessibilityIdentifier("preview");
    m_previewButton->addTarget(
        [this](Control&) {
            // Reads `m_file` at the tap and not when the action is made, since a reused cell
            // stands for another file by then.
            if (m_owner)
                m_owner->showPreview(m_file);
        },
        ControlEvent::TouchUpInside);
    contentView().addSubview(m_iconView);
    contentView().addSubview(m_fileNameLabel);
    contentView().addSubview(m_fileInfoLabel);
    contentView().addSubview(m_previewButton);
}

void KPFileTableViewCell::setFile(const String& file)
{
    m_file = file;
    m_fileNameLabel->setText(PathText::lastPathComponent(file));
    // Without an owner there is neither an icon nor a source to ask, so the row shows the name
    // alone.
    m_iconView->setImage(m_owner ? m_owner->iconForFile(file) : nullptr);
    KPFileViewDataSource* source = m_owner ? m_owner->dataSource().get() : nullptr;
    m_previewButton->setHidden(!source || !source->isPreviewAvailable(file));
    setAccessibilityLabel(m_fileNameLabel->text());
    // The preview button may have appeared or gone, and the width of both text lines depends on
    // it.
    setNeedsLayout();
}

void KPFileTableViewCell::setFileInfo(const String& info)
{
    m_fileInfo = info;
    m_fileInfoLabel->setText(info);
}

void KPFileTableViewCell::prepareForReuse()
{
    TableViewCell::prepareForReuse();
    // Drops the old file's content; the owner and the button's visibility stay until `setOwner`
    // and `setFile` replace them.
    m_file = {};
    m_fileInfo = {};
    m_fileNameLabel->setText({});
    m_fileInfoLabel->setText({});
    m_iconView->setImage(nullptr);
}

void KPFileTableViewCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    Rect area = contentView().bounds();
    double height = area.size.height;
    m_iconView->setFrame({ { 12, (height - 28) / 2 }, { 28, 28 } });
    // The text ends where the button begins. In a content width of 320, `right` starts at 312, the
    // button sits at 280, and `right` drops to 276, which leaves the labels 226 points from 50 on;
    // without the button they get 262.
    double right = area.size.width - 8;
    if (!m_previewButton->isHidden()) {
        m_previewButton->setFrame({ { right - 32, (height - 28) / 2 }, { 28, 28 } });
        right -= 36;
    }
    double textLeft = 50;
    double width = std::max(0.0, right - textLeft);
    m_fileNameLabel->setFrame({ { textLeft, 3 }, { width, 22 } });
    m_fileInfoLabel->setFrame({ { textLeft, 25 }, { width, 15 } });
}
