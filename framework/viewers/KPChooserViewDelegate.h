#pragma once

#include "runtime/Value.h"

class KPChooserView;
namespace Orvex {
class Array;
class Color;
class Image;
}

// What a chooser asks of its owner about the items it lists, and where it reports the choice. Every call
// names the chooser, so one owner can serve several.
class KPChooserViewDelegate {
public:
    virtual ~KPChooserViewDelegate() = default;
    virtual Orvex::String itemName(const Orvex::Value& item, KPChooserView&) = 0;
    // Null for no detail text.
    virtual Orvex::String itemDescription(const Orvex::Value& item, KPChooserView&) = 0;
    // The ticked items (possibly none), each time the chooser goes away.
    virtual void itemsChosen(Orvex::Array& selectedItems, KPChooserView&) = 0;
    // Every tap, with the tapped item.
    virtual void itemSelected(const Orvex::Value&, KPChooserView&) { }
    virtual Orvex::RefPtr<Orvex::Image> itemImage(const Orvex::Value&, KPChooserView&) { return nullptr; }
    // Null keeps the row's own colour.
    virtual Orvex::RefPtr<Orvex::Color> itemTextColor(const Orvex::Value&, KPChooserView&) { return nullptr; }
};
