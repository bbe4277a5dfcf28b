/*
 * Registers the base class of menu entries with its title property.
 */
#include "ui/MenuElement.h"

#include "runtime/ClassBuilder.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(MenuElement, "UIMenuElement", b.property<&MenuElement::title>("title"))

} // namespace Orvex
