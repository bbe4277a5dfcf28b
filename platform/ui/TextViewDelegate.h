#pragma once

#include "runtime/String.h"
#include "ui/ScrollViewDelegate.h"
#include "ui/TextRange.h"

namespace Orvex {

class TextView;
class URL;

// What a text view asks and tells its delegate ("UITextViewDelegate"); every method is optional.
class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) { }
    virtual void textViewDidEndEditing(TextView&) { }
    // Before typed or pasted text replaces the range; false keeps the text as it is.
    virtual bool shouldChangeTextInRange(TextView&, TextRange, const String&) { return true; }
    virtual void textViewDidChange(TextView&) { }
    virtual void textViewDidChangeSelection(TextView&) { }
    // A tap on the link of found data (a link, a phone number); the owner opens it.
    virtual void textViewDidTapLink(TextView&, const URL&, TextRange) { }
};

} // namespace Orvex
