#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"

namespace Orvex {
class Button;
class Color;
class Image;
} // namespace Orvex

// A button's title, title colour and image of the normal state, read and written as plain properties.
namespace UIButtonExtended {

Orvex::String title(const Orvex::Button&);
void setTitle(Orvex::Button&, const Orvex::String&);
Orvex::RefPtr<Orvex::Color> titleColor(const Orvex::Button&);
void setTitleColor(Orvex::Button&, Orvex::RefPtr<Orvex::Color>);
Orvex::RefPtr<Orvex::Image> image(const Orvex::Button&);
void setImage(Orvex::Button&, Orvex::RefPtr<Orvex::Image>);

} // namespace UIButtonExtended
