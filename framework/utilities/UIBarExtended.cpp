/*
 * Makes toolbars and navigation bars see-through by swapping in one-pixel transparent images and
 * then asking for a redraw. The earlier images are not kept, so a caller who wants to restore the
 * bar must save them first.
 */
#include "utilities/UIBarExtended.h"

#include "image/Bitmap.h"
#include "image/Image.h"
#include "ui/NavigationBar.h"
#include "ui/Toolbar.h"

using namespace Orvex;

namespace {

RefPtr<Image> emptyImage()
{
    // One transparent pixel: an image with nothing to show.
    return Image::create(Bitmap::create(1, 1));
}

} // namespace

namespace UIToolbarExtended {

void makeTransparent(Toolbar& toolbar)
{
    toolbar.setBackgroundImage(emptyImage());
    toolbar.setShadowImage(emptyImage());
    toolbar.setNeedsDisplay();
}

} // namespace UIToolbarExtended

namespace UINavigationBarExtended {

void makeTransparent(NavigationBar& bar)
{
    bar.setBackgroundImage(emptyImage());
    bar.setShadowImage(emptyImage());
    bar.setTranslucent(true);
    bar.setNeedsDisplay();
}

} // namespace UINavigationBarExtended
