#pragma once

#include "runtime/Value.h"
#include "text/AttributedString.h"
#include "text/StyleBook.h"

// The tagged markup of task descriptions: values wrapped in "<tag>value</tag>" so that variables,
// literal texts, properties, numbers, types and errors can be told apart by colour and font, the two
// style books that say how each tag looks, and the rendering of tagged text into styled text.
// Values are inserted by their description, unescaped.
namespace NSStringAttributed {

Orvex::String taggedValue(const Orvex::Value& value, const Orvex::String& tag);
Orvex::String taggedVariable(const Orvex::Value& name);
// "<var>name</var>=" and the tagged default, or the tagged default alone when the name is empty.
Orvex::String taggedVariable(const Orvex::String& name, const Orvex::Value& defaultValue);
Orvex::String taggedDateVariable(const Orvex::String& name, Orvex::Date defaultValue);
// A literal text on one line: line feeds shown as "\n", clipped after 128 units, in double quotes.
Orvex::String taggedText(const Orvex::String& text);
Orvex::String taggedExpression(const Orvex::String& text);
Orvex::String taggedNumber(const Orvex::Value&);
Orvex::String taggedProp(const Orvex::Value&);
Orvex::String taggedType(const Orvex::Value&);
Orvex::String taggedError(const Orvex::Value&);
Orvex::String taggedNote(const Orvex::Value&);
// The trimmed format as a property, or "<error>UNSPECIFIED</error>" when there is none.
Orvex::String taggedFormatExpression(const Orvex::String& text);

const Orvex::StyleBook& lightAttributedStringStyles();
const Orvex::StyleBook& darkAttributedStringStyles();
// The book of the current appearance, decided at each call.
const Orvex::StyleBook& attributedStringStyles();
Orvex::RefPtr<Orvex::AttributedString> attributedStringForString(const Orvex::String& taggedText);

} // namespace NSStringAttributed
