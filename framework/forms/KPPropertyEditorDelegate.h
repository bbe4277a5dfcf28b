#pragma once

#include "runtime/Value.h"

class KPPropertyDescriptor;
class KPPropertyEditor;

// What an editor tells the objects that react to a property's screen: a tapped accessory button, a value
// the user changed, and changes of the editor's own settings (the last is optional).
class KPPropertyEditorDelegate {
public:
    virtual ~KPPropertyEditorDelegate() = default;
    // The screen showing the property is passed as `editor`.
    virtual void propertyEditorButtonTapped(
        KPPropertyEditor&, Orvex::Object* button, KPPropertyDescriptor&, Orvex::Object* editor)
        = 0;
    virtual void propertyEditorPropertyValueChanged(
        KPPropertyEditor&, KPPropertyDescriptor&, const Orvex::Value& value, Orvex::Object* editor)
        = 0;
    virtual void propertyEditorPropertyChanged(KPPropertyEditor&, const Orvex::String& key, const Orvex::Value& value) { }
};

// The form row that shows a property: an editor pushes a new value into it.
class KPPropertyEditorChangeDelegate {
public:
    virtual ~KPPropertyEditorChangeDelegate() = default;
    virtual void changePropertyValue(KPPropertyDescriptor&, const Orvex::Value&) = 0;
};
