#pragma once

#include "ui/TableViewCell.h"

namespace Orvex {
class Image;
}

// A row of the list editor: a subtitle cell whose detail-disclosure button can carry an image of its
// own (the favourite star).
class KPListEditorCell final : public Orvex::TableViewCell {
    ORVEX_OBJECT(KPListEditorCell, Orvex::TableViewCell)
public:
    KPListEditorCell(Style, const Orvex::String& reuseIdentifier);
    ~KPListEditorCell() override;

    const Orvex::RefPtr<Orvex::Image>& disclosureButtonImage() const { return m_disclosureButtonImage; }
    void setDisclosureButtonImage(Orvex::RefPtr<Orvex::Image>);

private:
    Orvex::RefPtr<Orvex::Image> m_disclosureButtonImage;
};
