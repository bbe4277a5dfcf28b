#pragma once

#include "forms/KPPropertyEditorDelegate.h"
#include "viewers/KPChooserViewDelegate.h"
#include <vector>

namespace Orvex {
class Image;
}

class KPTask;

// What the photo-library tasks with an album field ("album") share: its button opens a chooser of album
// titles, titled "Albums", pushed on the form's navigation and filled once the push has settled with the
// titles gathered off the main thread (the access question may wait for the person); each row shows the
// image "wallpaper", and a tap writes the title through the field's editor and goes back. A task class
// derives from it beside KPTask and calls `listenToAlbumField` once its descriptors are made.
class KPAlbumChooser : public KPPropertyEditorDelegate, public KPChooserViewDelegate {
public:
    enum class Albums { Regular, RegularAndSmart };
    // The album titles, sorted by their text.
    static std::vector<Orvex::String> albumTitles(Albums);

    void propertyEditorButtonTapped(KPPropertyEditor&, Orvex::Object* button, KPPropertyDescriptor&, Orvex::Object* editor) override;
    void propertyEditorPropertyValueChanged(KPPropertyEditor&, KPPropertyDescriptor&, const Orvex::Value&, Orvex::Object*) override { }
    Orvex::String itemName(const Orvex::Value& item, KPChooserView&) override { return item.description(); }
    Orvex::String itemDescription(const Orvex::Value&, KPChooserView&) override { return {}; }
    void itemsChosen(Orvex::Array&, KPChooserView&) override { }
    void itemSelected(const Orvex::Value&, KPChooserView&) override;
    Orvex::RefPtr<Orvex::Image> itemImage(const Orvex::Value&, KPChooserView&) override;

protected:
    // The albums the chooser lists: regular and smart ones unless said otherwise.
    virtual Albums offeredAlbums() const { return Albums::RegularAndSmart; }
    void listenToAlbumField();
};
