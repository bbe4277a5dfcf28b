#pragma once

#include "ui/TableViewCell.h"

namespace Orvex {
class Image;
}

// A row of the list editor: a subtitle cell whose detail-disclosure button can carry an image of its
// own (the favourite star), drawn in place of the button's ring.
class KPListEditorCell final : public Orvex::TableViewCell {
    ORVEX_OBJECT(KPListEditorCell, Orvex::TableViewCell)
public:
    KPListEditorCell(Style, const Orvex::String& reuseIdentifier);
    ~KPListEditorCell() override;

    const Orvex::RefPtr<Orvex::Image>& disclosureButtonImage() const { return m_disclosureButtonImage; }
    void setDisclosureButtonImage(Orvex::RefPtr<Orvex::Image>);

protected:
    void drawDetailButton(Orvex::GraphicsContext&, Orvex::Rect square) override;

private:
    Orvex::RefPtr<Orvex::Image> m_disclosureButtonImage;
};
