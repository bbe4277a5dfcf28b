/*
 * Lets a row's detail button show a supplied image: the setter stores it and requests a redraw,
 * and the drawing override picks it up.
 */
#include "viewers/KPListEditorCell.h"

#include "image/GraphicsContext.h"
#include "image/Image.h"
#include "runtime/ClassBuilder.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPListEditorCell)

KPListEditorCell::KPListEditorCell(Style style, const String& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier)
{
}

KPListEditorCell::~KPListEditorCell() = default;

void KPListEditorCell::setDisclosureButtonImage(RefPtr<Image> image)
{
    if (m_disclosureButtonImage == image)
        return;
    m_disclosureButtonImage = std::move(image);
    setNeedsDisplay();
}

void KPListEditorCell::drawDetailButton(GraphicsContext& context, Rect square)
{
    // Setting a null image brings the base class's button back.
    if (!m_disclosureButtonImage) {
        TableViewCell::drawDetailButton(context, square);
        return;
    }
    // Drawn in the tint colour, as the ring would be, so that it shows in both appearances.
    RefPtr<Image> star = UIImageExtended::imageWithTintColor(*m_disclosureButtonImage, *tintColor());
    Size size = star->size();
    // The image is centred at its own size, never scaled: 20 wide in a 44-wide square at x 100, it
    // starts at 122 - 10 = 112. A larger one extends past the square.
    Point middle { square.origin.x + square.size.width / 2, square.origin.y + square.size.height / 2 };
    context.drawImage(*star, { { middle.x - size.width / 2, middle.y - size.height / 2 }, size });
}
