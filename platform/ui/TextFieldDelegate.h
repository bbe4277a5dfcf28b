#pragma once

#include "runtime/String.h"
#include "ui/TextRange.h"

namespace Orvex {

class TextField;

// What a text field asks and tells its delegate ("UITextFieldDelegate"); every method is optional.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    // Before typed or pasted text replaces the range; false keeps the text as it is.
    virtual bool shouldChangeCharacters(TextField&, TextRange, const String&) { return true; }
    virtual bool shouldReturn(TextField&) { return true; }
    virtual void didBeginEditing(TextField&) { }
    virtual void didEndEditing(TextField&) { }
};

} // namespace Orvex
