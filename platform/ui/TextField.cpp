#include "ui/TextField.h"

#include "runtime/ClassBuilder.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(TextField, "UITextField", b.property<&TextField::text, &TextField::setText>("text");
                         b.property<&TextField::placeholder, &TextField::setPlaceholder>("placeholder");
                         b.property<&TextField::isSecureTextEntry, &TextField::setSecureTextEntry>("secureTextEntry"))

} // namespace Orvex
