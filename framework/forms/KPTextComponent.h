#pragma once

#include "runtime/String.h"
#include "ui/TextRange.h"

namespace Orvex {
class View;
}

// What the keyboard bar does alike with a text field and a text view (the text components); other views
// have no text, no selection and take nothing.
namespace KPTextComponent {

bool isTextComponent(const Orvex::View&);
// Null for a view that is not a text component.
Orvex::String text(const Orvex::View&);
// The whole text, the caret at its end.
void setText(Orvex::View&, const Orvex::String&);
Orvex::TextRange selectedRange(const Orvex::View&);
void setSelectedRange(Orvex::View&, Orvex::TextRange);
// The selection replaced by the text, the caret after it.
void replaceSelection(Orvex::View&, const Orvex::String&);
void setInputAccessoryView(Orvex::View&, Orvex::RefPtr<Orvex::View>);

} // namespace KPTextComponent
