/*
 * Registers the class under its platform name; its behaviour is inline.
 */
#include "ui/SwipeActionsConfiguration.h"

#include "runtime/ClassBuilder.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(SwipeActionsConfiguration, "UISwipeActionsConfiguration")

} // namespace Orvex
