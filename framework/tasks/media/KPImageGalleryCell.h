#pragma once

#include "ui/TableViewCell.h"

namespace Orvex {
class ActivityIndicatorView;
} // namespace Orvex

// A row of the image gallery: the entry's thumbnail, with a spinning indicator over it while it is made.
class KPImageGalleryCell final : public Orvex::TableViewCell {
    ORVEX_OBJECT(KPImageGalleryCell, Orvex::TableViewCell)
public:
    // The thumbnail's box, in points.
    static constexpr double thumbnailSide = 75;
    static constexpr double rowHeight = thumbnailSide + 8;

    explicit KPImageGalleryCell(const Orvex::String& reuseIdentifier);
    ~KPImageGalleryCell() override;

    Orvex::ImageView& thumbnailView() { return imageView(); }
    Orvex::ActivityIndicatorView& activityIndicator() { return *m_activityIndicator; }
    // Null while the thumbnail is being made; the error image is shown centred, any other aspect-filled.
    void setThumbnail(Orvex::RefPtr<Orvex::Image> thumbnail, bool isErrorImage);

protected:
    void layoutSubviews() override;

private:
    Orvex::RefPtr<Orvex::ActivityIndicatorView> m_activityIndicator;
};
