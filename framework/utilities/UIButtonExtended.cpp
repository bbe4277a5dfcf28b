/*
 * Reads and writes a button's title, title colour and image for the normal control state only.
 * Values set for other states, such as highlighted or disabled, are neither read nor changed here,
 * so they need the button's own methods.
 */
#include "utilities/UIButtonExtended.h"

#include "ui/Button.h"

using namespace Orvex;

namespace UIButtonExtended {

String title(const Button& button)
{
    return button.titleForState(ControlState::Normal);
}
void setTitle(Button& button, const String& title)
{
    button.setTitle(title, ControlState::Normal);
}
RefPtr<Color> titleColor(const Button& button)
{
    return button.titleColorForState(ControlState::Normal);
}
void setTitleColor(Button& button, RefPtr<Color> color)
{
    button.setTitleColor(std::move(color), ControlState::Normal);
}
RefPtr<Image> image(const Button& button)
{
    return button.imageForState(ControlState::Normal);
}
void setImage(Button& button, RefPtr<Image> image)
{
    button.setImage(std::move(image), ControlState::Normal);
}

} // namespace UIButtonExtended
