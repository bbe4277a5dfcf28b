#pragma once

#include "runtime/Value.h"
#include <vector>

namespace Orvex {
class Image;
class Object;
} // namespace Orvex

class KPChooserView;
class KPChooserViewDelegate;
class KPPropertyDescriptor;
class KPTask;

// The chooser of album titles that the album fields of the photo-library tasks open from their button:
// titled "Albums", pushed on the form's navigation, filled once the push has settled with the titles
// gathered off the main thread (the access question may wait for the person), each row showing the
// image "wallpaper". A tap writes the title through the field's editor and goes back.
namespace KPAlbumChooser {

enum class Albums { Regular, RegularAndSmart };

// `editor` is the form screen that reported the tap; nothing opens without its navigation.
void open(KPTask&, KPChooserViewDelegate&, KPPropertyDescriptor& album, Orvex::Object* editor, Albums);
// The album titles, sorted by their text.
std::vector<Orvex::String> albumTitles(Albums);
void itemSelected(const Orvex::Value& item, KPChooserView&);
Orvex::RefPtr<Orvex::Image> itemImage();

} // namespace KPAlbumChooser
